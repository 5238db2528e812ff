#include "TestPostgres.h"

#include "results/ResultsDatabase.h"

#include <QTcpServer>
#include <QtTest>

#include <thread>

namespace {

using Rows = QList<QStringList>;

const QString kTemplate = QStringLiteral("Directory");

QString emoji()
{
    return QString::fromUtf8("\xF0\x9F\x98\x80\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7"); // a face and a flag
}

} // namespace

class TestResultsDatabase : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void aPageWrittenTwiceAddsNothing();
    void valuesComeBackIdentical_data();
    void valuesComeBackIdentical();
    void captionsOfAnyTextAreColumns();
    void aTemplateThatGainedCaptionsGainsColumns();
    void aRowLongerThanTheCaptionsGainsColumns();
    void aTableOfTheSameNameNotOursIsRefused();
    void aPageTheServerRefusesLeavesNothing();
    void tasksPreparingTogetherAllSucceed();
    void jobsAreUpserted();
    void noJobsInANewDatabase();
    void connectionFailuresSayWhyAndHideThePassword_data();
    void connectionFailuresSayWhyAndHideThePassword();
    void passwordsComeByLibpqsOwnMeans();

private:
    QString database() const { return QString::fromLatin1(QTest::currentTestFunction()).toLower(); }
    QString value(const QString &sql) const { return server_->value(database(), sql); }
    Rows query(const QString &sql) const { return server_->query(database(), sql); }

    std::unique_ptr<TestPostgres> server_;
    QString url_;
};

void TestResultsDatabase::initTestCase()
{
    server_ = std::make_unique<TestPostgres>(TestPostgres::fixtureFolder());
    QVERIFY2(server_->ready(), qPrintable(server_->why()));
}

void TestResultsDatabase::init()
{
    url_ = server_->freshDatabase(database());
}

void TestResultsDatabase::cleanup()
{
    // A failed test's database stays for a look; the server's shutdown
    // then writes out only what is left.
    if (!QTest::currentTestFailed())
        server_->dropDatabase(database());
}

void TestResultsDatabase::aPageWrittenTwiceAddsNothing()
{
    ResultsDatabase db(url_);
    db.prepareTemplate(kTemplate, {"Name", "City"});
    const Rows page1{{"Ann", "Lyon"}, {"Bob", "Nice"}};
    QVERIFY(db.writePage(kTemplate, "fr-1", 1, "http://site/1", page1));
    QVERIFY(!db.writePage(kTemplate, "fr-1", 1, "http://site/1", page1));
    // Another connection, as a retried task would have: the page is there.
    ResultsDatabase again(url_);
    again.prepareTemplate(kTemplate, {"Name", "City"});
    QVERIFY(!again.writePage(kTemplate, "fr-1", 1, "http://site/1", {{"Other", "Rows"}}));
    // The same page number of another job, and the next page, are new.
    QVERIFY(again.writePage(kTemplate, "fr-2", 1, "http://site/1", page1));
    QVERIFY(again.writePage(kTemplate, "fr-1", 2, "http://site/2", {{"Cy", "Pau"}}));

    QCOMPARE(query("SELECT job, page, place, \"Name\", \"City\" FROM \"Directory\" ORDER BY job, page, place"),
             (Rows{{"fr-1", "1", "1", "Ann", "Lyon"}, {"fr-1", "1", "2", "Bob", "Nice"}, {"fr-1", "2", "1", "Cy", "Pau"},
                   {"fr-2", "1", "1", "Ann", "Lyon"}, {"fr-2", "1", "2", "Bob", "Nice"}}));
    QCOMPARE(query("SELECT job, page, template, address, rows FROM vintra_pages ORDER BY job, page"),
             (Rows{{"fr-1", "1", "Directory", "http://site/1", "2"}, {"fr-1", "2", "Directory", "http://site/2", "1"},
                   {"fr-2", "1", "Directory", "http://site/1", "2"}}));
    // A page without rows is a page taken: it is kept, and kept once.
    QVERIFY(db.writePage(kTemplate, "fr-1", 3, "http://site/3", {}));
    QVERIFY(!db.writePage(kTemplate, "fr-1", 3, "http://site/3", {{"Late", "Row"}}));
    QCOMPARE(value("SELECT count(*) FROM \"Directory\" WHERE page = 3"), QStringLiteral("0"));
    QCOMPARE(value("SELECT rows FROM vintra_pages WHERE job = 'fr-1' AND page = 3"), QStringLiteral("0"));
}

