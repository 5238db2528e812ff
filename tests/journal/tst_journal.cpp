// The capture journal against real SQLite files in temporary folders: what
// it keeps comes back as the user last saw it, after the process that kept
// it is gone.

#include "JournalFixtures.h"

#include "journal/CaptureJournal.h"
#include "journal/JournalError.h"

#include <QFile>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <numeric>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace JournalFixtures;

// Each test function and data row gets a fresh temporary folder from init(), so every test begins
// with no journal file.
class TestJournal : public QObject {
    Q_OBJECT
private slots:
    void init();
    void restoreRebuildsTheGridAsLastSeen_data();
    void restoreRebuildsTheGridAsLastSeen();
    void largeGridComesBackInItsOrder();
    void columnsAndTemplateComeBack();
    void unsavedUntilSavedAgain();
    void undoGivesBackTheGridBeforeTheStep_data();
    void undoGivesBackTheGridBeforeTheStep();
    void resumeInfoNamesTheNextPage();
    void killedWriterKeepsEveryCommittedPage();
    void removedRowsBeyondUndoAreNotKept();
    void unreadableFileIsMovedAside_data();
    void unreadableFileIsMovedAside();
    void newerLayoutIsLeftAlone();
    void damagedPageIsReportedOnRestore();
    void readOnlyFolderIsReported();
    void fullDiskIsReportedAndCommittedPagesStay();

private:
    // Only unreadableFileIsMovedAside creates these folders first; every other test opens a
    // journal at this path while its folders are missing.
    QString journalPath() const { return dir_->filePath(QStringLiteral("data/Vintra/journal.sqlite")); }
    std::unique_ptr<QTemporaryDir> dir_;
};

void TestJournal::init() { dir_ = std::make_unique<QTemporaryDir>(); }

void TestJournal::restoreRebuildsTheGridAsLastSeen_data()
{
    QTest::addColumn<QStringList>("steps");
    // Captions repeat, so that the order among equal captions shows.
    const QString p1 = QStringLiteral("page b¤Rome¤3 a¤Oslo¤2 b¤Bern¤1");
    const QString p2 = QStringLiteral("page a¤Kiev¤9 c¤Oslo¤5 b¤Rome¤7");
    const QString p3 = QStringLiteral("page a¤Bern¤4 d¤Lima¤8");

    // Rows p1 and p2 repeat captions a and b, so the order among equal captions shows in the
    // result.
    QTest::newRow("pages come back in caption order, equal captions as they came") << QStringList{p1, p2};
    QTest::newRow("a column sort comes back, and the next page sorts by caption as before")
        << QStringList{p1, p2, "sort 1 asc", p3};
    QTest::newRow("a column sort is the last step") << QStringList{p1, p2, "sort 2 desc"};
    QTest::newRow("two sorts in a row: ties of the second keep the order of the first")
        << QStringList{p1, p2, "sort 1 desc", "sort 2 asc"};
    QTest::newRow("captions sorted descending") << QStringList{p1, p2, "sort 0 desc"};
    QTest::newRow("back to caption order by a header click keeps the ties of the sort before")
        << QStringList{p1, p2, "sort 2 asc", "sort 0 asc", p3};
    QTest::newRow("deletes and a de-duplication between sorts")
        << QStringList{p1, p2, "sort 1 asc", "delete a¤Kiev¤9", p3, "dedupe 1", "sort 2 desc", "delete d¤Lima¤8"};
    QTest::newRow("a clear, then new pages") << QStringList{p1, "sort 1 asc", "clear", p2, p3};
    QTest::newRow("an undone delete after a sort and a page")
        << QStringList{p1, p2, "delete b¤Rome¤3", "sort 1 asc", p3, "undo"};
    QTest::newRow("an undone clear with pages after it") << QStringList{p1, p2, "clear", p3, "undo"};
    // The script drops the two latest removals, the de-duplication and then the delete, so the
    // grid ends with all rows of p1 and p2.
    QTest::newRow("undo twice") << QStringList{p1, "delete a¤Oslo¤2", p2, "dedupe 0|1", "undo", "undo"};
    QStringList manyRemovals{p1, p2, p3};
    const QStringList rows{"b¤Rome¤3", "a¤Oslo¤2", "b¤Bern¤1", "a¤Kiev¤9", "c¤Oslo¤5", "b¤Rome¤7", "a¤Bern¤4"};
    for (int i = 0; i < 12; ++i) {
        manyRemovals << QStringLiteral("page x%1¤Lima¤%1").arg(i);
        manyRemovals << QStringLiteral("delete x%1¤Lima¤%1").arg(i);
    }
    // Twelve page-and-delete pairs plus these two deletes make fourteen removals, more than undo
    // keeps. The final undo brings back only rows[3], and every earlier removed row must stay
    // away.
    manyRemovals << "delete " + rows[0] << "delete " + rows[3] << "undo";
    QTest::newRow("more removals than undo keeps, rows removed for good stay away") << manyRemovals;
    QTest::newRow("more sorts than undo keeps them for")
        << QStringList{p1, "delete b¤Bern¤1", "sort 1 asc", p2, "sort 2 desc", p3, "sort 1 desc", "sort 0 desc", "sort 2 asc"};
}

