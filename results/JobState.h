#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

// A job of a job list as the jobs table keeps it.
struct JobState {
    QString job;
    QString templateName;
    QString state;
    int pages = 0;
    qint64 rows = 0;
    QString lastError;
    QDateTime started; // invalid: not known (a stored start is kept)
    QDateTime ended;   // invalid: not ended
};

// The jobs as `--jobs-status` prints them: a header, then a line per job
// with its state, pages, rows and last error, in aligned columns. A last
// error is kept on its line.
QString formatJobsTable(const QList<JobState> &jobs);
