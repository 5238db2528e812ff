// The grid as the user last saw it comes back from the journal at the next
// start: the rows a capture took, a sort, deletions and their undo, the
// template; a save leaves nothing to restore.
#include "CoreUnderTest.h"
#include "MakerSiteServer.h"

#include "app/JournalKeeper.h"
#include "capture/CaptureRun.h"
#include "capture/ExtraDataCollection.h"
#include "grid/GridModel.h"
#include "journal/CaptureJournal.h"
#include "plugins/PluginText.h"
#include "texts/MessageTexts.h"

#include <QtTest>

// Every test starts its own cores through startCore, each over a journal file of its own in
// folder_, so no test sees another's journal. The two servers and the folder live for the whole
// test case.
class TestCaptureJournal : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void theGridComesBackAsLastSeen();
    void twoCapturesAtOnceInOneProcessTakeWhatEachTakesAlone();
    void removalsAreUndoneInTheirPlaces_data();
    void removalsAreUndoneInTheirPlaces();
    void aSavedGridIsNotOfferedAgain();
    void aJournalInUseIsLeftAlone();
    void aResumedCaptureKeepsTheRunsOptions();
    void aCoreStartedAnewRunsAsANewOneInTheSameBrowsers();

private:
    std::unique_ptr<CoreUnderTest> startCore(const QString &journal);
    void captureDemoSite(VintraCore &core);
    static QStringList rowsOf(const GridModel &grid);

    // Serves the maker's site that each core is pointed at. templateDateQueries counts that site's
    // questions about a template.
    MakerSiteServer maker_;
    // Serves the demo directory whose pages the captures read.
    DemoSiteServer demo_;
    QString folder_;
};

namespace {
// The template is kept as a path string because the journal hands it back, and the comparison with
// unsavedGrid()->templatePath at the first test is on that exact string.
const QString DemoTemplate = QStringLiteral(VINTRA_SOURCE_DIR "/templates/DemoDirectory.qtpj");
}

void TestCaptureJournal::initTestCase()
{
    TestEnvironment::quietEngineMessages();
    maker_.start();
    demo_.start();
    folder_ = TestEnvironment::freshFolder(QStringLiteral("capture-journal"));
}

void TestCaptureJournal::cleanup() {}

// Each call makes a fresh core over the given journal path. Caption scrolling is off and the delay
// between pages is zero, so the runs do not wait.
std::unique_ptr<CoreUnderTest> TestCaptureJournal::startCore(const QString &journal)
{
    // Static, so every core in the test case gets a distinct name: the first call makes
    // "capture-journal-core-1", the second "-2", and so on.
    static int started = 0;
    // The maker's site is reached by host name with maker_'s port. The empty QByteArray is passed
    // through as it stands.
    auto fixture = std::make_unique<CoreUnderTest>(
        QStringLiteral("capture-journal-core-%1").arg(++started),
        QStringLiteral("http://maker.localhost:%1/").arg(QUrl(maker_.base()).port()), QByteArray(), journal);
    (*fixture)->capture().setCaptionScrolling(false);
    (*fixture)->options.delaySeconds = 0;
    return fixture;
}

void TestCaptureJournal::captureDemoSite(VintraCore &core)
{
    // Loads the template, opens the demo's first results page and runs to the end. The 42 rows
    // expected are the demo site's rows over all of its pages.
    core.loadtemplate(DemoTemplate);
    QVERIFY(core.templates().active());
    core.WB->Navigate(demo_.url(QStringLiteral("results-1.html")).toString());
    QVERIFY(WaitForBrowser(*core.WB, READYSTATE_COMPLETE, QDeadlineTimer(30000)));
    QVERIFY(CaptureToTheEnd(core));
    QCOMPARE(core.lv->rowCount(), 42);
}

// Rows come back in the grid's current order, so a comparison of two results checks the order as
// well as the content.
QStringList TestCaptureJournal::rowsOf(const GridModel &grid)
{
    QStringList rows;
    for (int r = 0; r < grid.rowCount(); ++r)
        rows << grid.FlatRowText(r);
    return rows;
}

