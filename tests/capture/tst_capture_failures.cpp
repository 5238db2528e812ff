// Runs that meet what goes wrong on real sites and in templates: pages that
// never come, error pages, a renderer that dies, a template that hangs or
// throws, detail pages that do not load. Each run ends on time, says why,
// and keeps the rows it had.
#include "ProbeLog.h"

#include "app/FormState.h"
#include "browser/EventWait.h"
#include "browser/QuorBrowser.h"
#include "capture/CaptureRun.h"
#include "capture/ExtraDataCollection.h"
#include "grid/GridModel.h"
#include "installation/Globals.h"
#include "plugins/PluginText.h"
#include "plugins/TemplateActivation.h"
#include "texts/MessageTexts.h"

#include "CoreUnderTest.h"
#include "TestEnvironment.h"
#include "TestHttpServer.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QtTest>

#include <httplib.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <thread>

namespace {
// Builds a list page: the records go inside pre#records, one per line with fields separated by ¤,
// followed by optional link markup. Body attributes go on the body tag; here that is the
// data-fault marker of the hang and throw pages.
std::string page(const std::string &records, const std::string &next = {}, const std::string &bodyAttributes = {})
{
    return "<html><body " + bodyAttributes + "><pre id='records'>" + records + "</pre>" + next + "</body></html>";
}
// The next-page link, found by its id.
std::string link(const std::string &to) { return "<a id='next' href='" + to + "'>next</a>"; }
// A detail link. On /d1 there is one per record, in record order.
std::string detail(const std::string &to) { return "<a class='detail' href='" + to + "'>more</a>"; }
}

class TestCaptureFailures : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void nextPageThatFailsEndsTheRunWithItsRows_data();
    void nextPageThatFailsEndsTheRunWithItsRows();
    void stopEndsTheRunAtOnce_data();
    void stopEndsTheRunAtOnce();
    void templateThatFallsSilentEndsTheRun();
    void templateFailureIsNamed();
    void failureOfTheProgramEndsTheRunAndSaysWhy_data();
    void failureOfTheProgramEndsTheRunAndSaysWhy();
    void detailPagesThatDoNotLoadAreCounted();
    void killedRendererIsLoadedAgain();

private:
    void useTemplate(const QString &file, const QString &startPath);
    qint64 capture();
    QStringList captions() const;

    TestHttpServer pages_;
    QTcpServer silent_; // accepts and never answers
    std::unique_ptr<CoreUnderTest> fixture_;
    // Points into fixture_ and is valid from initTestCase on, for as long as the fixture lives.
    VintraCore *core_ = nullptr;
};

void TestCaptureFailures::initTestCase()
{
    TestEnvironment::quietEngineMessages();
    sLinesInGrid = QStringLiteral("lines in grid");
    // Listens on a port the system picks; the address built next uses it for the third page that
    // never answers.
    QVERIFY(silent_.listen(QHostAddress::LocalHost));
    const std::string silent = "http://127.0.0.1:" + std::to_string(silent_.serverPort()) + "/p3";

    // Each failure case gets a first page with two records and a link to its own second page.
    // Every run therefore takes Alpha and Beta, then Gamma, before page 3 fails.
    for (const char *second : {"silent2", "missing2", "looping2"})
        pages_.page(std::string("/before-") + second, page("Alpha¤Paris\nBeta¤Rome", link(std::string("/") + second)));
    // The three second pages each hold Gamma and link to a third page that fails in its own way:
    // no answer, an unserved path giving 404, or a script that loops forever.
    pages_.page("/silent2", page("Gamma¤Oslo", link(silent)));
    pages_.page("/missing2", page("Gamma¤Oslo", link("/nowhere")));
    pages_.page("/looping2", page("Gamma¤Oslo", link("/looping")));
    pages_.page("/looping", "<html><body>busy<script>for (;;) {}</script></body></html>");
    // Single-page lists whose body attribute makes the template hang or throw.
    pages_.page("/hang", page("Hung¤Row", {}, "data-fault='hang'"));
    pages_.page("/throw", page("Thrown¤Row", {}, "data-fault='throw'"));
    // Three chained pages with one record each, used by the program-failure and renderer-kill
    // runs.
    pages_.page("/c1", page("One¤1", link("/c2")));
    pages_.page("/c2", page("Two¤2", link("/c3")));
    pages_.page("/c3", page("Three¤3"));
    // Three records, each with one detail link. The first detail loads, the second is slow, and
    // the third is not served, so it answers 404.
    pages_.page("/d1", page("Ann¤Lyon\nBob¤Nice\nCid¤Metz",
                            detail("/detail/ann") + detail("/detail/slow") + detail("/detail/gone")));
    pages_.page("/detail/ann", "<html><body><p id='email'>ann@example.org</p></body></html>");
    pages_.get("/detail/slow", [](const httplib::Request &, httplib::Response &res) {
        std::this_thread::sleep_for(std::chrono::seconds(10)); // longer than the template waits, twice
        res.set_content("<html><body><p id='email'>late@example.org</p></body></html>", "text/html");
    });
    pages_.start();

    // One core serves all the tests; init resets its options and grid before each one.
    fixture_ = std::make_unique<CoreUnderTest>(QStringLiteral("failures"), QStringLiteral("http://maker.localhost:1/"));
    core_ = fixture_->core.get();
    // With scrolling off, the caption read after a run holds the ending text rather than a step of
    // a moving ticker.
    core_->capture().setCaptionScrolling(false);
}

