/*
 * Keeps job list results in PostgreSQL through a PgConnection. prepareTemplate makes the shared
 * jobs and pages tables and the template's own table, and caches its columns in templates_;
 * writePage needs that call first for the same template. Each layout change runs in a transaction
 * under one advisory lock. writePage claims a (job, page) row in the pages table, then copies the
 * page's rows in COPY text form in the same transaction. setJobState upserts the job's row, and
 * jobsStatus and writtenPages read back, giving nothing when their table is missing.
 */
#include "ResultsDatabase.h"

#include "CopyText.h"
#include "PgConnection.h"
#include "ResultsSchema.h"

using namespace ResultsSchema;

namespace {

// Taken by every task that changes the tables' layout, so that tasks
// starting together do not make the same table twice.
constexpr char kLayoutLock[] = "SELECT pg_advisory_xact_lock(7596983524261736497)";

QByteArray sql(const QString &text)
{
    return text.toUtf8();
}

QByteArray number(qint64 value)
{
    return QByteArray::number(value);
}

// An invalid time becomes a null QByteArray, sent as SQL NULL; a valid one goes as UTC ISO 8601
// text with milliseconds.
QByteArray timeOf(const QDateTime &time)
{
    return time.isValid() ? time.toUTC().toString(Qt::ISODateWithMs).toUtf8() : QByteArray();
}

QByteArray textOf(const QString &text)
{
    // A null QString becomes an empty, non-null array, so NOT NULL columns get '' rather than
    // NULL.
    return text.isNull() ? QByteArray("") : text.toUtf8();
}

QDateTime timeFrom(const PgResult &result, int row, int column)
{
    if (result.isNull(row, column))
        return QDateTime();
    // The column holds milliseconds since the epoch, as jobsStatus selects it.
    return QDateTime::fromMSecsSinceEpoch(result.text(row, column).toLongLong(), Qt::UTC);
}

// Runs work in a transaction; on any failure rolls it back and raises again.
template<typename Work>
auto inTransaction(PgConnection &connection, const QString &doing, Work work)
{
    connection.exec("BEGIN", doing);
    try {
        // The work's return value becomes inTransaction's, which is why the callers' lambdas
        // return true.
        auto result = work();
        connection.exec("COMMIT", doing);
        return result;
    } catch (...) {
        // This does nothing on a lost connection, so the original error is the one raised again.
        connection.rollbackQuietly();
        throw;
    }
}

} // namespace

ResultsDatabase::ResultsDatabase(const QString &url) : connection_(std::make_unique<PgConnection>(url)) {}

ResultsDatabase::~ResultsDatabase() = default;

QString ResultsDatabase::shownUrl() const
{
    return connection_->shownTarget();
}

bool ResultsDatabase::isOpen() const
{
    return connection_->isOpen();
}

void ResultsDatabase::createCommonTables()
{
    // IF NOT EXISTS lets every prepare run this; the callers run it inside a transaction that
    // holds the layout lock.
    const QString doing = QStringLiteral("making the jobs and pages tables");
    connection_->exec(sql(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 ("
                                         "job text PRIMARY KEY, template text NOT NULL, state text NOT NULL, "
                                         "pages integer NOT NULL DEFAULT 0, rows bigint NOT NULL DEFAULT 0, "
                                         "last_error text NOT NULL DEFAULT '', started timestamptz, "
                                         "ended timestamptz, updated timestamptz NOT NULL DEFAULT now())")
                              .arg(quoted(QLatin1String(kJobsTable)))),
                      doing);
    connection_->exec(sql(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 ("
                                         "job text NOT NULL, page integer NOT NULL, template text NOT NULL, "
                                         "address text NOT NULL DEFAULT '', rows integer NOT NULL, "
                                         "written timestamptz NOT NULL DEFAULT now(), PRIMARY KEY (job, page))")
                              .arg(quoted(QLatin1String(kPagesTable)))),
                      doing);
}

QStringList ResultsDatabase::existingColumns(const QString &table)
{
    // The quoted name makes to_regclass match the table's exact case. A missing table gives a null
    // oid and so no rows, and attnum > 0 leaves out system columns.
    const PgResult result = connection_->exec(
        "SELECT attname FROM pg_attribute WHERE attrelid = to_regclass($1) AND attnum > 0 AND NOT attisdropped "
        "ORDER BY attnum",
        {quoted(table).toUtf8()}, QStringLiteral("reading the columns of table %1").arg(quoted(table)));
    QStringList columns;
    for (int row = 0; row < result.rows(); ++row)
        columns << result.text(row, 0);
    return columns;
}