// The first core lives only inside the braces, so it is destroyed before the second core opens the
// same journal. A journal still held by a core is not opened by another (see
// aJournalInUseIsLeftAlone).
void TestCaptureJournal::theGridComesBackAsLastSeen()
{
    const QString journal = folder_ + QStringLiteral("/last-seen.sqlite");
    QStringList lastSeen;
    QStringList captions;
    {
        auto fixture = startCore(journal);
        VintraCore &core = **fixture;
        core.journal().startFresh();
        captureDemoSite(core);
        core.lv->sortByColumn(1, Qt::DescendingOrder); // a header click
        // These are positions in the sorted order. Removing three of 42 rows leaves 39.
        core.acDeleteExecute({0, 5, 41});
        QCOMPARE(core.lv->rowCount(), 39);
        lastSeen = rowsOf(*core.lv);
        for (int c = 0; c < core.lv->columnCount(); ++c)
            captions << core.lv->columnCaption(c);
        QVERIFY(!core.canResume()); // the run reached the last page
    }

    auto fixture = startCore(journal);
    VintraCore &core = **fixture;
    // This is read before restore(), so rowCount already reflects the deletions and pageCount is
    // the number of pages the run read.
    const std::optional<UnsavedGrid> unsaved = core.journal().unsavedGrid();
    QVERIFY(unsaved);
    QCOMPARE(unsaved->rowCount, 39);
    QCOMPARE(unsaved->pageCount, 4);
    QCOMPARE(unsaved->templatePath, DemoTemplate);
    QVERIFY(core.journal().restore());
    // This is an ordered comparison, so both the descending sort and the three deletions must
    // survive the restart.
    QCOMPARE(rowsOf(*core.lv), lastSeen);
    QStringList restoredCaptions;
    for (int c = 0; c < core.lv->columnCount(); ++c)
        restoredCaptions << core.lv->columnCaption(c);
    QCOMPARE(restoredCaptions, captions);
}

// Worked counts: clear leaves 0 rows. Deleting three of 42 leaves 39. For deduplicate the test
// adds a copy of row 3, making 43, and deduplication takes the copy out again, leaving 42.
void TestCaptureJournal::removalsAreUndoneInTheirPlaces_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("rowsLeft");
    QTest::newRow("emptying the grid") << QStringLiteral("clear") << 0;
    QTest::newRow("deleting the selected rows") << QStringLiteral("delete") << 39;
    QTest::newRow("deleting duplicates by the key columns") << QStringLiteral("deduplicate") << 42;
}

void TestCaptureJournal::removalsAreUndoneInTheirPlaces()
{
    QFETCH(QString, command);
    QFETCH(int, rowsLeft);
    const QString journal = folder_ + QStringLiteral("/undo-%1.sqlite").arg(command);
    auto fixture = startCore(journal);
    VintraCore &core = **fixture;
    core.journal().startFresh();
    // Undo with nothing removed yet fails and says so on the status line, before any capture.
    QVERIFY(!core.acUndoExecute()); // nothing removed yet
    QCOMPARE(core.state.statusLine(), sNothingToUndo);
    captureDemoSite(core);
    if (command == QLatin1String("deduplicate")) {
        // The same name and phone in another city: a duplicate by the
        // template's key columns.
        QStringList copy;
        for (int c = 0; c < core.lv->columnCount(); ++c)
            copy << core.lv->value(3, c);
        copy[1] = QStringLiteral("Elsewhere");
        core.journal().addRow(copy);
    }
    // The snapshot is taken after the copy is added, so undo must bring back all 43 rows in the
    // deduplicate case, each in its former place.
    const QStringList before = rowsOf(*core.lv);
    if (command == QLatin1String("clear"))
        core.acClearGridExecute();
    else if (command == QLatin1String("delete"))
        core.acDeleteExecute({1, 2, 40});
    else
        core.adDeduplicateExecute(); // the demo site lists one firm on two pages
    QCOMPARE(core.lv->rowCount(), rowsLeft);
    QVERIFY(core.acUndoExecute());
    QCOMPARE(rowsOf(*core.lv), before);
    // The message carries the grid's size after undo, not the number of rows removed: 42 after
    // clear or delete, 43 after deduplicate.
    QCOMPARE(core.state.statusLine(), sUndone.arg(before.size()));
}

// After saved() is given an output path, a new core over the same journal finds no unsaved grid to
// offer.
void TestCaptureJournal::aSavedGridIsNotOfferedAgain()
{
    const QString journal = folder_ + QStringLiteral("/saved.sqlite");
    {
        auto fixture = startCore(journal);
        VintraCore &core = **fixture;
        core.journal().startFresh();
        captureDemoSite(core);
        core.journal().saved(folder_ + QStringLiteral("/saved.csv"));
    }
    auto fixture = startCore(journal);
    QVERIFY(!(*fixture)->journal().unsavedGrid());
}