void TestCaptureFailures::init()
{
    ProbeLog::clear();
    fixture_->notices.clearMessages();
    // Each test gets fresh default options with no delay between pages, and an empty grid so
    // captions() sees only this run's rows.
    core_->options = CaptureOptions();
    core_->options.delaySeconds = 0;
    core_->acClearGridExecute();
}

void TestCaptureFailures::cleanup()
{
    // A template still inside a hook keeps its library; wait for it first.
    QVERIFY(core_->templates().thread().waitUntilIdle(20000));
    core_->templates().releaseTemplate();
}

void TestCaptureFailures::useTemplate(const QString &file, const QString &startPath)
{
    // The probe template reads its start page, column count, headers and browser wish from the
    // environment, so these must be set before loadtemplate.
    qputenv("PROBE_START", pages_.url(startPath).toString().toUtf8());
    qputenv("PROBE_COLUMNS", "2");
    qputenv("PROBE_HEADERS", "Name|City");
    qputenv("PROBE_WANTS_BROWSER", "0");
    core_->loadtemplate(ProbeLog::fixture(file));
    QVERIFY(core_->templates().active());
    // The start page has to have finished loading before a capture begins from it.
    QVERIFY(WaitForBrowser(*core_->WB, READYSTATE_COMPLETE, QDeadlineTimer(10000)));
}

qint64 TestCaptureFailures::capture()
{
    QElapsedTimer clock;
    clock.start();
    // QVERIFY returns from the function it is in, which cannot compile in a function returning
    // qint64. The lambda takes that return, so the failure is still recorded and the time is still
    // returned.
    [&] { QVERIFY(CaptureToTheEnd(*core_)); }();
    return clock.elapsed();
}

QStringList TestCaptureFailures::captions() const
{
    QStringList out;
    // Reads column 0 of each grid row, which is the record's first field.
    for (int r = 0; r < core_->lv->rowCount(); ++r)
        out << core_->lv->value(r, 0);
    return out;
}

void TestCaptureFailures::nextPageThatFailsEndsTheRunWithItsRows_data()
{
    QTest::addColumn<QString>("firstPage");
    QTest::addColumn<QString>("reason");
    // Timeouts and HTTP errors end the run the same way; only the reason text differs.
    QTest::newRow("a site that never answers") << "/before-silent2" << "did not finish loading within 2 s";
    QTest::newRow("an HTTP error status") << "/before-missing2" << "HTTP error 404";
    QTest::newRow("a page whose script never yields") << "/before-looping2" << "did not finish loading within 2 s";
}

void TestCaptureFailures::nextPageThatFailsEndsTheRunWithItsRows()
{
    QFETCH(QString, firstPage);
    QFETCH(QString, reason);
    useTemplate(QStringLiteral("ScriptedProbe.qtp"), firstPage);
    // Set after the template loads. The 2 s per-page deadline is what the expected reason text
    // quotes.
    core_->options.pageDeadlineSeconds = 2;
    const qint64 took = capture();

    // On failure the caption is printed, since it carries the reason.
    QVERIFY2(core_->capture().ending() == CaptureRun::Ending::CutShort, qPrintable(core_->state.caption()));
    QCOMPARE(captions(), (QStringList{"Alpha", "Beta", "Gamma"}));
    const QString why = core_->capture().endingReason();
    // The reason begins with the number of the failing page, here page 3.
    QVERIFY2(why.startsWith(QStringLiteral("Page 3 (")) && why.contains(reason), qPrintable(why));
    QVERIFY2(core_->state.caption().contains(why), qPrintable(core_->state.caption()));
    QVERIFY(!core_->state.caption().contains(QStringLiteral("completed")));
    // Three tries of at most 2 s and pauses of 2 and 4 s, with room for a busy machine.
    QVERIFY2(took < 30000, qPrintable(QString::number(took)));
    // The browser is usable again, whatever the page did.
    core_->WB->Navigate(pages_.url(QStringLiteral("/c3")).toString());
    QVERIFY(WaitForBrowser(*core_->WB, READYSTATE_COMPLETE, QDeadlineTimer(10000)));
    // Checks that the page itself loaded, not only that the wait reached the complete state.
    QVERIFY(core_->WB->lastLoadSucceeded());
}