void ResultsDatabase::ensureColumns(TemplateTable &table, const QStringList &columns)
{
    for (const QString &column : columns) {
        // The cached list spares a statement per known column; IF NOT EXISTS still covers a column
        // another task added since the list was read.
        if (table.existing.contains(column))
            continue;
        connection_->exec(sql(QStringLiteral("ALTER TABLE %1 ADD COLUMN IF NOT EXISTS %2 text")
                                  .arg(quoted(table.table), quoted(column))),
                          QStringLiteral("adding column %1 to table %2").arg(quoted(column), quoted(table.table)));
        // Recorded so that a later call with the same column skips it.
        table.existing << column;
    }
}

QStringList ResultsDatabase::prepareTemplate(const QString &templateName, const QStringList &captions)
{
    const QStringList columns = columnNames(captions);
    // existing starts empty and is filled from the database below.
    TemplateTable table{tableName(templateName), captions, columns, {}};
    const QString doing = QStringLiteral("preparing table %1 for template %2").arg(quoted(table.table), templateName);
    inTransaction(*connection_, doing, [&] {
        connection_->exec(kLayoutLock, doing);
        createCommonTables();
        const QStringList existing = existingColumns(table.table);
        // An empty list is read as no such table, and the table is made with the key columns
        // first, then a text column per caption.
        if (existing.isEmpty()) {
            QStringList definitions{QStringLiteral("job text NOT NULL"), QStringLiteral("page integer NOT NULL"),
                                    QStringLiteral("place integer NOT NULL")};
            for (const QString &column : columns)
                definitions << quoted(column) + QStringLiteral(" text");
            definitions << QStringLiteral("PRIMARY KEY (job, page, place)");
            connection_->exec(sql(QStringLiteral("CREATE TABLE %1 (%2)").arg(quoted(table.table), definitions.join(", "))),
                              doing);
            // Read back rather than assumed, so existing matches what PostgreSQL made.
            table.existing = existingColumns(table.table);
        } else {
            for (const char *key : {kJobColumn, kPageColumn, kPlaceColumn}) {
                if (!existing.contains(QLatin1String(key)))
                    throw ResultsError(QStringLiteral("PostgreSQL at %1 has a table %2 that is not the results table "
                                                      "of a template: it has no column \"%3\".")
                                           .arg(shownUrl(), quoted(table.table), QLatin1String(key)),
                                       ResultsError::Cause::Refused);
            }
            table.existing = existing;
            ensureColumns(table, columns);
        }
        return true;
    });
    // Set and cached only after commit; a failed prepare leaves templates_ and the flag as they
    // were.
    commonTablesMade_ = true;
    templates_.insert(templateName, table);
    return columns;
}

bool ResultsDatabase::writePage(const QString &templateName, const QString &job, int page, const QString &address,
                                const QList<QStringList> &rows)
{
    const auto found = templates_.find(templateName);
    if (found == templates_.end())
        throw ResultsError(QStringLiteral("The results table of template %1 was not prepared.").arg(templateName),
                           ResultsError::Cause::Refused);
    // Columns added here count only once the page is in.
    TemplateTable table = found.value();
    const QString doing = QStringLiteral("writing page %1 of job %2").arg(page).arg(job);

    // Example: rows of 3, 5 and 2 values give widest 5; every row then writes 5 value columns, and
    // the shorter ones are padded with NULL marks.
    qsizetype widest = 0;
    for (const QStringList &row : rows)
        widest = std::max(widest, row.size());
    const bool written = inTransaction(*connection_, doing, [&] {
        const PgResult added = connection_->exec(
            sql(QStringLiteral("INSERT INTO %1 (job, page, template, address, rows) VALUES ($1, $2, $3, $4, $5) "
                               "ON CONFLICT DO NOTHING")
                    .arg(quoted(QLatin1String(kPagesTable)))),
            {textOf(job), number(page), textOf(templateName), textOf(address), number(rows.size())}, doing);
        // ON CONFLICT DO NOTHING inserts no row for a page already written; its rows are skipped,
        // false is returned and the transaction commits with no change.
        if (added.affected() == 0)
            return false;
        // An empty page still gets its pages row, with rows 0, so it counts as written.
        if (rows.isEmpty())
            return true;
        // Example: 3 captions and a widest row of 5 give the names of the 3 captions plus 2 null
        // captions; the lock is taken because the table's layout changes.
        if (widest > table.columns.size()) {
            // Values past the captions are named as nameless captions are.
            connection_->exec(kLayoutLock, doing);
            table.columns = columnNames(table.captions + QStringList(widest - table.captions.size(), QString()));
            ensureColumns(table, table.columns);
        }
        // Key columns first, then the value columns in place order, matching the field order of
        // each data line.
        QStringList copyColumns{QLatin1String(kJobColumn), QLatin1String(kPageColumn), QLatin1String(kPlaceColumn)};
        for (qsizetype c = 0; c < widest; ++c)
            copyColumns << quoted(table.columns.at(c));
        QByteArray data;
        const QByteArray pageText = number(page);
        for (qsizetype r = 0; r < rows.size(); ++r) {
            CopyText::appendField(data, job);
            // The page number and place are digits and need no escaping; place r + 1 counts from
            // 1.
            data += '\t' + pageText + '\t' + number(r + 1);
            const QStringList &row = rows.at(r);
            for (qsizetype c = 0; c < widest; ++c) {
                data += '\t';
                if (c < row.size())
                    CopyText::appendField(data, row.at(c));
                else
                    CopyText::appendNull(data);
            }
            data += '\n';
        }
        connection_->copyIn(sql(QStringLiteral("COPY %1 (%2) FROM STDIN").arg(quoted(table.table), copyColumns.join(", "))),
                            data, doing);
        return true;
    });
    // Reached only after commit; on a failure the ALTERs are rolled back, so the cached columns
    // still match the database.
    found.value() = table;
    return written;
}

