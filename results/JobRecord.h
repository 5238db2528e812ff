#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

// A job of a job list as the jobs table keeps it.
struct JobRecord {
    QString job;
    QString templateName;
    QString state;
    int pages = 0;
    qint64 rows = 0;
    QString lastError;
    QDateTime started; // invalid: not known (a stored start is kept)
    QDateTime ended;   // invalid: not ended
};

// The jobs as `--jobs-status` prints them: a header, a line per job with
// its state, pages, rows and last error in aligned columns (an error kept on
// its line), and a line of totals.
QString formatJobsTable(const QList<JobRecord> &jobs);