void TestResultsDatabase::valuesComeBackIdentical_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("stored");

    const auto same = [](const char *name, const QString &text) { QTest::newRow(name) << text << text; };
    same("tabs inside and around", QStringLiteral("\ta\tb\t"));
    same("newlines and carriage returns", QStringLiteral("line 1\nline 2\r\nline 3\r"));
    same("backslashes, and the NULL and end marks as text", QStringLiteral("C:\\dir\\N \\N \\. \\\\"));
    same("a lone end mark", QStringLiteral("\\."));
    same("quotes of both kinds", QStringLiteral("it's \"quoted\" ''"));
    same("emoji and flags", emoji() + QStringLiteral(" ok"));
    same("other scripts and combining marks", QString::fromUtf8("Ελληνικά 日本語 עברית e\xCC\x81"));
    same("spaces kept at both ends", QStringLiteral("  padded  "));
    same("empty text is not NULL", QStringLiteral(""));
    same("a long value", QString(200000, QLatin1Char('y')) + QStringLiteral("\t\n\\"));
    QTest::newRow("a character 0, which text cannot hold, becomes U+FFFD")
        << QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b")) << QString::fromUtf8("a\xEF\xBF\xBD" "b");
}

void TestResultsDatabase::valuesComeBackIdentical()
{
    QFETCH(QString, text);
    QFETCH(QString, stored);
    ResultsDatabase db(url_);
    db.prepareTemplate(kTemplate, {"Value", "Other"});
    QVERIFY(db.writePage(kTemplate, "job", 1, "http://site/?a=1&b=\t2", {{text, "after"}, {"before", text}}));
    QCOMPARE(query("SELECT \"Value\", \"Other\" FROM \"Directory\" ORDER BY place"),
             (Rows{{stored, "after"}, {"before", stored}}));
    QCOMPARE(value("SELECT \"Value\" IS NULL FROM \"Directory\" WHERE place = 1"), QStringLiteral("f"));
    QCOMPARE(value("SELECT address FROM vintra_pages"), QStringLiteral("http://site/?a=1&b=\t2"));
}

void TestResultsDatabase::captionsOfAnyTextAreColumns()
{
    const QStringList captions{"select", "Name", "Name", "", "job", "a \"quoted\" caption", "it's", emoji(),
                               QString(70, QLatin1Char('x')) + "1", QString(70, QLatin1Char('x')) + "2"};
    ResultsDatabase db(url_);
    const QStringList columns = db.prepareTemplate("Odd \"template\"; DROP TABLE x", captions);
    QCOMPARE(columns.size(), captions.size());
    QStringList values;
    for (int i = 0; i < captions.size(); ++i)
        values << QStringLiteral("v%1").arg(i);
    QVERIFY(db.writePage("Odd \"template\"; DROP TABLE x", "j", 1, {}, {values}));

    // The table's columns are the key and then the captions', in order, as
    // the server names them.
    const Rows names = query("SELECT attname FROM pg_attribute WHERE attrelid = "
                             "'\"Odd \"\"template\"\"; DROP TABLE x\"'::regclass AND attnum > 0 ORDER BY attnum");
    QStringList found;
    for (const QStringList &row : names)
        found << row.first();
    QCOMPARE(found, QStringList({"job", "page", "place"}) + columns);
    QCOMPARE(columns.mid(0, 8), (QStringList{"select", "Name", "Name 2", "column 4", "job 2", "a \"quoted\" caption",
                                             "it's", emoji()}));
    QVERIFY(columns.at(8) != columns.at(9));
    // Each value sits in its caption's column.
    for (int i = 0; i < captions.size(); ++i) {
        QString quotedName = columns.at(i);
        quotedName.replace("\"", "\"\"");
        QCOMPARE(value(QStringLiteral("SELECT \"%1\" FROM \"Odd \"\"template\"\"; DROP TABLE x\"").arg(quotedName)),
                 values.at(i));
    }
}

