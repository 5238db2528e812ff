/*
 * Starts, reuses and stops a PostgreSQL server for the tests through pg-start.sh and pg-stop.sh,
 * and reads it directly through libpq. The constructor reuses a server that answers on the port
 * recorded in the folder. Only when there is none does it start one and own it, so the destructor
 * stops only servers it started. Each query opens its own connection as the postgres role and
 * throws std::runtime_error on failure, while script failures are kept as text in why_.
 */
#include "TestPostgres.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QUrl>

#include <stdexcept>

#include <libpq-fe.h>

namespace {

QString script(const QString &name)
{
    return QStringLiteral(VINTRA_SOURCE_DIR "/tests/support/") + name;
}

// Percent-encodes a URL part, so a user "a b" gives "a%20b", and an @ or : in a password is not
// read as a separator.
QString encoded(const QString &part)
{
    return QString::fromUtf8(QUrl::toPercentEncoding(part));
}

// Doubles inner quotes and wraps the name, so a"b becomes "a""b" and capitals survive in CREATE
// and DROP.
QString quotedName(const QString &name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

bool answers(const QString &url)
{
    return PQping(url.toUtf8().constData()) == PQPING_OK;
}

} // namespace

QString TestPostgres::fixtureFolder()
{
    return QStringLiteral(VINTRA_TEST_POSTGRES_DIR);
}

TestPostgres::TestPostgres(const QString &folder, bool remove) : folder_(folder), remove_(remove)
{
    // A port file from an earlier pg-start.sh lets test programs share one server; an unreadable
    // number gives 0 and falls through to a start.
    QFile portFile(folder_ + QStringLiteral("/port"));
    if (portFile.open(QIODevice::ReadOnly)) {
        port_ = portFile.readAll().trimmed().toInt();
        if (port_ > 0 && answers(url(QStringLiteral("postgres"))))
            return;
    }
    // Owned even when start() fails, so the destructor still runs pg-stop.sh; ready() reports the
    // failure.
    owned_ = true;
    start();
}

TestPostgres::~TestPostgres()
{
    if (owned_) {
        QStringList arguments;
        if (remove_)
            arguments << QStringLiteral("--remove");
        QProcess::execute(script(QStringLiteral("pg-stop.sh")), arguments << folder_);
    }
}

bool TestPostgres::runScript(const QString &name, const QStringList &arguments)
{
    QProcess process;
    process.start(script(name), arguments);
    // A script still running after 180000 ms is killed and reaped before false is returned.
    if (!process.waitForFinished(180000)) {
        process.kill();
        process.waitForFinished();
        why_ = QStringLiteral("%1 did not end within 3 minutes").arg(name);
        return false;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        why_ = QStringLiteral("%1 %2 failed: %3")
                   .arg(name, arguments.join(QLatin1Char(' ')), QString::fromUtf8(process.readAllStandardError()));
        return false;
    }
    // Clearing why_ makes ready() true again after an earlier failure.
    why_.clear();
    return true;
}

bool TestPostgres::start()
{
    if (!runScript(QStringLiteral("pg-start.sh"), {folder_}))
        return false;
    QFile portFile(folder_ + QStringLiteral("/port"));
    if (!portFile.open(QIODevice::ReadOnly)) {
        why_ = QStringLiteral("pg-start.sh left no port in %1").arg(portFile.fileName());
        return false;
    }
    port_ = portFile.readAll().trimmed().toInt();
    return true;
}

bool TestPostgres::stop()
{
    return runScript(QStringLiteral("pg-stop.sh"), {folder_});
}

QString TestPostgres::url(const QString &database, const QString &user, const QString &password) const
{
    QString credentials = encoded(user);
    if (!password.isNull())
        credentials += QLatin1Char(':') + encoded(password);
    return QStringLiteral("postgresql://%1@127.0.0.1:%2/%3").arg(credentials).arg(port_).arg(encoded(database));
}

QList<QStringList> TestPostgres::query(const QString &database, const QString &sql) const
{
    PGconn *conn = PQconnectdb(url(database).toUtf8().constData());
    if (PQstatus(conn) != CONNECTION_OK) {
        const std::string why = PQerrorMessage(conn);
        PQfinish(conn);
        throw std::runtime_error("the test cannot connect to its server: " + why);
    }
    PQsetClientEncoding(conn, "UTF8");
    // Server notices, such as the one DROP ... IF EXISTS gives for a missing object, would
    // otherwise be printed on standard error.
    PQsetNoticeProcessor(conn, [](void *, const char *) {}, nullptr);
    PGresult *result = PQexec(conn, sql.toUtf8().constData());
    const ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        const std::string why = PQresultErrorMessage(result);
        PQclear(result);
        PQfinish(conn);
        throw std::runtime_error("the test's query failed: " + why + " in: " + sql.toStdString());
    }
    QList<QStringList> rows;
    for (int r = 0; r < PQntuples(result); ++r) {
        QStringList row;
        for (int c = 0; c < PQnfields(result); ++c) {
            // PQgetvalue gives an empty string for NULL too, so PQgetisnull decides.
            row << (PQgetisnull(result, r, c)
                        ? QString()
                        : QString::fromUtf8(PQgetvalue(result, r, c), PQgetlength(result, r, c)));
        }
        rows << row;
    }
    PQclear(result);
    PQfinish(conn);
    return rows;
}

QString TestPostgres::value(const QString &database, const QString &sql) const
{
    const QList<QStringList> rows = query(database, sql);
    if (rows.size() != 1 || rows.first().size() != 1)
        throw std::runtime_error("the test's query did not give one value: " + sql.toStdString());
    return rows.first().first();
}

QString TestPostgres::freshDatabase(const QString &name)
{
    // WITH (FORCE) ends sessions still connected to the database, which would otherwise block the
    // drop.
    dropDatabase(name);
    query(QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE %1").arg(quotedName(name)));
    return url(name);
}

void TestPostgres::dropDatabase(const QString &name)
{
    query(QStringLiteral("postgres"), QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(quotedName(name)));
}

void TestPostgres::createRole(const QString &name, const QString &password)
{
    // Single quotes are doubled inside the SQL literal, so it's becomes 'it''s'.
    const QString quotedPassword = QLatin1Char('\'') + QString(password).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
    query(QStringLiteral("postgres"), QStringLiteral("DROP ROLE IF EXISTS %1").arg(quotedName(name)));
    query(QStringLiteral("postgres"), QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD %2").arg(quotedName(name), quotedPassword));
}
