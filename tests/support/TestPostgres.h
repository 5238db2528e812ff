#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// A PostgreSQL server of the tests' own, started by pg-start.sh in a folder
// (see pg-start.sh: the postgres role needs no password on 127.0.0.1, every
// other role does). Checks read the database through this class, not through
// the code under test.
class TestPostgres {
public:
    // The server of the "postgresql" test fixture (vintra_uses_postgresql),
    // started here if it is not running, and then stopped at the end.
    static QString fixtureFolder();
    // The server in folder: the running one, or one started now (and
    // stopped, and with remove its folder removed, at the end).
    explicit TestPostgres(const QString &folder, bool remove = false);
    ~TestPostgres();
    TestPostgres(const TestPostgres &) = delete;
    TestPostgres &operator=(const TestPostgres &) = delete;

    // False, with the cause in why(), when the server could not start.
    bool ready() const { return why_.isEmpty(); }
    QString why() const { return why_; }
    int port() const { return port_; }

    // A URL to database as user; no password in it unless given.
    QString url(const QString &database, const QString &user = QStringLiteral("postgres"),
                const QString &password = QString()) const;
    // A new empty database (dropped first if a run before left it); its URL.
    QString freshDatabase(const QString &name);
    void dropDatabase(const QString &name);
    // A login role with a password (made again if it exists).
    void createRole(const QString &name, const QString &password);

    // Rows of a query as text (a null QString for NULL), as the postgres
    // role; raises std::runtime_error with the server's message.
    QList<QStringList> query(const QString &database, const QString &sql) const;
    // The one value of a query.
    QString value(const QString &database, const QString &sql) const;

    // Stops (pg-stop.sh) and starts (pg-start.sh, same port) the server;
    // false, with the cause in why(), when it did not.
    bool stop();
    bool start();

private:
    bool runScript(const QString &script, const QStringList &arguments);

    QString folder_;
    bool owned_ = false;
    bool remove_ = false;
    int port_ = 0;
    QString why_;
};