void TestResultsDatabase::aTemplateThatGainedCaptionsGainsColumns()
{
    {
        ResultsDatabase db(url_);
        db.prepareTemplate(kTemplate, {"Name", "City"});
        QVERIFY(db.writePage(kTemplate, "j", 1, {}, {{"Ann", "Lyon"}}));
    }
    ResultsDatabase db(url_);
    db.prepareTemplate(kTemplate, {"Name", "Phone", "City"});
    QVERIFY(db.writePage(kTemplate, "j", 2, {}, {{"Bob", "555", "Nice"}}));
    QCOMPARE(query("SELECT page, \"Name\", \"Phone\", \"City\" FROM \"Directory\" ORDER BY page"),
             (Rows{{"1", "Ann", QString(), "Lyon"}, {"2", "Bob", "555", "Nice"}}));
}

void TestResultsDatabase::aRowLongerThanTheCaptionsGainsColumns()
{
    ResultsDatabase db(url_);
    db.prepareTemplate(kTemplate, {"Name", "column 3"});
    QVERIFY(db.writePage(kTemplate, "j", 1, {}, {{"Ann"}, {"Bob", "b2", "b3", "b4"}}));
    QCOMPARE(query("SELECT \"Name\", \"column 3\", \"column 3 2\", \"column 4\" FROM \"Directory\" ORDER BY place"),
             (Rows{{"Ann", QString(), QString(), QString()}, {"Bob", "b2", "b3", "b4"}}));
    // The same again on another connection finds the columns there.
    ResultsDatabase again(url_);
    again.prepareTemplate(kTemplate, {"Name", "column 3"});
    QVERIFY(again.writePage(kTemplate, "j", 2, {}, {{"Cy", "c2", "c3", "c4"}}));
    QCOMPARE(value("SELECT \"column 4\" FROM \"Directory\" WHERE page = 2"), QStringLiteral("c4"));
}

void TestResultsDatabase::aTableOfTheSameNameNotOursIsRefused()
{
    query("CREATE TABLE \"Directory\" (id serial PRIMARY KEY, name text)");
    ResultsDatabase db(url_);
    try {
        db.prepareTemplate(kTemplate, {"Name"});
        QFAIL("a table that is not a results table was taken");
    } catch (const ResultsError &error) {
        QVERIFY(!error.unreachable());
        QVERIFY2(error.message().contains("\"Directory\""), qPrintable(error.message()));
    }
    QCOMPARE(value("SELECT count(*) FROM pg_attribute WHERE attrelid = '\"Directory\"'::regclass AND attnum > 0"),
             QStringLiteral("2"));
}

void TestResultsDatabase::aPageTheServerRefusesLeavesNothing()
{
    ResultsDatabase db(url_);
    db.prepareTemplate(kTemplate, {"Name"});
    query("ALTER TABLE \"Directory\" ADD CHECK (\"Name\" <> 'refused')");
    try {
        db.writePage(kTemplate, "j", 1, {}, {{"fine"}, {"refused"}});
        QFAIL("the server's refusal was not told");
    } catch (const ResultsError &error) {
        QVERIFY(!error.unreachable());
        QVERIFY2(error.message().contains("page 1 of job j"), qPrintable(error.message()));
    }
    QCOMPARE(value("SELECT count(*) FROM vintra_pages"), QStringLiteral("0"));
    QCOMPARE(value("SELECT count(*) FROM \"Directory\""), QStringLiteral("0"));
    // The connection goes on, and the page can be written once mended.
    QVERIFY(db.isOpen());
    QVERIFY(db.writePage(kTemplate, "j", 1, {}, {{"fine"}, {"mended"}}));
    QCOMPARE(value("SELECT string_agg(\"Name\", ',' ORDER BY place) FROM \"Directory\""), QStringLiteral("fine,mended"));
}

