// Whole capture runs of the real engine: a template, pages served on this
// machine, the grid filling page after page.
#include "ProbeLog.h"

#include "app/FormState.h"
#include "browser/EventWait.h"
#include "browser/QuorBrowser.h"
#include "capture/CaptureRun.h"
#include "capture/ExtraDataCollection.h"
#include "grid/GridModel.h"
#include "installation/Globals.h"
#include "plugins/PluginText.h"
#include "texts/MessageTexts.h"

#include "CoreUnderTest.h"
#include "MakerSiteServer.h"
#include "TestEnvironment.h"
#include "TestHttpServer.h"

#include <QtTest>

#include <memory>

namespace {
// Records are lines of "¤"-separated fields inside the pre element, so "Alpha¤Paris¤1" is one row
// of three columns. next is markup placed after the records.
std::string page(const std::string &records, const std::string &next = {})
{
    return "<html><body><pre id='records'>" + records + "</pre>" + next + "</body></html>";
}
// A link the probe can follow to the next page.
std::string link(const std::string &to) { return "<a id='next' href='" + to + "'>next</a>"; }
}

// One core is shared by all tests. init resets its options and grid before each test, and cleanup
// releases the template after each.
class TestCaptureRun : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void runTakesEveryPageOnce();
    void repeatedPageEndsTheRun();
    void withoutAutomaticTurnOnePage();
    void nextPageByButton();
    void stopDuringTheDelayOfPage3();
    void noTemplateNoRun();
    void emailsFromDetailPages_data();
    void emailsFromDetailPages();

private:
    void useProbe(const QString &startPath);
    void capture();
    QStringList captions(int column = 0) const;

    TestHttpServer pages_;
    MakerSiteServer maker_;
    DemoSiteServer demo_;
    std::unique_ptr<CoreUnderTest> fixture_;
    VintraCore *core_ = nullptr;
};

void TestCaptureRun::initTestCase()
{
    TestEnvironment::quietEngineMessages();
    // These message texts are fixed so that the expected strings below match.
    sNoTemplate = QStringLiteral("No template currently selected!");
    sLinesInGrid = QStringLiteral("lines in grid");
    sNoValidTemplate = QStringLiteral("Not a valid QTPL file!");

    // /p2 repeats Beta from /p1, /r2 repeats /r1 whole, and /b1 turns the page by a script button
    // rather than a link.
    pages_.page("/p1", page("Alpha¤Paris¤1\nBeta¤Rome¤2\n", link("/p2")));
    pages_.page("/p2", page("Gamma¤Oslo¤3\nBeta¤Rome¤2", link("/p3")));
    pages_.page("/p3", page("Delta¤Kyiv¤4"));
    pages_.page("/r1", page("Same¤One¤1", link("/r2")));
    pages_.page("/r2", page("Same¤One¤1", link("/r3")));
    pages_.page("/r3", page("Never¤Reached¤0"));
    pages_.page("/b1", page("First¤Page¤1", "<button id='next' onclick=\"location.href='/b2'\">Next</button>"));
    pages_.page("/b2", page("Second¤Page¤2"));
    // This is a chain /s1 to /s6, each page linking to the next. /s6 links to /s7, which is not
    // served.
    for (int i = 1; i <= 6; ++i)
        pages_.page("/s" + std::to_string(i),
                    page("Row" + std::to_string(i) + "¤x¤" + std::to_string(i), link("/s" + std::to_string(i + 1))));
    pages_.start();
    maker_.start();
    demo_.start();

    // The maker's site by a name of its own, so that pages on 127.0.0.1 are
    // not taken for it.
    fixture_ = std::make_unique<CoreUnderTest>(
        QStringLiteral("capture"), QStringLiteral("http://maker.localhost:%1/").arg(QUrl(maker_.base()).port()));
    // The raw pointer is owned by fixture_, which lives for the whole test case.
    core_ = fixture_->core.get();
    core_->WB->view()->resize(1000, 700);
    core_->capture().setCaptionScrolling(false);
    core_->options.delaySeconds = 0;
}

// Per-test reset of the shared core: page turning on, no delay, an empty grid and no messages or
// probe events left from before.
void TestCaptureRun::init()
{
    ProbeLog::clear();
    fixture_->notices.clearMessages();
    core_->options.autoTurn = true;
    core_->options.delaySeconds = 0;
    core_->acClearGridExecute();
}

// Releasing the template makes each test load its own, and leaves noTemplateNoRun truly without
// one.
void TestCaptureRun::cleanup() { core_->templates().releaseTemplate(); }

