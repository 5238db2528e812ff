#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>

struct sqlite3;
struct sqlite3_stmt;

// A thin hold on one SQLite database file. Every failure becomes a
// JournalError naming the file and SQLite's cause.
class SqliteDatabase {
public:
    explicit SqliteDatabase(const QString &path);
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase &) = delete;
    SqliteDatabase &operator=(const SqliteDatabase &) = delete;

    const QString &path() const { return path_; }
    sqlite3 *handle() const { return db_; }

    void exec(const char *sql);
    // Raises the JournalError for result code `rc` of the last call.
    [[noreturn]] void fail(int rc, const char *doing) const;

    // One transaction; rolled back unless committed.
    class Transaction {
    public:
        explicit Transaction(SqliteDatabase &db);
        ~Transaction();
        void commit();

    private:
        SqliteDatabase &db_;
        bool open_ = true;
    };

private:
    QString path_;
    sqlite3 *db_ = nullptr;
};

// A prepared statement, reset for reuse after each run.
class SqliteStatement {
public:
    SqliteStatement(SqliteDatabase &db, const char *sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;

    SqliteStatement &bind(int index, std::int64_t value);
    SqliteStatement &bind(int index, const QString &text);
    // The bytes must stay put until the statement has run.
    SqliteStatement &bindBlob(int index, QByteArrayView bytes);
    SqliteStatement &bindNull(int index);

    // Steps once: true while a row is there to read.
    bool step();
    // Runs a statement that returns no rows.
    void run();
    void reset();

    std::int64_t integer(int column) const;
    QString text(int column) const;
    QByteArrayView blob(int column) const; // valid until the next step
    bool isNull(int column) const;

private:
    SqliteDatabase &db_;
    sqlite3_stmt *stmt_ = nullptr;
    const char *sql_;
};
