/*
 * Wraps libpq. PgResult shares one result among its copies. PgConnection opens the session, runs
 * plain, parameterized and COPY statements, and ends a failed transaction. Each statement's result
 * goes through checked(), which hands a failure to fail(). fail() can mark the connection broken,
 * hides secrets in libpq's message, clears the result and throws: unreachable when the connection
 * is no longer open or the SQLSTATE is transient, refused otherwise.
 */
#include "PgConnection.h"

#include "ConnectionText.h"

#include <vector>

#include <libpq-fe.h>

namespace {

QString libpqText(const char *text)
{
    return QString::fromUtf8(text).trimmed();
}

// Errors that say the server is there but cannot serve now: connection
// problems, shutting down or starting, short of resources or disk.
bool isTransient(const char *sqlState)
{
    if (!sqlState)
        return false;
    const QByteArray state(sqlState);
    // Class 08 is connection exceptions and class 53 insufficient resources; 57P01 to 57P03 are
    // admin shutdown, crash shutdown and cannot connect now, and 58030 is an I/O error.
    return state.startsWith("08") || state == "57P01" || state == "57P02" || state == "57P03"
        || state.startsWith("53") || state == "58030";
}

} // namespace

// Copies share the result, and PQclear runs once, when the last copy is destroyed.
PgResult::PgResult(pg_result *result) : result_(result, [](pg_result *r) { PQclear(r); }) {}

int PgResult::rows() const
{
    return result_ ? PQntuples(result_.get()) : 0;
}

QString PgResult::text(int row, int column) const
{
    // A PgResult without a result reads every cell as null.
    if (isNull(row, column))
        return QString();
    return QString::fromUtf8(PQgetvalue(result_.get(), row, column), PQgetlength(result_.get(), row, column));
}

bool PgResult::isNull(int row, int column) const
{
    return !result_ || PQgetisnull(result_.get(), row, column);
}

qint64 PgResult::affected() const
{
    // PQcmdTuples gives an empty string when a command reports no count, which reads as 0.
    return result_ ? QByteArray(PQcmdTuples(result_.get())).toLongLong() : 0;
}

PgConnection::PgConnection(const QString &conninfo) : conninfo_(conninfo)
{
    // Keywords before dbname are defaults the string may change; those after
    // it are ours. A dead network is noticed within about a minute.
    const QByteArray target = conninfo.toUtf8();
    const char *keywords[] = {"connect_timeout", "keepalives_idle", "keepalives_interval", "keepalives_count",
                              "tcp_user_timeout", "application_name", "dbname", "client_encoding", nullptr};
    // Example: keepalives start after 30 s idle and give up after 3 probes 10 s apart, 60 s in
    // all, and a tcp_user_timeout of 60000 ms also allows 60 s for unacknowledged data.
    const char *values[] = {"10", "30", "10", "3", "60000", "vintra", target.constData(), "UTF8", nullptr};
    // An expand_dbname of 1 makes libpq parse the dbname value as a connection string that
    // overrides the keywords given before it.
    conn_ = PQconnectdbParams(keywords, values, 1);
    if (!conn_)
        throw ResultsError(QStringLiteral("PostgreSQL at %1 cannot be reached: out of memory.").arg(shownTarget()),
                           ResultsError::Cause::Unreachable);
    if (PQstatus(conn_) == CONNECTION_OK) {
        // "already exists, skipping" and the like are no news for the user.
        PQsetNoticeProcessor(conn_, [](void *, const char *) {}, nullptr);
        return;
    }
    // Read and hidden before PQfinish frees the message.
    const QString why = hidden(libpqText(PQerrorMessage(conn_)));
    PQfinish(conn_);
    conn_ = nullptr;
    // Whether the server answers at all tells a server away from one that
    // refuses these settings (a wrong password, a missing database).
    switch (PQpingParams(keywords, values, 1)) {
    case PQPING_OK:
        throw ResultsError(QStringLiteral("PostgreSQL at %1 refused the connection: %2").arg(shownTarget(), why),
                           ResultsError::Cause::Refused);
    // libpq did not try to contact the server, so the settings themselves are at fault.
    case PQPING_NO_ATTEMPT:
        throw ResultsError(QStringLiteral("The PostgreSQL connection %1 cannot be used: %2").arg(shownTarget(), why),
                           ResultsError::Cause::Refused);
    default:
        throw ResultsError(QStringLiteral("PostgreSQL at %1 cannot be reached: %2").arg(shownTarget(), why),
                           ResultsError::Cause::Unreachable);
    }
}