void TestResultsDatabase::tasksPreparingTogetherAllSucceed()
{
    // Array tasks start together and each makes the tables it needs.
    constexpr int kTasks = 6;
    std::vector<std::thread> tasks;
    std::vector<QString> failures(kTasks);
    for (int t = 0; t < kTasks; ++t) {
        tasks.emplace_back([&, t] {
            try {
                ResultsDatabase db(url_);
                db.prepareTemplate(kTemplate, {"Name", QStringLiteral("Extra %1").arg(t % 2)});
                db.writePage(kTemplate, QStringLiteral("job-%1").arg(t), 1, {}, {{"row"}});
            } catch (const ResultsError &error) {
                failures[t] = error.message();
            }
        });
    }
    for (std::thread &task : tasks)
        task.join();
    for (const QString &failure : failures)
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QCOMPARE(value("SELECT count(*) FROM \"Directory\""), QString::number(kTasks));
    QCOMPARE(value("SELECT count(*) FROM pg_attribute WHERE attrelid = '\"Directory\"'::regclass AND attnum > 0"),
             QStringLiteral("6")); // job, page, place, Name, Extra 0, Extra 1
}

void TestResultsDatabase::jobsAreUpserted()
{
    ResultsDatabase db(url_); // no template prepared yet: the jobs table is made for the first job
    const QDateTime start = QDateTime(QDate(2024, 5, 1), QTime(8, 30, 0, 250), Qt::UTC);
    const QDateTime end = start.addSecs(90);
    db.setJobState({"b-job", kTemplate, "running", 1, 25, {}, start, {}});
    db.setJobState({"a-job", kTemplate, "running", 0, 0, {}, start, {}});
    // A later state without a start keeps the stored one.
    db.setJobState({"b-job", kTemplate, "retry", 4, 100, "page 5 did not load", {}, {}});
    db.setJobState({"a-job", kTemplate, "done", 2, 40, {}, {}, end});

    const QList<JobRecord> jobs = db.jobsStatus();
    QCOMPARE(jobs.size(), 2);
    QCOMPARE(jobs.at(0).job, QStringLiteral("a-job"));
    QCOMPARE(jobs.at(0).state, QStringLiteral("done"));
    QCOMPARE(jobs.at(0).pages, 2);
    QCOMPARE(jobs.at(0).rows, 40);
    QCOMPARE(jobs.at(0).started, start);
    QCOMPARE(jobs.at(0).ended, end);
    QCOMPARE(jobs.at(1).job, QStringLiteral("b-job"));
    QCOMPARE(jobs.at(1).templateName, kTemplate);
    QCOMPARE(jobs.at(1).state, QStringLiteral("retry"));
    QCOMPARE(jobs.at(1).pages, 4);
    QCOMPARE(jobs.at(1).rows, 100);
    QCOMPARE(jobs.at(1).lastError, QStringLiteral("page 5 did not load"));
    QCOMPARE(jobs.at(1).started, start);
    QVERIFY(!jobs.at(1).ended.isValid());
    QCOMPARE(value("SELECT count(*) FROM vintra_jobs"), QStringLiteral("2"));
    // The run that mends it clears the error and ends it.
    db.setJobState({"b-job", kTemplate, "done", 6, 150, {}, {}, end});
    QCOMPARE(query("SELECT state, pages, rows, last_error, ended IS NOT NULL FROM vintra_jobs WHERE job = 'b-job'"),
             (Rows{{"done", "6", "150", "", "t"}}));
}

void TestResultsDatabase::noJobsInANewDatabase()
{
    ResultsDatabase db(url_);
    QVERIFY(db.jobsStatus().isEmpty());
    QCOMPARE(value("SELECT to_regclass('vintra_jobs') IS NULL"), QStringLiteral("t"));
}

