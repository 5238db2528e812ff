#pragma once

#include "ResultsError.h"

#include <memory>

#include <QByteArray>
#include <QList>
#include <QString>

struct pg_conn;
struct pg_result;

// One statement's result, freed with it.
class PgResult {
public:
    explicit PgResult(pg_result *result = nullptr);
    int rows() const;
    QString text(int row, int column) const; // a null value reads as a null QString
    bool isNull(int row, int column) const;
    // The rows an INSERT, UPDATE or COPY touched.
    qint64 affected() const;

private:
    std::shared_ptr<pg_result> result_;
};

// A libpq connection in UTF-8. Every failure is a ResultsError: unreachable
// when the server cannot be reached or the connection is lost (or the server
// says it is going away or short of resources), refused otherwise. Texts
// never show the password: the connection string goes through
// ConnectionText. Used by one thread at a time.
class PgConnection {
public:
    // Settings and passwords come by libpq's own means: the string (a URL or
    // key=value pairs), PG* variables, ~/.pgpass, a service file.
    explicit PgConnection(const QString &conninfo);
    ~PgConnection();
    PgConnection(const PgConnection &) = delete;
    PgConnection &operator=(const PgConnection &) = delete;

    // The connection string as it may be shown.
    QString shownTarget() const;
    bool isOpen() const;

    PgResult exec(const QByteArray &sql, const QString &doing);
    // Parameters in text form; a null QByteArray is SQL NULL.
    PgResult exec(const QByteArray &sql, const QList<QByteArray> &parameters, const QString &doing);
    // COPY ... FROM STDIN with the data in COPY's text form.
    qint64 copyIn(const QByteArray &copyStatement, const QByteArray &data, const QString &doing);
    // Ends a transaction left open by a failure, if the connection still works.
    void rollbackQuietly();

private:
    PgResult checked(pg_result *result, const QString &doing);
    // broken: the connection cannot be used again whatever libpq says
    // (COPY data that could not be sent leaves it mid-statement).
    [[noreturn]] void fail(const QString &doing, pg_result *result, bool broken = false);
    QString hidden(const QString &text) const;

    QString conninfo_;
    pg_conn *conn_ = nullptr;
    bool broken_ = false;
};