// Three comparisons are made. The grid driven through the journal must match the plain replay. The
// reopened journal must match the live grid. A third session must match after the restored grid
// gains a row and a page.
void TestJournal::restoreRebuildsTheGridAsLastSeen()
{
    QFETCH(QStringList, steps);
    GridModel live(kLocale);
    QStringList liveRows;
    bool liveByCaption = true;
    {
        CaptureJournal journal(journalPath());
        journal.startFresh(live);
        shape(live);
        journal.recordColumns();
        Script script(journal, live);
        script.run(steps);
        GridModel expected(kLocale);
        script.expected(expected);
        QCOMPARE(flatRows(live), flatRows(expected));
        liveRows = flatRows(live);
        // Whether the grid is still in caption order must come back too, because it decides where
        // the next rows land.
        liveByCaption = live.isSortedByCaption();
    }

    CaptureJournal reopened(journalPath());
    GridModel restored(kLocale);
    reopened.restore(restored);
    QCOMPARE(flatRows(restored), liveRows);
    QCOMPARE(restored.isSortedByCaption(), liveByCaption);
    // The next row lands where it would have in the grid the user had.
    const QStringList next{QStringLiteral("b"), QStringLiteral("Oslo"), QStringLiteral("6")};
    live.addRow(next);
    // The reopened journal's addRow lands in restored, the grid restore bound it to, which is why
    // restored is compared with live next.
    reopened.addRow(next);
    QCOMPARE(flatRows(restored), flatRows(live));
    reopened.commitPage(99, QStringLiteral("http://127.0.0.1/p99"), QString());
    // Waits until page 99 is kept before a third journal opens the same file.
    reopened.waitUntilKept();

    // And the journal goes on from the restored grid.
    CaptureJournal third(journalPath());
    GridModel again(kLocale);
    third.restore(again);
    QCOMPARE(flatRows(again), flatRows(live));
}

void TestJournal::largeGridComesBackInItsOrder()
{
    // Enough rows for the journal to take new bases on its own while the
    // pages come, captions repeating so that the order of ties shows.
    GridModel live(kLocale);
    {
        CaptureJournal journal(journalPath());
        journal.startFresh(live);
        shape(live);
        journal.recordColumns();
        int n = 0;
        // 300 pages of 100 rows make 30,000 rows. n*7919%613 spreads the captions over at most 613
        // values, so each caption repeats many times.
        for (int page = 1; page <= 300; ++page) {
            for (int r = 0; r < 100; ++r, ++n)
                journal.addRow({QStringLiteral("c%1").arg(n * 7919 % 613), QStringLiteral("v%1").arg(n % 97),
                                QString::number(n)});
            journal.commitPage(page, QString(), QString());
            if (page == 150) {
                // The plain grid is sorted directly and the journal records the same sort, as
                // Script does; rows of pages 151 to 300 then land in a grid no longer in caption
                // order.
                live.sortByColumn(1, Qt::DescendingOrder);
                journal.recordSort(1, Qt::DescendingOrder);
            }
        }
    }
    CaptureJournal journal(journalPath());
    GridModel restored(kLocale);
    journal.restore(restored);
    QCOMPARE(restored.rowCount(), 30000);
    QCOMPARE(flatRows(restored), flatRows(live));
}

