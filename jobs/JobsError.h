#pragma once

#include <QString>

#include <stdexcept>

namespace jobs {

// Something about a job list, a task's share or a job folder that keeps a
// run from starting or a job's files from being kept; the message says what
// and where, in English (a command-line error).
class JobsError : public std::runtime_error {
public:
    explicit JobsError(const QString &message) : std::runtime_error(message.toStdString()), message_(message) {}
    const QString &message() const { return message_; }

private:
    QString message_;
};

// A job list that cannot be run, with the file, the line and the problem.
class JobListError : public JobsError {
public:
    // line 0: the problem is not tied to a line (the file cannot be read).
    JobListError(const QString &fileName, int line, const QString &problem)
        : JobsError(line > 0 ? QStringLiteral("%1, line %2: %3").arg(fileName).arg(line).arg(problem)
                             : QStringLiteral("%1: %2").arg(fileName, problem)),
          fileName_(fileName), line_(line), problem_(problem)
    {
    }
    const QString &fileName() const { return fileName_; }
    int line() const { return line_; }
    const QString &problem() const { return problem_; }

private:
    QString fileName_;
    int line_;
    QString problem_;
};

} // namespace jobs
