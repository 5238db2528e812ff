#pragma once

#include <stdexcept>

#include <QString>

// Raised when the journal cannot keep what it is given or read back what it
// holds: the message names the file and the cause. The caller goes on
// without a journal and tells the user so.
class JournalError : public std::runtime_error {
public:
    enum class Cause { Other, Damaged, NewerFormat, Full, NotWritable };

    JournalError(const QString &message, Cause cause = Cause::Other)
        : std::runtime_error(message.toStdString()), message_(message), cause_(cause)
    {
    }

    QString message() const { return message_; }
    Cause cause() const { return cause_; }
    // The file cannot be read as a journal; moving it aside and starting a
    // new one is the remedy.
    bool damaged() const { return cause_ == Cause::Damaged; }

private:
    QString message_;
    Cause cause_;
};