void TestJournal::columnsAndTemplateComeBack()
{
    {
        GridModel grid(kLocale);
        CaptureJournal journal(journalPath());
        journal.startFresh(grid);
        WriteColumnHeaders(grid, 4, QStringLiteral("Name|City|Phone|Mail"));
        // The last width is empty; the restored fourth column has width 100 in the expected widths
        // below.
        GetColWidths(grid, 4, QStringLiteral("200|120|90|"));
        WriteColumnHeaders(grid, 2, QStringLiteral("Firm|Town")); // columns 3 and 4 become "--"
        journal.recordColumns();
        journal.recordTemplate(QStringLiteral("/opt/templates/firms.qtp"), QStringLiteral("Firms"));
        journal.addRow({QStringLiteral("Acme"), QStringLiteral("Oslo")});
        journal.commitPage(1, QStringLiteral("http://127.0.0.1/"), QString());
    }
    CaptureJournal journal(journalPath());
    QCOMPARE(journal.templatePath(), QStringLiteral("/opt/templates/firms.qtp"));
    QCOMPARE(journal.templateName(), QStringLiteral("Firms"));
    GridModel grid(kLocale);
    journal.restore(grid);
    QCOMPARE(grid.columnCount(), 4);
    const QStringList captions{"Firm", "Town", "--", "--"};
    const QList<int> widths{200, 120, 90, 100};
    // The two "--" columns come back centred while the named ones stay left-aligned.
    const QList<Qt::Alignment> alignments{Qt::AlignLeft, Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignHCenter};
    for (int c = 0; c < 4; ++c) {
        QCOMPARE(grid.columnCaption(c), captions[c]);
        QCOMPARE(grid.columnWidth(c), widths[c]);
        QCOMPARE(grid.columnAlignment(c), alignments[c]);
    }
    QCOMPARE(flatRows(grid), QStringList{QStringLiteral("Acme¤Oslo")});
}

void TestJournal::unsavedUntilSavedAgain()
{
    // Taken a second early, so a lastChange stored at whole-second precision still falls inside
    // the bounds checked below.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    {
        GridModel grid(kLocale);
        CaptureJournal journal(journalPath());
        QVERIFY(!journal.unsavedGrid()); // a new journal holds nothing
        journal.startFresh(grid);
        journal.recordTemplate(QStringLiteral("/t/shops.qtp"), QStringLiteral("Shops"));
        journal.commitPage(1, QStringLiteral("http://127.0.0.1/1"), QString());
        QVERIFY2(!journal.unsavedGrid(), "a page without rows changes nothing");
        journal.addRow({QStringLiteral("a"), QStringLiteral("1")});
        journal.addRow({QStringLiteral("b"), QStringLiteral("2")});
        journal.commitPage(2, QStringLiteral("http://127.0.0.1/2"), QString());
    }
    {
        CaptureJournal journal(journalPath());
        const std::optional<UnsavedGrid> unsaved = journal.unsavedGrid();
        QVERIFY(unsaved);
        QCOMPARE(unsaved->rowCount, 2);
        QCOMPARE(unsaved->pageCount, 2);
        QCOMPARE(unsaved->templateName, QStringLiteral("Shops"));
        QVERIFY(unsaved->lastChange >= before && unsaved->lastChange <= QDateTime::currentDateTime());
        GridModel grid(kLocale);
        journal.restore(grid);
        // After the save the grid counts as saved; later commits of empty pages and column records
        // must not undo that.
        journal.recordSaved(QStringLiteral("/tmp/shops.csv"));
        QVERIFY(!journal.unsavedGrid());
        journal.commitPage(3, QStringLiteral("http://127.0.0.1/3"), QString());
        journal.recordColumns();
        QVERIFY2(!journal.unsavedGrid(), "an empty page and the columns leave the saved grid saved");
        // A delete after the save is a change, so the next session reports one unsaved row.
        journal.deleteRows({0});
    }
    CaptureJournal journal(journalPath());
    const std::optional<UnsavedGrid> unsaved = journal.unsavedGrid();
    QVERIFY2(unsaved, "a delete after the save is unsaved");
    QCOMPARE(unsaved->rowCount, 1);
}