// The environment variables must be set before loadtemplate so the probe template can read them:
// the start URL, three columns and their headers. The log is cleared after the start page loads,
// so only the run's own calls are counted.
void TestCaptureRun::useProbe(const QString &startPath)
{
    qputenv("PROBE_START", pages_.url(startPath).toString().toUtf8());
    qputenv("PROBE_COLUMNS", "3");
    qputenv("PROBE_HEADERS", "Name|City|Number");
    qputenv("PROBE_WANTS_BROWSER", "0");
    core_->loadtemplate(ProbeLog::fixture(QStringLiteral("ScriptedProbe.qtp")));
    QVERIFY(core_->templates().active());
    QVERIFY(WaitForBrowser(*core_->WB, READYSTATE_COMPLETE, QDeadlineTimer(10000)));
    ProbeLog::clear();
}

void TestCaptureRun::capture()
{
    QVERIFY(CaptureToTheEnd(*core_));
}

// Returns the given column's values in the grid's order.
QStringList TestCaptureRun::captions(int column) const
{
    QStringList out;
    for (int r = 0; r < core_->lv->rowCount(); ++r)
        out << core_->lv->value(r, column);
    return out;
}

// Trace: /p1 gives Alpha and Beta, /p2 gives Gamma and a Beta already present, and /p3 gives
// Delta, so 4 rows. Three pages mean three ExtractData and three GetNextPage calls, and the last
// one finds no next page.
void TestCaptureRun::runTakesEveryPageOnce()
{
    useProbe(QStringLiteral("/p1"));
    const int soundsBefore = fixture_->notices.soundCount();
    QList<int> pagesReported;
    QObject scope; // the connections below end with this test
    // Page numbers reported by the run, checked against 1, 2, 3 at the end.
    connect(&core_->capture(), &CaptureRun::pageTaken, &scope,
            [&](int pageNumber, int, int, int) { pagesReported << pageNumber; });
    capture();
    QCOMPARE(captions(), (QStringList{"Alpha", "Beta", "Delta", "Gamma"})); // sorted by caption
    QCOMPARE(core_->lv->rowCount(), 4); // Beta, seen again on page 2, is not added twice
    QCOMPARE(core_->state.statusPanel(2), QStringLiteral("4 lines in grid"));
    QCOMPARE(core_->state.caption(), CaptionPrefix + " Your extraction has been completed.");
    QCOMPARE(core_->state.statusLine(), QStringLiteral("No next page accessible..."));
    QVERIFY(!core_->state.runBadge());
    QVERIFY(!core_->state.waitAnimation());
    QCOMPARE(core_->capture().pageCounter(), 1);
    QCOMPARE(ProbeLog::events().count("ExtractData"), 3);
    QCOMPARE(ProbeLog::events().count("GetNextPage"), 3);
    QCOMPARE(pagesReported, (QList<int>{1, 2, 3}));
    QVERIFY(fixture_->notices.soundCount() > soundsBefore);
    QVERIFY(core_->state.thumbnail().isNull()); // the logo is back after the run
    QCOMPARE(core_->WB->LocationURL(), pages_.url("/p3").toString());
}

// /r2 repeats /r1, so the run stops before /r3 with Ending::NotTurned and one alert. Only two
// pages were extracted.
void TestCaptureRun::repeatedPageEndsTheRun()
{
    useProbe(QStringLiteral("/r1"));
    const int alerts = fixture_->notices.alertCount();
    QStringList seen;
    QObject scope;
    connect(&core_->state, &FormState::captionChanged, &scope, [&](const QString &c) { seen << c; });
    capture();
    QCOMPARE(captions(), QStringList{"Same"});
    QCOMPARE(fixture_->notices.alertCount(), alerts + 1);
    QCOMPARE(core_->state.indicator(), QStringLiteral("QUOR SMILES... B-}"));
    QVERIFY(seen.contains(CaptionPrefix
                          + " Next page not accessible. Please check your internet connection and retry later..."));
    // The page's warning stays: the run did not complete.
    QCOMPARE(core_->state.caption(),
             CaptionPrefix + " Next page not accessible. Please check your internet connection and retry later...");
    QCOMPARE(core_->capture().ending(), CaptureRun::Ending::NotTurned);
    QCOMPARE(ProbeLog::events().count("ExtractData"), 2);
}

// With page turning off, GetNextPage is still called once, but the browser stays on /p1 and only
// its two rows are taken.
void TestCaptureRun::withoutAutomaticTurnOnePage()
{
    useProbe(QStringLiteral("/p1"));
    core_->options.autoTurn = false;
    capture();
    QCOMPARE(captions(), (QStringList{"Alpha", "Beta"}));
    QCOMPARE(ProbeLog::events().count("GetNextPage"), 1);
    QCOMPARE(core_->WB->LocationURL(), pages_.url("/p1").toString());
    QCOMPARE(core_->state.caption(), CaptionPrefix + " Your extraction has been completed.");
}