void TestCaptureFailures::stopEndsTheRunAtOnce_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("start");
    // One row stops while the template is busy in its own code; the other stops while the browser
    // waits on a page that never answers.
    QTest::newRow("a template busy in its own code") << "FaultyProbe.qtp" << "/hang";
    QTest::newRow("a next page that never answers") << "ScriptedProbe.qtp" << "/silent2";
}

void TestCaptureFailures::stopEndsTheRunAtOnce()
{
    QFETCH(QString, file);
    QFETCH(QString, start);
    useTemplate(file, start);
    QElapsedTimer sinceStop;
    // Sends the stop 1.5 s into the run through itiCaptureItemClick. The clock starts at that
    // moment, so only the time to stop is measured.
    QTimer::singleShot(1500, this, [&] {
        sinceStop.start();
        core_->capture().itiCaptureItemClick();
    });
    capture();
    // Fails if the run ended before the stop was ever sent.
    QVERIFY(sinceStop.isValid());
    const qint64 stopping = sinceStop.elapsed();
    QCOMPARE(core_->capture().ending(), CaptureRun::Ending::Stopped);
    // A stopped run shows the prefix and sRunStopped only, with no reason appended.
    QCOMPARE(core_->state.caption(), CaptionPrefix + sRunStopped);
    // Within a second; the margin is for a busy machine, far below the 8 s
    // the template sleeps or the 60 s a page may take.
    QVERIFY2(stopping < 2500, qPrintable(QString::number(stopping)));
}

void TestCaptureFailures::templateThatFallsSilentEndsTheRun()
{
    useTemplate(QStringLiteral("FaultyProbe.qtp"), QStringLiteral("/hang"));
    // With a 2 s deadline, a template that stops answering is given up on well within the 7 s
    // checked below.
    core_->options.pageDeadlineSeconds = 2;
    const qint64 took = capture();
    QCOMPARE(core_->capture().ending(), CaptureRun::Ending::CutShort);
    // The reason names the template and the call it was in.
    QCOMPARE(core_->capture().endingReason(), QStringLiteral("The template Faulty Probe did not answer (ExtractData)."));
    QVERIFY2(took < 7000, qPrintable(QString::number(took)));

    // Its code still runs: it is neither replaced nor asked for more.
    QVERIFY(core_->templates().thread().busy());
    // A new template is refused while the old one's code still runs. This gives exactly one
    // notice, and the faulty template stays active.
    core_->loadtemplate(ProbeLog::fixture(QStringLiteral("ScriptedProbe.qtp")));
    QCOMPARE(fixture_->notices.messages(), QStringList{sTemplateStillRunning});
    QCOMPARE(PluginText(core_->templates().active()->Instance()->GetTemplateName()), QStringLiteral("Faulty Probe"));
}

void TestCaptureFailures::templateFailureIsNamed()
{
    useTemplate(QStringLiteral("FaultyProbe.qtp"), QStringLiteral("/throw"));
    capture();
    QCOMPARE(core_->capture().ending(), CaptureRun::Ending::CutShort);
    // The template's own error text is carried into the reason, after the template name and the
    // call.
    QCOMPARE(core_->capture().endingReason(),
             QStringLiteral("The template Faulty Probe failed in ExtractData: the table has no rows."));
    // The page that threw adds no rows.
    QCOMPARE(core_->lv->rowCount(), 0);
}

void TestCaptureFailures::failureOfTheProgramEndsTheRunAndSaysWhy_data()
{
    QTest::addColumn<QString>("failingRow"); // the row the grid refuses
    QTest::addColumn<QStringList>("kept");
    QTest::addColumn<QStringList>("messages");
    // The same text as the exception the wrapped addRow throws below.
    const QString cause = QStringLiteral("the grid cannot take more rows");
    // When the failure comes before anything is captured, it also reaches the notices:
    // sApplicationProblemExit and the cause, on two lines.
    QTest::newRow("on the first page: the run's own failure, also told in a message")
        << "One" << QStringList{} << QStringList{sApplicationProblemExit + QLatin1Char('\n') + cause};
    // A later failure keeps the rows of the earlier pages and shows no message.
    QTest::newRow("on a page turned to: the rows of the pages before stay")
        << "Three" << QStringList{"One", "Two"} << QStringList{};
}

