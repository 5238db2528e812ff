// A capture killed half-way and resumed, as a script would do it: the rows of
// every page kept before the kill come back, the resumed run goes on at the
// next page, and the file at the end holds every record of the site once.
#include "TestEnvironment.h"
#include "TestHttpServer.h"

#include <httplib.h>

#include <QProcess>
#include <QSet>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

// Each slot starts the vintra binary as its own process against the local site served by site_,
// then checks its exit code, what it printed and the CSV it left in folder_.
class TestHeadlessJournal : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void aKilledCaptureResumesWithEveryRowOnce();
    void aTerminatedCaptureStillWritesItsRows();
    void aStalledNextPageCutsTheRunShort();
    // Setting releaseStalls_ ends the wait loop of the stalling handler, so a request for page 3
    // still held by the server returns before site_ goes away.
    void cleanupTestCase() { releaseStalls_ = true; }
    void nothingToGoOnWith_data();
    void nothingToGoOnWith();

private:
    // An exitCode of -1 means the process did not finish within the wait (run) or did not start
    // (signalAt). -2 means it did not exit normally, for example because a signal ended it.
    struct Run {
        int exitCode = -1;
        QByteArray out;
        QByteArray err;
    };
    Run run(const QStringList &arguments);
    // Starts a capture and sends `signal` once `line` was printed.
    Run signalAt(const QStringList &arguments, const QByteArray &line, int signal);
    // The base command line for a capture; the result is a fresh QStringList, so callers append
    // further flags to it with <<.
    QStringList captureArguments(const QString &journal, const QString &out) const;
    static QStringList csvRows(const QString &path);

    TestHttpServer site_;
    QString folder_;
    QString template_;
    // Read by the stalling handler while the server answers and set from the test thread, hence
    // atomic.
    std::atomic<bool> releaseStalls_{false};
};

namespace {
const QString Vintra = QStringLiteral(VINTRA_BIN_DIR "/vintra");
// A full capture therefore holds 30 * 25 = 750 rows.
constexpr int Pages = 30;
constexpr int RecordsPerPage = 25;
}

void TestHeadlessJournal::initTestCase()
{
    // Page n lists records n-1 to n-25 and links to page n+1.
    site_.get(R"(/list/(\d+))", [](const httplib::Request &request, httplib::Response &response) {
        // matches[1] is the digit group of the route pattern, so "/list/7" gives page 7.
        const int page = std::stoi(request.matches[1]);
        std::string html = "<html><body><table id='results'>";
        for (int r = 1; r <= RecordsPerPage; ++r) {
            // Ids join page and row, e.g. page 4 row 3 gives "Record 4-3", so no two rows of the
            // site are equal; the duplicate checks below rely on that.
            const std::string id = std::to_string(page) + "-" + std::to_string(r);
            html += "<tr class='record'><td class='name'>Record " + id + "</td><td class='page'>"
                    + std::to_string(page) + "</td></tr>";
        }
        html += "</table>";
        // Page 30 has no next link, which is what ends a full capture.
        if (page < Pages)
            html += "<a rel='next' href='/list/" + std::to_string(page + 1) + "'>Next</a>";
        html += "</body></html>";
        response.set_content(html, "text/html");
    });
    // The same list, but page 3 never answers until the test ends.
    site_.get(R"(/stalling/(\d+))", [this](const httplib::Request &request, httplib::Response &response) {
        const int page = std::stoi(request.matches[1]);
        // Only page 3 waits, in 20 ms steps for at most 120000 ms, and stops early once
        // releaseStalls_ is set.
        for (int waited = 0; page == 3 && !releaseStalls_ && waited < 120000; waited += 20)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::string html = "<html><body><table id='results'>";
        for (int r = 1; r <= RecordsPerPage; ++r)
            html += "<tr class='record'><td class='name'>Record " + std::to_string(page) + "-" + std::to_string(r)
                    + "</td><td class='page'>" + std::to_string(page) + "</td></tr>";
        // Every stalling page links onward, so such a run can only end at the stalled page 3.
        html += "</table><a rel='next' href='/stalling/" + std::to_string(page + 1) + "'>Next</a></body></html>";
        response.set_content(html, "text/html");
    });
    site_.start();
    // A fresh folder on each run, so no journal or CSV from an earlier run can satisfy a check or
    // give --resume something to go on with.
    folder_ = TestEnvironment::freshFolder(QStringLiteral("headless-journal"));
    template_ = folder_ + QStringLiteral("/list.qtpj");
    // The start URL is spliced in at run time because the server's port is known only after
    // start().
    const QByteArray json = R"({
  "format": 1, "name": "List", "author": "tests", "note": "a generated list",
  "start": ")" + site_.url(QStringLiteral("/list/1")).toString().toUtf8()
                            + R"(",
  "records": "#results tr.record",
  "columns": [
    {"caption": "Name", "width": 200, "selector": ".name"},
    {"caption": "Page", "width": 60, "selector": ".page"}
  ],
  "next": {"kind": "link", "selector": "a[rel~='next']"}
})";
    QVERIFY(TestEnvironment::writeFile(template_, json));
}

