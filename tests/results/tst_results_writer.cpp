#include "TestPostgres.h"

#include "results/ResultsWriter.h"

#include <QTcpServer>
#include <QtTest>

#include <mutex>

namespace {

using Rows = QList<QStringList>;

const QString kTemplate = QStringLiteral("Directory");

Rows pageRows(int page)
{
    return {{QStringLiteral("name %1a").arg(page), QStringLiteral("city")},
            {QStringLiteral("name %1b").arg(page), QStringLiteral("town\twith\ttabs")}};
}

// What the writer told, from its thread.
struct Told {
    mutable std::mutex mutex;
    QStringList pages; // "job/page/added"
    QStringList unreachable;
    int answering = 0;
    QStringList refused;

    ResultsWriter::Events events()
    {
        ResultsWriter::Events events;
        events.pageWritten = [this](const QString &job, int page, bool added) {
            std::lock_guard lock(mutex);
            pages << QStringLiteral("%1/%2/%3").arg(job).arg(page).arg(added ? "added" : "there");
        };
        events.unreachable = [this](const ResultsError &error) {
            std::lock_guard lock(mutex);
            unreachable << error.message();
        };
        events.answering = [this] {
            std::lock_guard lock(mutex);
            ++answering;
        };
        events.refused = [this](const QString &what, const ResultsError &error) {
            std::lock_guard lock(mutex);
            refused << what + QStringLiteral(": ") + error.message();
        };
        return events;
    }
    int unreachableCount() const
    {
        std::lock_guard lock(mutex);
        return int(unreachable.size());
    }
    int answeringCount() const
    {
        std::lock_guard lock(mutex);
        return answering;
    }
    QStringList pagesTold() const
    {
        std::lock_guard lock(mutex);
        return pages;
    }
};

// Quick retries: the test waits for the writer, not for its pauses.
const ResultsWriter::Retry kQuickRetry{std::chrono::milliseconds(50), std::chrono::milliseconds(400)};

} // namespace

class TestResultsWriter : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void writesEverythingInOrderAndTellsEachPage();
    void keepsPagesWhileTheServerIsStoppedAndWritesEachOnceItIsBack();
    void finishSaysWhenPagesAreLeftUnwritten();
    void aRefusedRequestIsToldAndTheRestGoesOn();
    void aWrongPasswordIsToldWithoutThePassword();

private:
    QString database() const { return QString::fromLatin1(QTest::currentTestFunction()).toLower(); }

    std::unique_ptr<TestPostgres> server_;
    QString url_;
};

void TestResultsWriter::initTestCase()
{
    server_ = std::make_unique<TestPostgres>(TestPostgres::fixtureFolder());
    QVERIFY2(server_->ready(), qPrintable(server_->why()));
}

void TestResultsWriter::init()
{
    url_ = server_->freshDatabase(database());
}

void TestResultsWriter::cleanup()
{
    // A failed test's database stays for a look; the server's shutdown
    // then writes out only what is left.
    if (!QTest::currentTestFailed())
        server_->dropDatabase(database());
}

void TestResultsWriter::writesEverythingInOrderAndTellsEachPage()
{
    Told told;
    ResultsWriter writer(url_, told.events(), kQuickRetry);
    writer.prepareTemplate(kTemplate, {"Name", "City"});
    writer.enqueueJobState({"j", kTemplate, "running", 0, 0, {}, QDateTime::currentDateTimeUtc(), {}});
    for (int page = 1; page <= 12; ++page)
        writer.enqueuePage(kTemplate, "j", page, QStringLiteral("http://site/%1").arg(page), pageRows(page));
    writer.enqueuePage(kTemplate, "j", 5, "http://site/5", pageRows(99)); // a page seen again
    writer.enqueueJobState({"j", kTemplate, "done", 12, 24, {}, {}, QDateTime::currentDateTimeUtc()});
    QVERIFY(writer.finish(QDeadlineTimer(120000)));
    QCOMPARE(writer.pending(), 0);

    QStringList expected;
    for (int page = 1; page <= 12; ++page)
        expected << QStringLiteral("j/%1/added").arg(page);
    expected << QStringLiteral("j/5/there");
    QCOMPARE(told.pagesTold(), expected);
    QCOMPARE(server_->value(database(), "SELECT count(*) FROM \"Directory\""), QStringLiteral("24"));
    QCOMPARE(server_->value(database(), "SELECT string_agg(\"Name\", ',' ORDER BY place) FROM \"Directory\" WHERE page = 5"),
             QStringLiteral("name 5a,name 5b"));
    QCOMPARE(server_->query(database(), "SELECT state, pages, rows, started IS NOT NULL, ended IS NOT NULL FROM vintra_jobs"),
             (Rows{{"done", "12", "24", "t", "t"}}));
    // Nothing is taken after finishing.
    writer.enqueuePage(kTemplate, "j", 13, {}, pageRows(13));
    QCOMPARE(writer.pending(), 0);
}