void ResultsDatabase::setJobState(const JobRecord &state)
{
    const QString doing = QStringLiteral("keeping the state of job %1").arg(state.job);
    // A job can be told about before any template's table is made.
    if (!commonTablesMade_) {
        inTransaction(*connection_, doing, [&] {
            connection_->exec(kLayoutLock, doing);
            createCommonTables();
            return true;
        });
        // Set after commit, so a failed attempt is tried again on the next call.
        commonTablesMade_ = true;
    }
    // COALESCE keeps a stored start when the new one is NULL, but ended is always replaced, so a
    // NULL ended clears a stored end; updated is now() either way.
    connection_->exec(
        sql(QStringLiteral("INSERT INTO %1 AS j (job, template, state, pages, rows, last_error, started, ended, updated) "
                           "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, now()) ON CONFLICT (job) DO UPDATE SET "
                           "template = EXCLUDED.template, state = EXCLUDED.state, pages = EXCLUDED.pages, "
                           "rows = EXCLUDED.rows, last_error = EXCLUDED.last_error, "
                           "started = COALESCE(EXCLUDED.started, j.started), ended = EXCLUDED.ended, updated = now()")
                .arg(quoted(QLatin1String(kJobsTable)))),
        {textOf(state.job), textOf(state.templateName), textOf(state.state), number(state.pages), number(state.rows),
         textOf(state.lastError), timeOf(state.started), timeOf(state.ended)},
        doing);
}

QList<JobRecord> ResultsDatabase::jobsStatus()
{
    const QString doing = QStringLiteral("reading the jobs");
    // Checked first so that a database no job list wrote to yet gives an empty list, not an error;
    // "t" is PostgreSQL's text form of true.
    const PgResult exists = connection_->exec("SELECT to_regclass($1) IS NOT NULL",
                                              {quoted(QLatin1String(kJobsTable)).toUtf8()}, doing);
    if (exists.text(0, 0) != QLatin1String("t"))
        return {};
    // Times come back as whole milliseconds since the epoch, which timeFrom reads without parsing
    // any time zone text.
    const PgResult result = connection_->exec(
        sql(QStringLiteral("SELECT job, template, state, pages, rows, last_error, "
                           "(extract(epoch FROM started) * 1000)::bigint, (extract(epoch FROM ended) * 1000)::bigint "
                           "FROM %1 ORDER BY job")
                .arg(quoted(QLatin1String(kJobsTable)))),
        doing);
    QList<JobRecord> jobs;
    for (int row = 0; row < result.rows(); ++row) {
        JobRecord job;
        job.job = result.text(row, 0);
        job.templateName = result.text(row, 1);
        job.state = result.text(row, 2);
        // Numbers arrive as text and are parsed with toInt and toLongLong.
        job.pages = result.text(row, 3).toInt();
        job.rows = result.text(row, 4).toLongLong();
        job.lastError = result.text(row, 5);
        job.started = timeFrom(result, row, 6);
        job.ended = timeFrom(result, row, 7);
        jobs << job;
    }
    return jobs;
}

QList<int> ResultsDatabase::writtenPages(const QString &job)
{
    const QString doing = QStringLiteral("reading the pages written");
    const PgResult exists = connection_->exec("SELECT to_regclass($1) IS NOT NULL",
                                              {quoted(QLatin1String(kPagesTable)).toUtf8()}, doing);
    // Without a pages table, no page has been written yet.
    if (exists.text(0, 0) != QLatin1String("t"))
        return {};
    const PgResult result = connection_->exec(
        sql(QStringLiteral("SELECT page FROM %1 WHERE job = $1 ORDER BY page").arg(quoted(QLatin1String(kPagesTable)))),
        {job.toUtf8()}, doing);
    QList<int> pages;
    for (int row = 0; row < result.rows(); ++row)
        pages << result.text(row, 0).toInt();
    return pages;
}
