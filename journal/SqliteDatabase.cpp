#include "SqliteDatabase.h"

#include "JournalError.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstring>

namespace {
JournalError::Cause causeOf(int rc, int systemErrno)
{
    switch (rc & 0xff) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return JournalError::Cause::Damaged;
    case SQLITE_FULL:
        return JournalError::Cause::Full;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_CANTOPEN:
        return JournalError::Cause::NotWritable;
    case SQLITE_IOERR:
        if (systemErrno == ENOSPC || systemErrno == EFBIG || systemErrno == EDQUOT)
            return JournalError::Cause::Full;
        if (systemErrno == EACCES || systemErrno == EROFS || systemErrno == EPERM)
            return JournalError::Cause::NotWritable;
        return JournalError::Cause::Other;
    default:
        return JournalError::Cause::Other;
    }
}
}

SqliteDatabase::SqliteDatabase(const QString &path) : path_(path)
{
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db_,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // A handle comes back even on failure, to tell why.
        try {
            fail(rc, "opening");
        } catch (...) {
            sqlite3_close(db_);
            db_ = nullptr;
            throw;
        }
    }
    sqlite3_extended_result_codes(db_, 1);
}

SqliteDatabase::~SqliteDatabase() { sqlite3_close_v2(db_); }

void SqliteDatabase::exec(const char *sql)
{
    char *message = nullptr;
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
    sqlite3_free(message);
    if (rc != SQLITE_OK)
        fail(rc, sql);
}

void SqliteDatabase::fail(int rc, const char *doing) const
{
    const int systemErrno = db_ ? sqlite3_system_errno(db_) : 0;
    QString cause = QString::fromUtf8(db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc));
    if (systemErrno != 0 && (rc & 0xff) != SQLITE_CORRUPT && (rc & 0xff) != SQLITE_NOTADB)
        cause += QStringLiteral(" (%1)").arg(QString::fromLocal8Bit(std::strerror(systemErrno)));
    else if (rc == SQLITE_IOERR_WRITE)
        cause += QStringLiteral(" while writing: the disk may be full");
    Q_UNUSED(doing);
    throw JournalError(QStringLiteral("The capture journal %1 cannot be used: %2.").arg(path_, cause),
                       causeOf(rc, systemErrno));
}

SqliteDatabase::Transaction::Transaction(SqliteDatabase &db) : db_(db) { db_.exec("BEGIN IMMEDIATE"); }

SqliteDatabase::Transaction::~Transaction()
{
    if (open_ && !sqlite3_get_autocommit(db_.handle()))
        sqlite3_exec(db_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void SqliteDatabase::Transaction::commit()
{
    db_.exec("COMMIT");
    open_ = false;
}

SqliteStatement::SqliteStatement(SqliteDatabase &db, const char *sql) : db_(db), sql_(sql)
{
    const int rc = sqlite3_prepare_v3(db.handle(), sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr);
    if (rc != SQLITE_OK)
        db.fail(rc, sql);
}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(stmt_); }

SqliteStatement &SqliteStatement::bind(int index, std::int64_t value)
{
    const int rc = sqlite3_bind_int64(stmt_, index, value);
    if (rc != SQLITE_OK)
        db_.fail(rc, sql_);
    return *this;
}

SqliteStatement &SqliteStatement::bind(int index, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    const int rc = sqlite3_bind_text(stmt_, index, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK)
        db_.fail(rc, sql_);
    return *this;
}

SqliteStatement &SqliteStatement::bindBlob(int index, QByteArrayView bytes)
{
    // An empty blob still binds as a blob, not as NULL.
    static const char nothing = 0;
    const int rc = sqlite3_bind_blob64(stmt_, index, bytes.isEmpty() ? &nothing : bytes.data(),
                                       static_cast<sqlite3_uint64>(bytes.size()), SQLITE_STATIC);
    if (rc != SQLITE_OK)
        db_.fail(rc, sql_);
    return *this;
}

SqliteStatement &SqliteStatement::bindNull(int index)
{
    const int rc = sqlite3_bind_null(stmt_, index);
    if (rc != SQLITE_OK)
        db_.fail(rc, sql_);
    return *this;
}

bool SqliteStatement::step()
{
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    sqlite3_reset(stmt_);
    db_.fail(rc, sql_);
}

void SqliteStatement::run()
{
    while (step()) {
    }
    reset();
}

void SqliteStatement::reset()
{
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

std::int64_t SqliteStatement::integer(int column) const { return sqlite3_column_int64(stmt_, column); }

QString SqliteStatement::text(int column) const
{
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(stmt_, column));
    return QString::fromUtf8(p, sqlite3_column_bytes(stmt_, column));
}

QByteArrayView SqliteStatement::blob(int column) const
{
    const auto *p = static_cast<const char *>(sqlite3_column_blob(stmt_, column));
    return {p, sqlite3_column_bytes(stmt_, column)};
}

bool SqliteStatement::isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