void TestJournal::undoGivesBackTheGridBeforeTheStep_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("rowsRemoved");
    // After "sort 2 desc" these three rows are not next to each other, so undo must put each back
    // in its own place.
    QTest::newRow("a delete of rows far apart") << QStringLiteral("delete b¤Rome¤3 a¤Kiev¤9 c¤Oslo¤5")
                                               << int(UndoKind::Delete) << 3;
    // A clear removes all seven rows of the two pages.
    QTest::newRow("a clear") << QStringLiteral("clear") << int(UndoKind::Clear) << 7;
    QTest::newRow("a de-duplication") << QStringLiteral("dedupe 1") << int(UndoKind::Deduplicate) << 2;
}

void TestJournal::undoGivesBackTheGridBeforeTheStep()
{
    QFETCH(QString, step);
    QFETCH(int, kind);
    QFETCH(int, rowsRemoved);
    GridModel grid(kLocale);
    QStringList before;
    {
        CaptureJournal journal(journalPath());
        journal.startFresh(grid);
        shape(grid);
        Script script(journal, grid);
        script.run({"page b¤Rome¤3 a¤Oslo¤2 b¤Bern¤1 a¤Oslo¤9", "page a¤Kiev¤9 c¤Oslo¤5 b¤Rome¤7", "sort 2 desc"});
        before = flatRows(grid);
        // Pages and sorts alone give no undo step.
        QVERIFY(!journal.undoStep());
        script.run({step});
        // rowCount() is an int and before.size() a qsizetype, so the difference is compared as
        // qsizetype.
        QCOMPARE(grid.rowCount(), before.size() - rowsRemoved);
        const std::optional<UndoStep> undo = journal.undoStep();
        QVERIFY(undo);
        QCOMPARE(int(undo->kind), kind);
        QCOMPARE(undo->rowCount, rowsRemoved);
    }
    // Undone in a later session, from the journal alone.
    CaptureJournal journal(journalPath());
    GridModel restored(kLocale);
    journal.restore(restored);
    QCOMPARE(restored.rowCount(), before.size() - rowsRemoved);
    // Undo in a later session must rebuild the grid exactly as it was before the removal, in the
    // sorted order, and leave no further step.
    journal.undo();
    QCOMPARE(flatRows(restored), before);
    QVERIFY(!journal.undoStep());
    // A third session must see the undo as kept: all seven rows back and counted as unsaved.
    CaptureJournal again(journalPath());
    GridModel last(kLocale);
    again.restore(last);
    QCOMPARE(flatRows(last), before);
    QCOMPARE(again.unsavedGrid()->rowCount, before.size());
}