void TestResultsWriter::keepsPagesWhileTheServerIsStoppedAndWritesEachOnceItIsBack()
{
    // A server of this test's own, since it is stopped.
    QTemporaryDir folder;
    TestPostgres own(folder.path(), true);
    QVERIFY2(own.ready(), qPrintable(own.why()));
    own.freshDatabase("results");

    Told told;
    ResultsWriter writer(own.url("results"), told.events(), kQuickRetry);
    writer.prepareTemplate(kTemplate, {"Name", "City"});
    writer.enqueuePage(kTemplate, "j", 1, {}, pageRows(1));
    QTRY_COMPARE_WITH_TIMEOUT(writer.pending(), 0, 60000);

    QVERIFY2(own.stop(), qPrintable(own.why()));
    for (int page = 2; page <= 6; ++page)
        writer.enqueuePage(kTemplate, "j", page, {}, pageRows(page));
    writer.enqueuePage(kTemplate, "j", 3, {}, pageRows(3)); // resent, as a resumed run does
    writer.enqueueJobState({"j", kTemplate, "done", 6, 12, {}, {}, QDateTime::currentDateTimeUtc()});
    QTRY_COMPARE_WITH_TIMEOUT(told.unreachableCount(), 1, 60000);
    QVERIFY2(told.unreachable.first().contains("127.0.0.1"), qPrintable(told.unreachable.first()));
    // Everything is kept while the server is away.
    QCOMPARE(writer.pending(), 7);
    QCOMPARE(told.pagesTold(), QStringList{"j/1/added"});

    QVERIFY2(own.start(), qPrintable(own.why()));
    QTRY_COMPARE_WITH_TIMEOUT(writer.pending(), 0, 120000);
    QCOMPARE(told.answeringCount(), 1);
    QCOMPARE(told.unreachableCount(), 1); // told once for the whole time away
    QVERIFY(writer.finish(QDeadlineTimer(60000)));

    QCOMPARE(told.pagesTold(),
             (QStringList{"j/1/added", "j/2/added", "j/3/added", "j/4/added", "j/5/added", "j/6/added", "j/3/there"}));
    QCOMPARE(own.query("results", "SELECT page, count(*) FROM \"Directory\" GROUP BY page ORDER BY page"),
             (Rows{{"1", "2"}, {"2", "2"}, {"3", "2"}, {"4", "2"}, {"5", "2"}, {"6", "2"}}));
    QCOMPARE(own.value("results", "SELECT count(*) FROM vintra_pages"), QStringLiteral("6"));
    QCOMPARE(own.value("results", "SELECT \"City\" FROM \"Directory\" WHERE page = 4 AND place = 2"),
             QStringLiteral("town\twith\ttabs"));
    QCOMPARE(own.value("results", "SELECT state FROM vintra_jobs"), QStringLiteral("done"));
}

void TestResultsWriter::finishSaysWhenPagesAreLeftUnwritten()
{
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const int closed = probe.serverPort();
    probe.close();

    Told told;
    ResultsWriter writer(server_->url("results", "postgres").replace(QString::number(server_->port()),
                                                                     QString::number(closed)),
                         told.events(), kQuickRetry);
    writer.prepareTemplate(kTemplate, {"Name"});
    writer.enqueuePage(kTemplate, "j", 1, {}, {{"a"}});
    writer.enqueuePage(kTemplate, "j", 2, {}, {{"b"}});
    QTRY_COMPARE_WITH_TIMEOUT(told.unreachableCount(), 1, 60000);
    QVERIFY(!writer.finish(QDeadlineTimer(200)));
    QCOMPARE(writer.pending(), 3);
    QVERIFY(told.pagesTold().isEmpty());
}

void TestResultsWriter::aRefusedRequestIsToldAndTheRestGoesOn()
{
    Told told;
    ResultsWriter writer(url_, told.events(), kQuickRetry);
    writer.enqueuePage("Unprepared", "j", 1, {}, {{"a"}});
    writer.prepareTemplate(kTemplate, {"Name"});
    writer.enqueuePage(kTemplate, "j", 2, {}, {{"b"}});
    QVERIFY(!writer.finish(QDeadlineTimer(60000))); // not everything was written
    QCOMPARE(writer.pending(), 0);
    QCOMPARE(writer.refusedCount(), 1);
    QCOMPARE(told.refused.size(), 1);
    QVERIFY2(told.refused.first().startsWith("page 1 of job j: "), qPrintable(told.refused.first()));
    QCOMPARE(told.pagesTold(), QStringList{"j/2/added"});
    QCOMPARE(told.unreachableCount(), 0);
    QCOMPARE(server_->value(database(), "SELECT string_agg(job || '/' || page, ',') FROM vintra_pages"),
             QStringLiteral("j/2"));
}

void TestResultsWriter::aWrongPasswordIsToldWithoutThePassword()
{
    server_->createRole("cid", "right-one");
    Told told;
    ResultsWriter writer(server_->url(database(), "cid", "Wrong-Secret-7"), told.events(), kQuickRetry);
    writer.prepareTemplate(kTemplate, {"Name"});
    writer.enqueuePage(kTemplate, "j", 1, {}, {{"a"}});
    QTRY_COMPARE_WITH_TIMEOUT(told.unreachableCount(), 1, 60000);
    const QString message = told.unreachable.first();
    QVERIFY2(message.contains("password authentication failed"), qPrintable(message));
    QVERIFY2(!message.contains("Wrong-Secret-7"), qPrintable(message));
    // Kept, not dropped: the settings may be mended while the capture goes on.
    QCOMPARE(writer.pending(), 2);
    QVERIFY(!writer.finish(QDeadlineTimer(200)));
}

QTEST_GUILESS_MAIN(TestResultsWriter)
#include "tst_results_writer.moc"