TestHeadlessJournal::Run TestHeadlessJournal::run(const QStringList &arguments)
{
    QProcess vintra;
    vintra.start(Vintra, arguments);
    Run result;
    // On timeout the process is killed and reaped, and the Run comes back with exitCode -1 and no
    // output.
    if (!vintra.waitForFinished(240000)) {
        vintra.kill();
        vintra.waitForFinished();
        return result;
    }
    result.out = vintra.readAllStandardOutput();
    result.err = vintra.readAllStandardError();
    // A process ended by a signal counts as a crash exit and is reported as -2, which keeps it
    // apart from any exit code.
    result.exitCode = vintra.exitStatus() == QProcess::NormalExit ? vintra.exitCode() : -2;
    return result;
}

TestHeadlessJournal::Run TestHeadlessJournal::signalAt(const QStringList &arguments, const QByteArray &line,
                                                      int signal)
{
    QProcess vintra;
    vintra.start(Vintra, arguments);
    Run result;
    if (!vintra.waitForStarted())
        return result;
    QDeadlineTimer deadline(120000);
    // Output is gathered in 200 ms slices and searched as a whole, since the awaited line can
    // arrive split over reads. The loop also stops if the process ends by itself or the 120 s
    // deadline passes.
    while (!result.out.contains(line) && !deadline.hasExpired() && vintra.state() == QProcess::Running) {
        vintra.waitForReadyRead(200);
        result.out += vintra.readAllStandardOutput();
    }
    // processId() is 0 when nothing runs, and kill with pid 0 would signal the test's own process
    // group, so the signal is only sent while the capture is running.
    if (vintra.state() == QProcess::Running)
        ::kill(pid_t(vintra.processId()), signal);
    // Waiting after the signal gives a run stopped by SIGTERM time to write its rows before the
    // output is collected.
    vintra.waitForFinished(120000);
    result.out += vintra.readAllStandardOutput();
    result.err = vintra.readAllStandardError();
    result.exitCode = vintra.exitStatus() == QProcess::NormalExit ? vintra.exitCode() : -2;
    return result;
}

QStringList TestHeadlessJournal::captureArguments(const QString &journal, const QString &out) const
{
    return {QStringLiteral("--capture"), template_, QStringLiteral("--journal"), journal, QStringLiteral("--out"),
            out};
}

QStringList TestHeadlessJournal::csvRows(const QString &path)
{
    return TestEnvironment::csvLines(path).mid(1); // without the captions
}

void TestHeadlessJournal::aKilledCaptureResumesWithEveryRowOnce()
{
    const QString journal = folder_ + QStringLiteral("/killed.sqlite");
    // A pause after each page, so that the kill finds the run going.
    const Run killed = signalAt(captureArguments(journal, folder_ + QStringLiteral("/never.csv"))
                                    << QStringLiteral("--delay") << QStringLiteral("1"),
                                "page 4:", SIGKILL);
    QCOMPARE(killed.exitCode, -2);
    QVERIFY(!QFile::exists(folder_ + QStringLiteral("/never.csv")));

    // What the journal kept: whole pages, at least the three before the
    // page being read at the kill.
    const QString kept = folder_ + QStringLiteral("/kept.csv");
    // Restore reads only the journal, with no template, and writes the rows it holds.
    const Run restored = run({QStringLiteral("--restore"), QStringLiteral("--journal"), journal,
                              QStringLiteral("--out"), kept});
    QCOMPARE(restored.exitCode, 0);
    const QStringList keptRows = csvRows(kept);
    // "page 4:" is awaited, so pages 1 to 3, that is 3 * 25 = 75 rows, must be kept.
    QVERIFY2(keptRows.size() >= 3 * RecordsPerPage, qPrintable(QString::number(keptRows.size())));
    // Only whole pages are kept, e.g. 75 or 100 rows, never 80.
    QCOMPARE(keptRows.size() % RecordsPerPage, 0);

    const QString all = folder_ + QStringLiteral("/all.csv");
    const Run resumed = run(captureArguments(journal, all) << QStringLiteral("--resume"));
    QVERIFY2(resumed.exitCode == 0, resumed.err.constData());
    QVERIFY2(resumed.out.contains("Resuming with"), resumed.out.constData());
    // It went on where the kill left it: page 1 is not read again.
    QVERIFY2(!resumed.out.contains("page 1:"), resumed.out.constData());
    const QStringList rows = csvRows(all);
    const QSet<QString> distinct(rows.begin(), rows.end());
    // 750 rows that are all distinct means no page was lost or written twice across the kill.
    QCOMPARE(rows.size(), Pages * RecordsPerPage);
    QCOMPARE(distinct.size(), rows.size());
    // Every row restored from the journal must reappear in the final file.
    for (const QString &row : keptRows)
        QVERIFY2(distinct.contains(row), qPrintable(row));
}

