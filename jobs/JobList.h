#pragma once

// A job list (JOBS.tsv): what one template is run with, job by job.
//
//   id<TAB>start<TAB>CITY<TAB>MONTH
//   paris<TAB><TAB>Paris<TAB>2024-05
//   lyon-may<TAB>https://other.example/list<TAB>Lyon<TAB>2024-05
//
// UTF-8 (a byte-order mark is skipped), one job a line, fields separated by
// tabs and taken as written: no quoting, no trimming. The first line that
// holds anything is the header. Column `id` is required: the job's stable
// key, which names its files (DIR/ID.journal.sqlite), so it must be a safe
// file name. Column `start` is optional: the job's start page, the
// template's own when empty. Every other column is a value for the
// template's ${NAME}; its name must be a valid variable name. Lines that
// hold only spaces and tabs are skipped; CR LF line ends are accepted.
//
// A list with any bad line is refused as a whole, before anything runs.

#include "JobsError.h"

#include "filetemplate/TemplateFile.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace jobs {

// No job list needs more; a larger file is refused before it is read.
inline constexpr qint64 MaxJobListBytes = qint64(256) << 20;
// An id becomes part of file names: it is kept well below the 255 bytes a
// file name may take, leaving room for ".journal.sqlite-journal".
inline constexpr int MaxIdCharacters = 100;
inline constexpr int MaxIdBytes = 200;

struct Job {
    QString id;
    QString start; // empty: the template's start page
    filetemplate::TemplateVariables variables;
    int line = 0; // where the job stands in its list, from 1
};

// Why an id cannot name a job's files (empty: it can). Refused: empty, a
// "/" or "\", a leading dot (".", "..", hidden files), a control character,
// a leading or trailing space, more than MaxIdCharacters characters or
// MaxIdBytes bytes in UTF-8.
QString JobIdProblem(const QString &id);

class JobList {
public:
    // Reads and checks the file. Throws JobListError naming the file, the
    // line and the problem.
    static JobList read(const QString &path);
    // The same for text already read; fileName is used in messages.
    static JobList parse(const QByteArray &text, const QString &fileName);

    const QString &fileName() const { return fileName_; }
    const std::vector<Job> &jobs() const { return jobs_; }
    bool hasStartColumn() const { return hasStartColumn_; }
    // The columns that are template variables, in the header's order.
    const QStringList &variableColumns() const { return variableColumns_; }

    // The variable columns the template never uses (given the names it
    // uses), in the header's order: to tell the user once.
    QStringList unusedColumns(const QStringList &variablesTemplateUses) const;
    // The names the template uses that no column gives: every job takes
    // the template's default for them.
    QStringList variablesNotGiven(const QStringList &variablesTemplateUses) const;

private:
    QString fileName_;
    std::vector<Job> jobs_;
    bool hasStartColumn_ = false;
    QStringList variableColumns_;
};

} // namespace jobs