void TestCaptureFailures::failureOfTheProgramEndsTheRunAndSaysWhy()
{
    QFETCH(QString, failingRow);
    QFETCH(QStringList, kept);
    QFETCH(QStringList, messages);
    useTemplate(QStringLiteral("ScriptedProbe.qtp"), QStringLiteral("/c1"));
    // The original addRow is kept so the wrapper can pass rows on to it and the scope guard can
    // put it back even if a check fails.
    const auto addRow = core_->capture().addRow;
    const auto restore = qScopeGuard([&] { core_->capture().addRow = addRow; });
    // Throws only for the named record; every other row passes through to the original.
    core_->capture().addRow = [addRow, failingRow](const QStringList &items) {
        if (items.value(0) == failingRow)
            throw std::runtime_error("the grid cannot take more rows");
        addRow(items);
    };
    capture();

    QCOMPARE(core_->capture().ending(), CaptureRun::Ending::CutShort);
    // Worked reason: sApplicationProblem, a colon and space, the exception text and a full stop.
    // The caption wraps this in sRunCutShort, and the status line shows it bare.
    const QString why = sApplicationProblem + QStringLiteral(": the grid cannot take more rows.");
    QCOMPARE(core_->capture().endingReason(), why);
    QCOMPARE(core_->state.caption(), CaptionPrefix + sRunCutShort.arg(why));
    QCOMPARE(core_->state.statusLine(), why);
    QCOMPARE(fixture_->notices.messages(), messages);
    QCOMPARE(captions(), kept);

    // The run is over: the next click starts a run, which takes its page.
    QVERIFY(!core_->state.runBadge());
    // Restored before the guard runs, so the second run adds rows normally.
    core_->capture().addRow = addRow;
    // The next run starts from the page the browser shows, so the browser is moved to /c3, the
    // one-record last page.
    core_->WB->Navigate(pages_.url(QStringLiteral("/c3")).toString());
    QVERIFY(WaitForBrowser(*core_->WB, READYSTATE_COMPLETE, QDeadlineTimer(10000)));
    capture();
    QCOMPARE(core_->capture().ending(), CaptureRun::Ending::Completed);
    QStringList now = captions(), expected = kept + QStringList{"Three"};
    now.sort(); // the grid keeps its rows in caption order
    expected.sort();
    QCOMPARE(now, expected);
}

void TestCaptureFailures::detailPagesThatDoNotLoadAreCounted()
{
    useTemplate(QStringLiteral("FaultyProbe.qtp"), QStringLiteral("/d1"));
    int picture = 0;
    // Turns on e-mail collection from each record's detail page, which fills the third column read
    // below.
    QVERIFY(core_->extras().acSetWantsEmailExecute(true, picture));
    capture();
    QVERIFY2(core_->capture().ending() == CaptureRun::Ending::Completed, qPrintable(core_->state.caption()));
    QCOMPARE(captions(), (QStringList{"Ann", "Bob", "Cid"}));
    QCOMPARE(core_->lv->value(0, 2), QStringLiteral("ann@example.org"));
    QCOMPARE(core_->lv->value(1, 2), QString()); // too slow, twice
    QCOMPARE(core_->lv->value(2, 2), QString()); // HTTP 404, twice
    // Counted once per page, however many tries that page had.
    QCOMPARE(core_->capture().detailPagesNotLoaded(), 2);
    // One page, and the template names no next page: the caption says so.
    QCOMPARE(core_->state.caption(),
             CaptionPrefix + sRunCompleted + " " + sOnePageOnly + " 2 detail pages did not load.");
}

void TestCaptureFailures::killedRendererIsLoadedAgain()
{
    useTemplate(QStringLiteral("ScriptedProbe.qtp"), QStringLiteral("/c1"));
    // Read first so the check at the end is relative to earlier crashes.
    const int crashesBefore = core_->WB->renderCrashes();
    QObject scope;
    bool killed = false;
    // pageTaken is emitted as each page is taken; the kill is tied to page 2 and done only once.
    connect(&core_->capture(), &CaptureRun::pageTaken, &scope, [&](int pageNumber, int, int, int) {
        if (pageNumber == 2 && !killed) {
            // Kills the renderer process from outside, ending it the way a crash would.
            killed = ::kill(pid_t(core_->WB->page()->renderProcessPid()), SIGKILL) == 0;
            // The run goes on only once the engine has noticed.
            QVERIFY(WaitUntil([&] { return !core_->WB->renderProcessAlive(); }, QDeadlineTimer(10000)));
        }
    });
    capture();
    QVERIFY(killed);
    QCOMPARE(core_->capture().ending(), CaptureRun::Ending::Completed);
    // All three records still arrive. The grid keeps them in caption order, hence Three before
    // Two.
    QCOMPARE(captions(), (QStringList{"One", "Three", "Two"}));
    QCOMPARE(core_->WB->renderCrashes(), crashesBefore + 1);
}

QTEST_MAIN(TestCaptureFailures)
#include "tst_capture_failures.moc"