void TestHeadlessJournal::aTerminatedCaptureStillWritesItsRows()
{
    const QString journal = folder_ + QStringLiteral("/terminated.sqlite");
    const QString out = folder_ + QStringLiteral("/terminated.csv");
    const Run terminated =
        signalAt(captureArguments(journal, out) << QStringLiteral("--delay") << QStringLiteral("2"), "page 2:",
                 SIGTERM);
    // SIGTERM, unlike SIGKILL, lets the capture end normally with exit code 0 and write what it
    // has.
    QCOMPARE(terminated.exitCode, 0);
    const QStringList rows = csvRows(out);
    // At least the 50 rows of two pages, and fewer than all 750, since the run stopped before the
    // last page.
    QVERIFY2(rows.size() >= 2 * RecordsPerPage && rows.size() < Pages * RecordsPerPage,
             qPrintable(QString::number(rows.size())));
}

void TestHeadlessJournal::aStalledNextPageCutsTheRunShort()
{
    const QString out = folder_ + QStringLiteral("/stalled.csv");
    // --start overrides the template's start URL, and --page-timeout 2 limits the wait for the
    // stalled page 3.
    const Run stalled = run({QStringLiteral("--capture"), template_, QStringLiteral("--start"),
                             site_.url(QStringLiteral("/stalling/1")).toString(), QStringLiteral("--page-timeout"),
                             QStringLiteral("2"), QStringLiteral("--journal"),
                             folder_ + QStringLiteral("/stalled.sqlite"), QStringLiteral("--out"), out});
    QCOMPARE(stalled.exitCode, 5);
    QVERIFY2(stalled.err.contains("cut short") && stalled.err.contains("/stalling/3"), stalled.err.constData());
    // Only pages 1 and 2 arrived, so 2 * 25 = 50 rows are written.
    QCOMPARE(csvRows(out).size(), 2 * RecordsPerPage);
}

void TestHeadlessJournal::nothingToGoOnWith_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    // No step writes this path, so the journal opened here holds no run.
    const QString empty = folder_ + QStringLiteral("/empty.sqlite");
    // Exit code 7 marks a journal with nothing in it; exit code 1 marks arguments that contradict
    // each other.
    QTest::newRow("restoring an empty journal writes nothing")
        << QStringList{"--restore", "--journal", empty, "--out", folder_ + "/none.csv"} << 7;
    QTest::newRow("resuming without a run in the journal")
        << QStringList{"--capture", template_, "--resume", "--journal", empty, "--out", folder_ + "/none.csv"} << 7;
    QTest::newRow("resuming and starting elsewhere contradict each other")
        << QStringList{"--capture", template_, "--resume", "--start", "http://127.0.0.1:1/"} << 1;
    QTest::newRow("resuming without a journal")
        << QStringList{"--capture", template_, "--resume", "--no-journal"} << 1;
}

void TestHeadlessJournal::nothingToGoOnWith()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    const Run result = run(arguments);
    QCOMPARE(result.exitCode, exitCode);
    // Every row shares none.csv, so each row checks that its own run created no file.
    QVERIFY(!QFile::exists(folder_ + QStringLiteral("/none.csv")));
}

QTEST_GUILESS_MAIN(TestHeadlessJournal)
#include "tst_headless_journal.moc"
