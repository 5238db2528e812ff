#pragma once

#include <stdexcept>

#include <QString>

// Raised when the results database cannot take or give what is asked. The
// message names the database (its password hidden) and the cause. An
// unreachable database (no answer, connection lost, server stopping or out of
// resources) may take the same request later; a refused request (a wrong
// password, a missing database, a statement the server rejects) will not.
class ResultsError : public std::runtime_error {
public:
    enum class Cause { Unreachable, Refused };

    ResultsError(const QString &message, Cause cause)
        : std::runtime_error(message.toStdString()), message_(message), cause_(cause)
    {
    }

    QString message() const { return message_; }
    Cause cause() const { return cause_; }
    bool unreachable() const { return cause_ == Cause::Unreachable; }

private:
    QString message_;
    Cause cause_;
};
