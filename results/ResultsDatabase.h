#pragma once

#include "JobRecord.h"
#include "ResultsError.h"

#include <memory>

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class PgConnection;

// The results of job lists in PostgreSQL:
// - vintra_jobs: a row per job (its template, state, pages, rows, last
//   error, times);
// - vintra_pages: a row per page written, keyed (job, page);
// - a table per template: the key (job, page, place) and a text column per
//   caption.
// A page goes in with its rows in one transaction, and only when its
// (job, page) row is new: a page written again (a retried task, a resumed
// run) adds nothing. Failures are ResultsError. Used by one thread at a time.
class ResultsDatabase {
public:
    // Connects; settings and passwords by libpq's own means (the URL,
    // PGPASSWORD, ~/.pgpass, a service file). Raises ResultsError.
    explicit ResultsDatabase(const QString &url);
    ~ResultsDatabase();
    ResultsDatabase(const ResultsDatabase &) = delete;
    ResultsDatabase &operator=(const ResultsDatabase &) = delete;

    // The URL as it may be shown: its password hidden.
    QString shownUrl() const;
    // False once the connection is lost: make a new one.
    bool isOpen() const;

    // Makes the jobs and pages tables and the template's table if missing,
    // and adds to the template's table a column for each caption it lacks
    // (a template that gained captions). Refuses a table of that name that
    // is not one of these. Returns the template's column names, in the
    // captions' order.
    QStringList prepareTemplate(const QString &templateName, const QStringList &captions);

    // Writes a page's rows (each a value per caption, in the captions'
    // order; a missing value is NULL) in one transaction, unless the page is
    // already there. A row's place is its place in the page, from 1. A row
    // with more values than captions gains columns "column N". Returns
    // whether the page was new.
    bool writePage(const QString &templateName, const QString &job, int page, const QString &address,
                   const QList<QStringList> &rows);

    // Adds or replaces the job's row (making the jobs table if missing); a
    // job's start already stored is kept when none is given.
    void setJobState(const JobRecord &state);

    // Every job, by id; none when no job list wrote here yet.
    QList<JobRecord> jobsStatus();
    // The numbers of the job's pages written so far, in order.
    QList<int> writtenPages(const QString &job);

private:
    struct TemplateTable {
        QString table;
        QStringList captions;
        QStringList columns;  // a value's column, by its place in a row
        QStringList existing; // every column the table has
    };

    void createCommonTables();
    void ensureColumns(TemplateTable &table, const QStringList &columns);
    QStringList existingColumns(const QString &table);

    std::unique_ptr<PgConnection> connection_;
    QHash<QString, TemplateTable> templates_;
    bool commonTablesMade_ = false;
};