// The first core keeps the journal open for the whole test, so the second core over the same path
// must fall back to running without one.
void TestCaptureJournal::aJournalInUseIsLeftAlone()
{
    const QString journal = folder_ + QStringLiteral("/in-use.sqlite");
    auto first = startCore(journal);
    QVERIFY((*first)->journal().active());
    auto second = startCore(journal);
    QVERIFY(!(*second)->journal().active());
    // The notice names the path with the platform's native separators.
    QCOMPARE(second->notices.messages().value(0), sJournalInUse.arg(QDir::toNativeSeparators(journal)));
    // Without a journal the grid commands still work.
    (*second)->journal().addRow({QStringLiteral("Only"), QStringLiteral("row")});
    // Rows still reach the grid through the inactive journal's addRow, and clearing still empties
    // it.
    QCOMPARE((*second)->lv->rowCount(), 1);
    (*second)->acClearGridExecute();
    QCOMPARE((*second)->lv->rowCount(), 0);
}

// A capture with e-mails, ended after its first page as by a kill, and the
// window started again: "Resume last capture" goes on with the e-mails on,
// as a run that had them on from the start.
void TestCaptureJournal::aResumedCaptureKeepsTheRunsOptions()
{
    // This is a reference run in a journal of its own, with e-mails on from the start. Its rows
    // are what the resumed run must end with.
    QStringList whole;
    {
        auto fixture = startCore(folder_ + QStringLiteral("/whole.sqlite"));
        VintraCore &core = **fixture;
        core.journal().startFresh();
        core.loadtemplate(DemoTemplate);
        int picture = 0;
        // picture is an out parameter of the switch; its starting value is not checked here.
        QVERIFY(core.extras().acSetWantsEmailExecute(true, picture));
        captureDemoSite(core);
        whole = rowsOf(*core.lv);
        QCOMPARE(whole.filter(QStringLiteral("@")).size(), 36); // the demo records that have an e-mail
    }

    const QString journal = folder_ + QStringLiteral("/resumed.sqlite");
    {
        auto fixture = startCore(journal);
        VintraCore &core = **fixture;
        core.journal().startFresh();
        core.loadtemplate(DemoTemplate);
        QVERIFY(core.templates().active());
        int picture = 0;
        QVERIFY(core.extras().acSetWantsEmailExecute(true, picture));
        core.WB->Navigate(demo_.url(QStringLiteral("results-1.html")).toString());
        QVERIFY(WaitForBrowser(*core.WB, READYSTATE_COMPLETE, QDeadlineTimer(30000)));
        // The lambda's connection is dropped when scope goes out of the braces, so the later
        // resumed run is not stopped after its page 1.
        QObject scope;
        connect(&core.capture(), &CaptureRun::pageTaken, &scope, [&core](int page, int, int, int) {
            if (page == 1)
                core.capture().itiCaptureItemClick(); // stop at the next page
        });
        QVERIFY(CaptureToTheEnd(core));
        // Stopping after page 1 leaves fewer rows than the whole run and a capture that can still
        // be resumed.
        QVERIFY(core.lv->rowCount() < whole.size());
        QVERIFY(core.canResume());
    }

    auto fixture = startCore(journal);
    VintraCore &core = **fixture;
    QVERIFY(core.journal().restore());
    // Restoring the grid alone does not switch e-mails back on. Only resumeLastCapture brings back
    // the run's options, and it signals that once.
    QVERIFY(!core.extras().wantsEmail());
    QSignalSpy resumed(&core, &VintraCore::runSettingsResumed);
    QVERIFY(core.resumeLastCapture(DemoTemplate));
    QVERIFY(WaitForRunEnd(core));
    QCOMPARE(resumed.count(), 1);
    QVERIFY(core.extras().wantsEmail());
    QStringList rows = rowsOf(*core.lv);
    // Both lists are sorted, so only the sets of rows are compared, whatever order the resumed
    // pages added them in.
    rows.sort();
    whole.sort();
    QCOMPARE(rows, whole);
}