// The button's script changes location.href, and the run must wait for that navigation.
void TestCaptureRun::nextPageByButton()
{
    useProbe(QStringLiteral("/b1"));
    core_->options.delaySeconds = 1; // time for the clicked page to start loading
    QStringList lines;
    QObject scope;
    connect(&core_->state, &FormState::statusLineChanged, &scope, [&](const QString &l) { lines << l; });
    capture();
    QVERIFY(lines.contains(QStringLiteral("Trying to reach the Next Page...")));
    QCOMPARE(captions(), (QStringList{"First", "Second"}));
}

// With a 2-second delay, the stop is clicked 300 ms after the status line names /s4. That falls
// within the delay before page 4 is read, so only Row1 to Row3 are captured.
void TestCaptureRun::stopDuringTheDelayOfPage3()
{
    useProbe(QStringLiteral("/s1"));
    core_->options.delaySeconds = 2;
    bool stopped = false;
    QObject scope;
    connect(&core_->state, &FormState::statusLineChanged, &scope, [&](const QString &line) {
        if (!stopped && line.endsWith(QLatin1String("/s4"))) {
            stopped = true;
            QTimer::singleShot(300, this, [this] { core_->capture().itiCaptureItemClick(); });
        }
    });
    capture();
    QVERIFY(stopped);
    QCOMPARE(captions(), (QStringList{"Row1", "Row2", "Row3"}));
    QCOMPARE(ProbeLog::events().count("ExtractData"), 3); // page 4's pass ended before reading it
    QVERIFY(ProbeLog::events().contains("SetStop(1)"));
    QCOMPARE(core_->state.caption(), CaptionPrefix + sRunStopped);
    QCOMPARE(core_->capture().ending(), CaptureRun::Ending::Stopped);
    QCOMPARE(core_->state.statusLine(), QStringLiteral("No next page accessible..."));
    QVERIFY(!core_->state.runBadge());
}

// No template is loaded after cleanup, so the run is refused with one message. The indicator is
// checked only as read back, and no badge is set and no rows are added.
void TestCaptureRun::noTemplateNoRun()
{
    core_->state.setIndicator(QStringLiteral("untouched"));
    capture();
    QCOMPARE(fixture_->notices.messages(), QStringList{"No template currently selected!"});
    QCOMPARE(core_->state.indicator(), QStringLiteral("UNTOUCHED"));
    QVERIFY(!core_->state.runBadge());
    QCOMPARE(core_->lv->rowCount(), 0);
}

void TestCaptureRun::emailsFromDetailPages_data()
{
    QTest::addColumn<bool>("wantsEmail");
    QTest::newRow("switch on") << true;
    QTest::newRow("switch off") << false;
}

// The switch returns the requested state and moves picture from 23 to 24 only when it is turned
// on. With page turning off only the first page's 12 rows are read. The test asks for at least 8
// e-mails rather than an exact count.
void TestCaptureRun::emailsFromDetailPages()
{
    QFETCH(bool, wantsEmail);
    core_->loadtemplate(QStringLiteral(VINTRA_BIN_DIR "/templates/DemoDirectory.qtp"));
    QVERIFY(core_->templates().active());
    QVERIFY(WaitForBrowser(*core_->WB, READYSTATE_COMPLETE, QDeadlineTimer(10000)));
    core_->WB->Navigate(demo_.url(QStringLiteral("results-1.html")).toString());
    QVERIFY(WaitForBrowser(*core_->WB, READYSTATE_COMPLETE, QDeadlineTimer(10000)));
    int picture = 23;
    QCOMPARE(core_->extras().acSetWantsEmailExecute(wantsEmail, picture), wantsEmail);
    QCOMPARE(picture, wantsEmail ? 24 : 23);
    core_->options.autoTurn = false;
    capture();
    const int emailColumn = 4;
    QCOMPARE(core_->lv->columnCaption(emailColumn), QStringLiteral("E-mail"));
    QCOMPARE(core_->lv->rowCount(), 12);
    int withEmail = 0;
    for (const QString &value : captions(emailColumn))
        withEmail += value.contains(QLatin1Char('@'));
    if (wantsEmail)
        QVERIFY2(withEmail >= 8, qPrintable(QString::number(withEmail)));
    else
        QCOMPARE(withEmail, 0);
}

QTEST_MAIN(TestCaptureRun)
#include "tst_capture_run.moc"