void TestJournal::resumeInfoNamesTheNextPage()
{
    GridModel grid(kLocale);
    {
        CaptureJournal journal(journalPath());
        // A new journal holds no run, so there is nothing to resume.
        QVERIFY(!journal.resumeInfo());
        journal.startFresh(grid);
        journal.beginRun(QStringLiteral("/t/old.qtp"), QStringLiteral("Old"));
        journal.commitPage(1, QStringLiteral("http://127.0.0.1/old1"), QStringLiteral("http://127.0.0.1/old2"));
        // The first run ends completed; the next beginRun starts the run that resumeInfo must
        // report.
        journal.endRun(RunEnd::Completed);
        journal.beginRun(QStringLiteral("/t/firms.qtp"), QStringLiteral("Firms"));
        journal.addRow({QStringLiteral("a")});
        journal.commitPage(1, QStringLiteral("http://127.0.0.1/1"), QStringLiteral("http://127.0.0.1/2"));
        journal.addRow({QStringLiteral("b")});
        journal.commitPage(2, QStringLiteral("http://127.0.0.1/2"), QStringLiteral("http://127.0.0.1/3"));
        journal.addRow({QStringLiteral("c")}); // a page never committed
    }
    {
        CaptureJournal journal(journalPath());
        std::optional<ResumeInfo> info = journal.resumeInfo();
        QVERIFY(info);
        QCOMPARE(info->templatePath, QStringLiteral("/t/firms.qtp"));
        QCOMPARE(info->templateName, QStringLiteral("Firms"));
        // Page 2 is the last committed one; row c's page was never committed, so only a and b come
        // back.
        QCOMPARE(info->lastPageNumber, 2);
        QCOMPARE(info->lastPageAddress, QStringLiteral("http://127.0.0.1/2"));
        QCOMPARE(info->nextAddress, QStringLiteral("http://127.0.0.1/3"));
        QCOMPARE(info->pageCount, 2);
        QCOMPARE(info->outcome, RunEnd::Unfinished);

        GridModel restored(kLocale);
        journal.restore(restored);
        QCOMPARE(flatRows(restored), (QStringList{"a", "b"}));
        // With the third argument true, the page count below goes on from 2 to 3, so the run
        // continues from the earlier pages rather than starting anew.
        journal.beginRun(QStringLiteral("/t/firms.qtp"), QStringLiteral("Firms"), true);
        journal.addRow({QStringLiteral("c")});
        journal.commitPage(3, QStringLiteral("http://127.0.0.1/3"), QString()); // the next page by a button
        journal.endRun(RunEnd::Stopped);
        info = journal.resumeInfo();
        QCOMPARE(info->lastPageNumber, 3);
        QCOMPARE(info->nextAddress, QString());
        QCOMPARE(info->pageCount, 3);
        QCOMPARE(info->outcome, RunEnd::Stopped);

        journal.beginRun(QStringLiteral("/t/shops.qtp"), QStringLiteral("Shops"));
        info = journal.resumeInfo();
        QCOMPARE(info->templateName, QStringLiteral("Shops"));
        // A run begun without it has no page yet: lastPageNumber is -1 and pageCount 0, while the
        // grid keeps a, b and c.
        QCOMPARE(info->lastPageNumber, -1);
        QCOMPARE(info->pageCount, 0);
        QCOMPARE(flatRows(restored), (QStringList{"a", "b", "c"}));
    }
    CaptureJournal journal(journalPath());
    GridModel restored(kLocale);
    journal.restore(restored);
    QCOMPARE(flatRows(restored), (QStringList{"a", "b", "c"}));
}

void TestJournal::killedWriterKeepsEveryCommittedPage()
{
    // A child process commits pages of 50 rows and reports each commit; it
    // is killed at a random moment. Every reported page must come back, and
    // no page half.
    int report[2];
    QVERIFY(pipe(report) == 0);
    const pid_t child = fork();
    QVERIFY(child >= 0);
    // The child never returns: its loop is endless and each way out goes through _exit. It
    // therefore never runs the rest of this test or the test runner's teardown.
    if (child == 0) {
        ::close(report[0]);
        try {
            GridModel grid(kLocale);
            CaptureJournal journal(journalPath());
            journal.startFresh(grid);
            for (int page = 1;; ++page) {
                for (int r = 0; r < 50; ++r)
                    journal.addRow({QStringLiteral("row %1-%2").arg(page).arg(r), QString(200, QLatin1Char('x'))});
                journal.commitPage(page, QStringLiteral("http://127.0.0.1/%1").arg(page), QString());
                journal.waitUntilKept();
                // The page number is reported only after waitUntilKept returns. A short write ends
                // the child with 2 and any exception with 3, and either makes the WIFSIGNALED
                // check below fail.
                if (::write(report[1], &page, sizeof page) != sizeof page)
                    _exit(2);
            }
        } catch (...) {
            _exit(3);
        }
    }
    ::close(report[1]);
    // The parent waits for a random 20 to 79 reported pages before the kill.
    const int wanted = 20 + QRandomGenerator::global()->bounded(60);
    int committed = 0;
    int page = 0;
    // committed ends as the last page reported. If the child dies first, the read fails, the loop
    // stops early and the comparison with wanted fails.
    while (committed < wanted && ::read(report[0], &page, sizeof page) == sizeof page)
        committed = page;
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(report[0]);
    QVERIFY2(WIFSIGNALED(status), "the writer ended before it was killed");
    QCOMPARE(committed, wanted);

    CaptureJournal journal(journalPath());
    GridModel grid(kLocale);
    journal.restore(grid);
    // Pages kept after the last report but before the kill may also come back, so at least the
    // reported rows must. A count that is a multiple of 50 shows no page came back half.
    QVERIFY(grid.rowCount() >= committed * 50);
    QCOMPARE(grid.rowCount() % 50, 0);
    const int pages = grid.rowCount() / 50;
    QSet<QString> captions;
    for (int r = 0; r < grid.rowCount(); ++r)
        captions.insert(grid.caption(r));
    for (int p = 1; p <= pages; ++p)
        for (int r = 0; r < 50; ++r)
            QVERIFY(captions.contains(QStringLiteral("row %1-%2").arg(p).arg(r)));
    // The child never called beginRun, so there is no run to resume, yet every restored page
    // counts as unsaved.
    QVERIFY2(!journal.resumeInfo(), "no run was begun");
    QCOMPARE(journal.unsavedGrid()->pageCount, pages);
}