// The slots are declared in the class, so the test functions defined after this macro are still
// run.
QTEST_MAIN(TestCaptureJournal)
void TestCaptureJournal::twoCapturesAtOnceInOneProcessTakeWhatEachTakesAlone()
{
    // A single core's full run gives the rows each of the two concurrent runs must match.
    QStringList alone;
    {
        auto fixture = startCore(folder_ + QStringLiteral("/alone.sqlite"));
        VintraCore &core = **fixture;
        core.journal().startFresh();
        captureDemoSite(core);
        alone = rowsOf(*core.lv);
    }
    auto first = startCore(folder_ + QStringLiteral("/at-once-1.sqlite"));
    auto second = startCore(folder_ + QStringLiteral("/at-once-2.sqlite"));
    VintraCore &a = **first;
    VintraCore &b = **second;
    // Both cores load the template and reach the first page before either run starts, so the two
    // starts below follow each other at once.
    for (VintraCore *core : {&a, &b}) {
        core->journal().startFresh();
        core->loadtemplate(DemoTemplate);
        QVERIFY(core->templates().active());
        core->WB->Navigate(demo_.url(QStringLiteral("results-1.html")).toString());
        QVERIFY(WaitForBrowser(*core->WB, READYSTATE_COMPLETE, QDeadlineTimer(30000)));
    }
    QSignalSpy aEnded(&a.capture(), &CaptureRun::finished);
    QSignalSpy bEnded(&b.capture(), &CaptureRun::finished);
    // The capture item starts a run when none is running. Checking isRunning on both right after
    // shows the runs overlap.
    a.capture().itiCaptureItemClick();
    b.capture().itiCaptureItemClick();
    QVERIFY(a.capture().isRunning());
    QVERIFY(b.capture().isRunning()); // both under way together
    // This waits up to 300 seconds for exactly one finished signal from each run.
    QTRY_VERIFY_WITH_TIMEOUT(aEnded.size() == 1 && bEnded.size() == 1, 300000);
    QCOMPARE(rowsOf(*a.lv), alone);
    QCOMPARE(rowsOf(*b.lv), alone);

    // A run after another in the same core takes what a fresh one takes.
    a.acClearGridExecute();
    // The grid was emptied first, so rows left from the first run cannot be passed over as already
    // taken.
    a.WB->Navigate(demo_.url(QStringLiteral("results-1.html")).toString());
    QVERIFY(WaitForBrowser(*a.WB, READYSTATE_COMPLETE, QDeadlineTimer(30000)));
    QVERIFY(CaptureToTheEnd(a));
    QCOMPARE(rowsOf(*a.lv), alone);
}


// One core captures, is started anew over a second journal, and captures again. The second run
// must match the first in rows and pages without asking the maker's site again.
void TestCaptureJournal::aCoreStartedAnewRunsAsANewOneInTheSameBrowsers()
{
    const QString first = folder_ + QStringLiteral("/anew-1.sqlite");
    const QString second = folder_ + QStringLiteral("/anew-2.sqlite");
    auto fixture = startCore(first);
    VintraCore &core = **fixture;
    core.journal().startFresh();
    // This is a baseline count, since earlier tests in the case may already have asked about this
    // template.
    const int asked = maker_.templateDateQueries(QStringLiteral("DemoDirectory.qtpj"));
    captureDemoSite(core);
    const QStringList alone = rowsOf(*core.lv);
    const int pages = core.capture().outcome().pages;
    QCOMPARE(maker_.templateDateQueries(QStringLiteral("DemoDirectory.qtpj")), asked + 1);
    TQuorBrowser *const browser = core.WB;

    core.startAnew(second);
    // Starting anew keeps the same browser object but drops the template and the grid and resets
    // options to a default CaptureOptions.
    QCOMPARE(core.WB, browser);
    QVERIFY(!core.templates().active());
    QCOMPARE(core.lv->rowCount(), 0);
    QCOMPARE(core.options.delaySeconds, CaptureOptions().delaySeconds);
    QCOMPARE(core.journal().path(), QFileInfo(second).absoluteFilePath());
    // Because the options were reset, the test settings from startCore have to be applied again.
    core.options.delaySeconds = 0;
    core.capture().setCaptionScrolling(false);
    core.capture().setThumbnails(false);
    core.journal().startFresh();
    // The rows the run before took are not in the new grid to pass over.
    captureDemoSite(core);
    QCOMPARE(rowsOf(*core.lv), alone);
    QCOMPARE(core.capture().outcome().pages, pages);
    // The maker's site was asked about the template with the first run only.
    QCOMPARE(maker_.templateDateQueries(QStringLiteral("DemoDirectory.qtpj")), asked + 1);

    // Each journal holds its own run, its pages numbered from 1.
    core.startAnew(QString());
    // The core was started anew with an empty path just before this, and each journal is then
    // opened on its own. Both must hold the full row count, and each must hold the same last page
    // number, so the second run did not continue the first's page count.
    for (const QString &path : {first, second}) {
        CaptureJournal journal(path);
        QCOMPARE(journal.unsavedGrid()->rowCount, alone.size());
        QCOMPARE(journal.resumeInfo()->lastPageNumber, pages);
    }
}

#include "tst_capture_journal.moc"
