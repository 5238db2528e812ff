// The headless front end's exit code for each way a run ends, read from the
// run's outcome alone: no window, no browser.
#include "app/HeadlessCapture.h"

#include <QtTest>

// Registers RunEnding with Qt's meta-type system, so it can be a column of the data table and be
// read back by QFETCH.
Q_DECLARE_METATYPE(RunEnding)

class TestHeadlessExitCodes : public QObject {
    Q_OBJECT
private slots:
    void exitCodeFollowsHowTheRunEnded_data();
    void exitCodeFollowsHowTheRunEnded();
};

// Only CutShort and None give 5; every other ending gives 0, whatever the reason text or the count
// of detail pages not loaded.
void TestHeadlessExitCodes::exitCodeFollowsHowTheRunEnded_data()
{
    QTest::addColumn<RunEnding>("ending");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("rowsAdded");
    QTest::addColumn<int>("detailPagesNotLoaded");
    QTest::addColumn<int>("exitCode");

    QTest::newRow("a run whose template reported no further page exits with 0")
        << RunEnding::Completed << QString() << 4 << 40 << 0 << 0;
    QTest::newRow("a completed run with detail pages not read still exits with 0")
        << RunEnding::Completed << QString() << 2 << 20 << 3 << 0;
    QTest::newRow("a run the user stopped exits with 0: its rows are written")
        << RunEnding::Stopped << QString() << 1 << 10 << 0 << 0;
    QTest::newRow("a run whose next page showed the same records again exits with 0")
        << RunEnding::NotTurned << QString() << 3 << 30 << 0 << 0;
    QTest::newRow("a run whose pages came back round exits with 0")
        << RunEnding::NotTurned << QStringLiteral("page 4 showed the records of page 2") << 4 << 30 << 0 << 0;
    QTest::newRow("a run that read no record exits with 0 until the empty grid is written")
        << RunEnding::NoRecords << QString() << 1 << 0 << 0 << 0;
    QTest::newRow("a run cut short by a page that did not load exits with 5")
        << RunEnding::CutShort << QStringLiteral("page 3 did not load") << 2 << 20 << 0 << 5;
    QTest::newRow("a run cut short before its first page exits with 5")
        << RunEnding::CutShort << QStringLiteral("the template went away") << 0 << 0 << 0 << 5;
    // A run that sets no ending is treated as one cut short, so it is never reported as a success.
    QTest::newRow("a run that ended without saying how exits with 5, as one cut short")
        << RunEnding::None << QString() << 1 << 10 << 0 << 5;
}

void TestHeadlessExitCodes::exitCodeFollowsHowTheRunEnded()
{
    QFETCH(RunEnding, ending);
    QFETCH(QString, reason);
    QFETCH(int, pages);
    QFETCH(int, rowsAdded);
    QFETCH(int, detailPagesNotLoaded);
    QFETCH(int, exitCode);
    RunOutcome outcome;
    outcome.ending = ending;
    outcome.reason = reason;
    outcome.pages = pages;
    // Lines read, rows added and rows in the grid all get the same count, so the counts cannot
    // separate the endings: NoRecords with 0 rows gives 0, and CutShort with 20 rows gives 5.
    outcome.linesRead = rowsAdded;
    outcome.rowsAdded = rowsAdded;
    outcome.rowsInGrid = rowsAdded;
    outcome.detailPagesNotLoaded = detailPagesNotLoaded;
    QCOMPARE(ExitCodeOf(outcome), exitCode);
}

// No QApplication is made: ExitCodeOf works from the outcome alone.
QTEST_APPLESS_MAIN(TestHeadlessExitCodes)
#include "tst_headless_exit_codes.moc"