void TestJournal::removedRowsBeyondUndoAreNotKept()
{
    GridModel grid(kLocale);
    CaptureJournal journal(journalPath());
    journal.startFresh(grid);
    for (int p = 0; p < 30; ++p) {
        for (int r = 0; r < 1000; ++r)
            journal.addRow({QStringLiteral("r%1-%2").arg(p).arg(r), QStringLiteral("payload")});
        journal.commitPage(p + 1, QString(), QString());
    }
    // 30 pages of 1,000 rows.
    QCOMPARE(journal.storedRowCount(), 30000);
    journal.clearGrid();
    QCOMPARE(journal.storedRowCount(), 30000); // the clear can be undone
    for (int i = 0; i < CaptureJournal::kUndoSteps; ++i) {
        journal.addRow({QStringLiteral("n%1").arg(i)});
        journal.commitPage(100 + i, QString(), QString());
        journal.deleteRows({0});
    }
    // Each of the kUndoSteps delete steps pushes an older removal out of undo, the clear first.
    // Only the single rows those deletes removed are still stored, and the grid itself is empty.
    QCOMPARE(journal.storedRowCount(), CaptureJournal::kUndoSteps);
    QList<int> removals;
    // Removals by the thousand, each undoable only while among the last ten.
    for (int p = 0; p < 30; ++p) {
        for (int r = 0; r < 1000; ++r)
            journal.addRow({QStringLiteral("s%1-%2").arg(p).arg(r)});
        journal.commitPage(200 + p, QString(), QString());
        QList<int> half;
        // Positions 0, 2, 4 and so on remove half the rows, rounded up. Page one leaves 500 of
        // 1,000, page two 750 of 1,500, and so on.
        for (int r = 0; r < grid.rowCount(); r += 2)
            half << r;
        removals << journal.deleteRows(half);
        QCOMPARE(journal.undoStep()->rowCount, removals.last());
    }
    // What undo can still bring back, and what may wait to be reclaimed: no
    // more than those together, or 10,000 rows.
    const int undoRows = std::accumulate(removals.end() - CaptureJournal::kUndoSteps, removals.end(), 0);
    const int needed = grid.rowCount() + undoRows;
    const int kept = journal.storedRowCount();
    // Stored rows must cover the grid plus what undo can bring back, and may exceed that by at
    // most the larger of 10,000 and that sum.
    QVERIFY2(kept >= needed && kept <= needed + qMax(10000, needed),
             qPrintable(QStringLiteral("%1 rows kept for a grid of %2 and %3 to undo").arg(kept).arg(grid.rowCount()).arg(undoRows)));
}

void TestJournal::unreadableFileIsMovedAside_data()
{
    QTest::addColumn<bool>("olderLayout");
    QTest::addColumn<QString>("cause");
    QTest::newRow("a file that is no database") << false << QStringLiteral("not a database");
    QTest::newRow("a database of an older layout") << true << QStringLiteral("older layout");
}