void TestResultsDatabase::connectionFailuresSayWhyAndHideThePassword_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("unreachable");
    QTest::addColumn<QString>("cause"); // a piece of libpq's or the server's reason

    const QString secret = QStringLiteral("Sec%2Fret-42");
    server_->createRole("ann", "Sec/ret-42");
    const int port = server_->port();
    const int closed = [] {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        return int(probe.serverPort());
    }();
    QTest::newRow("a wrong password")
        << QStringLiteral("postgresql://ann:Wrong%1@127.0.0.1:%2/postgres").arg(secret, QString::number(port)) << false
        << QStringLiteral("password authentication failed");
    QTest::newRow("a database that is not there")
        << QStringLiteral("postgresql://ann:%1@127.0.0.1:%2/nowhere").arg(secret, QString::number(port)) << false
        << QStringLiteral("does not exist");
    QTest::newRow("a port nobody listens on")
        << QStringLiteral("postgresql://ann:%1@127.0.0.1:%2/postgres").arg(secret, QString::number(closed)) << true
        << QStringLiteral("Connection refused");
    QTest::newRow("a URL libpq cannot read, quoting the password")
        << QStringLiteral("postgresql://ann:%1%zz@127.0.0.1:%2/postgres").arg(secret, QString::number(port)) << false
        << QStringLiteral("percent-encoded");
    QTest::newRow("a URL libpq cannot read, quoted whole")
        << QStringLiteral("postgresql://ann:%1@[127.0.0.1:%2/postgres").arg(secret, QString::number(port)) << false
        << QStringLiteral("IPv6");
    QTest::newRow("a password as a parameter, with a parameter libpq does not know")
        << QStringLiteral("postgresql://ann@127.0.0.1:%1/postgres?password=%2&colour=blue").arg(QString::number(port), secret) << false
        << QStringLiteral("colour");
    QTest::newRow("key=value pairs with a wrong password")
        << QStringLiteral("host=127.0.0.1 port=%1 user=ann password='Wrong%2' dbname=postgres").arg(QString::number(port), secret)
        << false << QStringLiteral("password authentication failed");
}

void TestResultsDatabase::connectionFailuresSayWhyAndHideThePassword()
{
    QFETCH(QString, url);
    QFETCH(bool, unreachable);
    QFETCH(QString, cause);
    try {
        ResultsDatabase db(url);
        QFAIL("the connection was made");
    } catch (const ResultsError &error) {
        const QString message = error.message();
        QCOMPARE(error.unreachable(), unreachable);
        QVERIFY2(message.contains(cause), qPrintable(message));
        for (const QString &secret : {QStringLiteral("Sec%2Fret-42"), QStringLiteral("Sec/ret-42"), QStringLiteral("ret-42")})
            QVERIFY2(!message.contains(secret), qPrintable(message));
        QVERIFY2(!QString::fromUtf8(error.what()).contains("ret-42"), error.what());
        QVERIFY2(message.contains("127.0.0.1"), qPrintable(message)); // which server
    }
}

void TestResultsDatabase::passwordsComeByLibpqsOwnMeans()
{
    server_->createRole("bea", "from-elsewhere");
    const QString url = server_->url(database(), "bea");
    server_->query(database(), "GRANT ALL ON SCHEMA public TO bea");

    // Without a password from anywhere, the server refuses.
    qunsetenv("PGPASSWORD");
    try {
        ResultsDatabase db(url);
        QFAIL("connected without a password");
    } catch (const ResultsError &error) {
        QVERIFY(!error.unreachable());
    }

    // PGPASSWORD.
    qputenv("PGPASSWORD", "from-elsewhere");
    {
        ResultsDatabase db(url);
        db.prepareTemplate(kTemplate, {"Name"});
        QVERIFY(db.writePage(kTemplate, "j", 1, {}, {{"by PGPASSWORD"}}));
        QVERIFY(!db.shownUrl().contains("from-elsewhere"));
    }
    qunsetenv("PGPASSWORD");

    // A password file, as ~/.pgpass is (named by PGPASSFILE so that the
    // user's own is never touched).
    QTemporaryDir home;
    const QString passFile = home.filePath(".pgpass");
    QFile file(passFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("127.0.0.1:%1:*:bea:from-elsewhere\n").arg(server_->port()).toUtf8());
    file.close();
    QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    qputenv("PGPASSFILE", passFile.toUtf8());
    {
        ResultsDatabase db(url);
        db.prepareTemplate(kTemplate, {"Name"});
        QVERIFY(db.writePage(kTemplate, "j", 2, {}, {{"by the password file"}}));
    }
    qunsetenv("PGPASSFILE");
    QCOMPARE(value("SELECT string_agg(\"Name\", ',' ORDER BY page) FROM \"Directory\""),
             QStringLiteral("by PGPASSWORD,by the password file"));
}

QTEST_GUILESS_MAIN(TestResultsDatabase)
#include "tst_results_database.moc"