PgConnection::~PgConnection()
{
    if (conn_)
        PQfinish(conn_);
}

QString PgConnection::shownTarget() const
{
    return ConnectionText::shown(conninfo_);
}

bool PgConnection::isOpen() const
{
    // broken_ overrides a status that libpq still reports as OK.
    return conn_ && !broken_ && PQstatus(conn_) == CONNECTION_OK;
}

QString PgConnection::hidden(const QString &text) const
{
    return ConnectionText::hide(text, conninfo_);
}

void PgConnection::fail(const QString &doing, pg_result *result, bool broken)
{
    broken_ = broken_ || broken;
    const char *sqlState = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    QString why = libpqText(result ? PQresultErrorMessage(result) : nullptr);
    // With no result, or a result without a message, the connection's last error is used.
    if (why.isEmpty())
        why = libpqText(PQerrorMessage(conn_));
    why = hidden(why);
    // Decided before PQclear, which frees the SQLSTATE text.
    const bool lost = !isOpen() || isTransient(sqlState);
    if (result)
        PQclear(result);
    if (lost)
        throw ResultsError(QStringLiteral("PostgreSQL at %1 stopped answering while %2: %3").arg(shownTarget(), doing, why),
                           ResultsError::Cause::Unreachable);
    throw ResultsError(QStringLiteral("PostgreSQL at %1 refused %2: %3").arg(shownTarget(), doing, why),
                       ResultsError::Cause::Refused);
}

PgResult PgConnection::checked(pg_result *result, const QString &doing)
{
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    // COPY_IN counts as success so that copyIn's COPY statement gets through; a null result is
    // treated as a fatal error.
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_COPY_IN)
        fail(doing, result);
    return PgResult(result);
}

PgResult PgConnection::exec(const QByteArray &sql, const QString &doing)
{
    if (!isOpen())
        fail(doing, nullptr);
    return checked(PQexec(conn_, sql.constData()), doing);
}

PgResult PgConnection::exec(const QByteArray &sql, const QList<QByteArray> &parameters, const QString &doing)
{
    if (!isOpen())
        fail(doing, nullptr);
    std::vector<const char *> values;
    values.reserve(parameters.size());
    for (const QByteArray &p : parameters)
        values.push_back(p.isNull() ? nullptr : p.constData());
    return checked(PQexecParams(conn_, sql.constData(), int(values.size()), nullptr, values.data(), nullptr, nullptr, 0),
                   doing);
}

qint64 PgConnection::copyIn(const QByteArray &copyStatement, const QByteArray &data, const QString &doing)
{
    exec(copyStatement, doing);
    // libpq queues what it cannot send at once; a large page goes in pieces
    // so that its buffer stays small.
    constexpr qsizetype kPiece = 1 << 20;
    // Example: 2.5 MiB of data goes as 1 MiB, 1 MiB and 0.5 MiB; empty data sends only the end
    // mark.
    for (qsizetype at = 0; at < data.size(); at += kPiece) {
        const qsizetype length = std::min(kPiece, data.size() - at);
        // A failed send leaves the server mid-COPY, hence broken.
        if (PQputCopyData(conn_, data.constData() + at, int(length)) != 1)
            fail(doing, nullptr, true);
    }
    if (PQputCopyEnd(conn_, nullptr) != 1)
        fail(doing, nullptr, true);
    qint64 copied = 0;
    bool failed = false;
    pg_result *failure = nullptr;
    // Every result is drained until null before the connection takes another command; only the
    // first failure is kept, and later ones are cleared.
    while (pg_result *result = PQgetResult(conn_)) {
        if (PQresultStatus(result) == PGRES_COMMAND_OK) {
            copied = QByteArray(PQcmdTuples(result)).toLongLong();
            PQclear(result);
        } else if (!failed) {
            failed = true;
            failure = result;
        } else {
            PQclear(result);
        }
    }
    if (failed)
        fail(doing, failure);
    return copied;
}

void PgConnection::rollbackQuietly()
{
    if (!isOpen())
        return;
    // Only an open or failed transaction is rolled back; the ROLLBACK's own result and any error
    // are dropped.
    if (PQtransactionStatus(conn_) == PQTRANS_INTRANS || PQtransactionStatus(conn_) == PQTRANS_INERROR)
        PQclear(PQexec(conn_, "ROLLBACK"));
}