void TestJournal::unreadableFileIsMovedAside()
{
    QFETCH(bool, olderLayout);
    QFETCH(QString, cause);
    // The file is written before any journal opens it, so its folders are made here.
    QDir().mkpath(QFileInfo(journalPath()).absolutePath());
    {
        QFile file(journalPath());
        if (olderLayout) {
            {
                GridModel grid(kLocale);
                CaptureJournal journal(journalPath());
                journal.startFresh(grid);
                journal.addRow({QStringLiteral("old")});
                journal.commitPage(1, QString(), QString());
            }
            // The layout number is SQLite's user version, 4 bytes at offset
            // 60; 0 is a file from before the journal had a layout number.
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.seek(60));
            file.write(QByteArray(4, '\0'));
        } else {
            QVERIFY(file.open(QIODevice::WriteOnly));
            // 8,192 bytes of one repeated letter carry no SQLite header, so the file is no
            // database.
            file.write(QByteArray(8192, 'j'));
        }
    }
    CaptureJournal journal(journalPath());
    // The notice must name the journal's path, the cause and the file it was moved to.
    QVERIFY2(journal.notice().contains(journalPath()), qPrintable(journal.notice()));
    QVERIFY2(journal.notice().contains(cause), qPrintable(journal.notice()));
    const QStringList aside = QDir(QFileInfo(journalPath()).absolutePath())
                                  .entryList({QStringLiteral("journal.sqlite.damaged-*")}, QDir::Files);
    // Exactly one file matching the damaged pattern must appear beside the journal.
    QCOMPARE(aside.size(), 1);
    QVERIFY(journal.notice().contains(aside.first()));
    QVERIFY(!journal.unsavedGrid());
    // And the new one works.
    GridModel grid(kLocale);
    journal.startFresh(grid);
    journal.addRow({QStringLiteral("new")});
    journal.commitPage(1, QString(), QString());
    journal.waitUntilKept();
    CaptureJournal reopened(journalPath());
    // The replacement file opens without any notice and holds the one new row.
    QVERIFY(reopened.notice().isEmpty());
    QCOMPARE(reopened.unsavedGrid()->rowCount, 1);
}

void TestJournal::newerLayoutIsLeftAlone()
{
    {
        GridModel grid(kLocale);
        CaptureJournal journal(journalPath());
        journal.startFresh(grid);
    }
    QFile file(journalPath());
    QVERIFY(file.open(QIODevice::ReadWrite));
    // The layout number is SQLite's user version, 4 bytes at offset 60.
    QVERIFY(file.seek(60));
    // Writes a layout number greater than zero into the user version, one this journal is expected
    // to refuse as newer.
    file.write(QByteArray::fromHex("00000063"));
    file.close();
    // The whole file is read before the open, so the check at the end can show the refused open
    // changed no byte.
    const QByteArray before = [&] { QFile f(journalPath()); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    try {
        CaptureJournal journal(journalPath());
        // Reaching this line means the constructor did not throw.
        QFAIL("a newer layout was opened");
    } catch (const JournalError &error) {
        QCOMPARE(error.cause(), JournalError::Cause::NewerFormat);
        QVERIFY(error.message().contains(journalPath()));
    }
    QFile after(journalPath());
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), before);
}

void TestJournal::damagedPageIsReportedOnRestore()
{
    {
        GridModel grid(kLocale);
        CaptureJournal journal(journalPath());
        journal.startFresh(grid);
        for (int r = 0; r < 200; ++r)
            journal.addRow({QStringLiteral("row %1").arg(r), QString(300, QLatin1Char('y'))});
        journal.commitPage(1, QString(), QString());
    }
    // Overwrite the file page that holds row 100, in the middle of the
    // page's rows.
    QFile file(journalPath());
    QVERIFY(file.open(QIODevice::ReadWrite));
    // readAll starts at offset 0, so at is the file offset of the text; the later seek moves back
    // from the end.
    const qint64 at = file.readAll().indexOf("row 100");
    QVERIFY(at > 0);
    // Rounds down to the start of the 4,096-byte page holding the row, for example offset 9,000 to
    // 8,192.
    QVERIFY(file.seek(at / 4096 * 4096));
    file.write(QByteArray(4096, '\x5a'));
    file.close();
    try {
        CaptureJournal journal(journalPath());
        GridModel grid(kLocale);
        journal.restore(grid);
        QFAIL("a damaged journal was restored");
    } catch (const JournalError &error) {
        // Damage found on restore is reported as damage, unlike the full disk below.
        QVERIFY2(error.damaged(), qPrintable(error.message()));
        QVERIFY(error.message().contains(journalPath()));
    }
    // setAside returns the new path of the moved file, after which a journal at the old path
    // starts empty.
    const QString aside = CaptureJournal::setAside(journalPath());
    QVERIFY(QFile::exists(aside));
    CaptureJournal fresh(journalPath());
    QVERIFY(!fresh.unsavedGrid());
}

void TestJournal::readOnlyFolderIsReported()
{
    const QString folder = dir_->filePath(QStringLiteral("locked"));
    QVERIFY(QDir().mkpath(folder));
    // The folder's owner may read and list it but not write to it.
    QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    // For a root process this drops the capabilities that pass over file permissions; if the probe
    // can still write, the test cannot be run and is skipped.
    WithoutFileOverride asUser;
    if (QFile(folder + QStringLiteral("/probe")).open(QIODevice::WriteOnly))
        QSKIP("this process may write into a read-only folder");
    const QString path = folder + QStringLiteral("/journal.sqlite");
    try {
        CaptureJournal journal(path);
        QFAIL("a journal was opened in a read-only folder");
    } catch (const JournalError &error) {
        QCOMPARE(error.cause(), JournalError::Cause::NotWritable);
        QVERIFY2(error.message().contains(path), qPrintable(error.message()));
    }
    // Write permission comes back so the temporary folder can be removed.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void TestJournal::fullDiskIsReportedAndCommittedPagesStay()
{
    GridModel grid(kLocale);
    auto journal = std::make_unique<CaptureJournal>(journalPath());
    journal->startFresh(grid);
    journal->addRow({QStringLiteral("kept")});
    journal->commitPage(1, QString(), QString());
    journal->waitUntilKept();
    // The files may not grow any further: a write past the limit fails as it
    // does on a full disk (SQLite tells the two apart only by the cause it
    // gives).
    const qint64 limit = qMax(QFileInfo(journalPath()).size(), QFileInfo(journalPath() + "-wal").size()) + 4096;
    struct rlimit saved {};
    getrlimit(RLIMIT_FSIZE, &saved);
    // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of ending the
    // process.
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = static_cast<rlim_t>(limit);
    QVERIFY(setrlimit(RLIMIT_FSIZE, &small) == 0);
    bool raised = false;
    try {
        // 400 rows of about 200 characters each go well past the limit.
        for (int r = 0; r < 400; ++r)
            journal->addRow({QStringLiteral("lost %1").arg(r), QString(200, QLatin1Char('z'))});
        journal->commitPage(2, QString(), QString());
        journal->waitUntilKept();
    } catch (const JournalError &error) {
        raised = true;
        // The limit is lifted before the checks, because a failing QVERIFY2 returns from the test
        // at once and would otherwise leave it in place.
        setrlimit(RLIMIT_FSIZE, &saved);
        // A full disk is no reason to move the journal aside.
        QVERIFY2(!error.damaged(), qPrintable(error.message()));
        QVERIFY2(error.message().contains(journalPath()), qPrintable(error.message()));
        QVERIFY2(error.message().contains(QLatin1String("full")), qPrintable(error.message()));
    }
    // Also lifts the limit on the path where nothing was thrown.
    setrlimit(RLIMIT_FSIZE, &saved);
    QVERIFY2(raised, "a page that could not be written was reported as kept");
    // 1 kept row plus 400 lost ones: the grid holds rows the journal could not write.
    QCOMPARE(grid.rowCount(), 401); // the grid itself keeps every row
    // The journal is destroyed before the reopen, so only what reached the file can come back.
    journal.reset();

    CaptureJournal reopened(journalPath());
    GridModel restored(kLocale);
    reopened.restore(restored);
    // Only the row of the page kept before the limit comes back.
    QCOMPARE(flatRows(restored), QStringList{QStringLiteral("kept")});
}

QTEST_GUILESS_MAIN(TestJournal)
#include "tst_journal.moc"
