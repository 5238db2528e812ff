/*
 * Tests JobFolder, which keeps each job's journal, CSV and done mark as files named after the job
 * id in one folder. It refuses ids that would name a file elsewhere, and it writes and reads done
 * marks as JSON. Its finish method runs the caller's CSV save before writing the mark, so a failed
 * or cancelled save leaves no mark. status combines the folder's files with an optional journal
 * reader into JobStatus values, which StatusTable prints. The helpers write real journals through
 * CaptureJournal and read them back as progress.
 */
#include "JobFiles.h"

#include "jobs/JobFolder.h"

#include "export/CsvWriter.h"
#include "grid/GridModel.h"
#include "journal/CaptureJournal.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using namespace JobFiles;
using jobs::DoneMark;
using jobs::JobFolder;
using jobs::JobProgress;
using jobs::JobState;
using jobs::JobStatus;

namespace {
// Fixed UTC times, so the done mark's JSON text and the status table can be compared exactly.
const QDateTime kStarted(QDate(2024, 5, 1), QTime(9, 58, 30), Qt::UTC);
const QDateTime kFinished(QDate(2024, 5, 1), QTime(10, 0, 0), Qt::UTC);

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // An unreadable file yields a marker text that no expected content equals, rather than an
    // empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

QStringList filesIn(const QString &dir)
{
    // Hidden entries count too, so a stray dot-file shows up. Names come sorted, which fixes the
    // order the comparisons expect.
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Existing columns are renamed and missing ones appended with width 100. Each row string splits on
// "|" into its fields.
void fillGrid(GridModel &grid, const QStringList &captions, const QStringList &rows)
{
    for (int column = 0; column < captions.size(); ++column) {
        if (column < grid.columnCount())
            grid.setColumnCaption(column, captions[column]);
        else
            grid.appendColumn(captions[column], 100);
    }
    for (const QString &row : rows)
        grid.addRow(row.split(QLatin1Char('|')));
}

// A journal of a run cut short after `pages` pages of `rowsPerPage` rows.
void writeJournal(const QString &path, int pages, int rowsPerPage)
{
    GridModel grid(QLocale(QLocale::English, QLocale::UnitedStates));
    fillGrid(grid, {"Name", "City"}, {});
    CaptureJournal journal(path);
    journal.startFresh(grid);
    journal.beginRun(QStringLiteral("/templates/search.qtpj"), QStringLiteral("Search"));
    // Each page's rows are committed under that page's number, and waitUntilKept is called before
    // the next page, so journalProgress later finds every page.
    for (int page = 1; page <= pages; ++page) {
        for (int r = 0; r < rowsPerPage; ++r)
            journal.addRow({QStringLiteral("n%1-%2").arg(page).arg(r), QStringLiteral("c")});
        journal.commitPage(page, QStringLiteral("http://127.0.0.1/p%1").arg(page), QString());
        journal.waitUntilKept();
    }
}

// How far a job stands by its journal, as the program reads it.
std::optional<JobProgress> journalProgress(const QString &path)
{
    const CaptureJournal journal(path);
    const std::optional<ResumeInfo> info = journal.resumeInfo();
    const std::optional<UnsavedGrid> grid = journal.unsavedGrid();
    // A journal without resume information counts as no progress. Otherwise pages come from it,
    // and rows come from the unsaved grid, or 0 without one.
    if (!info)
        return std::nullopt;
    return JobProgress{info->pageCount, grid ? grid->rowCount : 0};
}

// A mark for a run that ended normally: ending "completed" and exit code 0.
DoneMark completed(int pages, qint64 rows)
{
    return DoneMark{QStringLiteral("completed"), 0, pages, rows, kStarted, kFinished};
}
}

class TestJobFolder : public QObject {
    Q_OBJECT
private slots:
    void filesOfAJob_data();
    void filesOfAJob();
    void doneMarkComesBackAsWritten();
    void unreadableDoneMarkIsNamed_data();
    void unreadableDoneMarkIsNamed();
    void doneMarkThatCannotBeWrittenIsNamed();
    void finishPutsRowsThenTheMark();
    void cutShortCsvLeavesOldRowsAndNoMark();
    void folderIsMadeOrRefused();
    void statusOfAFolder();
    void statusTellsWhatCannotBeRead();
};

void TestJobFolder::filesOfAJob_data()
{
    // Ids that stay one plain file name inside the folder are accepted, dots and non-ASCII letters
    // included. An empty id, a path, a leading dot or a line feed is refused.
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("safe");
    QTest::newRow("a plain id") << "paris-05" << true;
    QTest::newRow("dots inside") << "a..b" << true;
    QTest::newRow("a name ending like a file of another job") << "x.journal" << true;
    QTest::newRow("letters beyond ASCII") << QStringLiteral("Besançon 東京") << true;
    QTest::newRow("climbing out") << "../escape" << false;
    QTest::newRow("the parent folder") << ".." << false;
    QTest::newRow("an absolute path") << "/tmp/escape" << false;
    QTest::newRow("a hidden file") << ".x" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("a line feed") << "a\nb" << false;
}

void TestJobFolder::filesOfAJob()
{
    QFETCH(QString, id);
    QFETCH(bool, safe);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const JobFolder folder(dir.path());
    if (!safe) {
        // Every call that names a job file throws for such an id. Neither the folder nor its
        // parent gains a file, so "../escape" created nothing.
        QVERIFY_THROWS_EXCEPTION(jobs::JobsError, folder.journalPath(id));
        QVERIFY_THROWS_EXCEPTION(jobs::JobsError, folder.csvPath(id));
        QVERIFY_THROWS_EXCEPTION(jobs::JobsError, folder.doneMarkPath(id));
        QVERIFY_THROWS_EXCEPTION(jobs::JobsError, folder.writeDoneMark(id, completed(1, 1)));
        QCOMPARE(filesIn(dir.path()), QStringList());
        QCOMPARE(filesIn(QFileInfo(dir.path()).absolutePath()).contains(QStringLiteral("escape")), false);
        return;
    }
    const QStringList paths{folder.journalPath(id), folder.csvPath(id), folder.doneMarkPath(id)};
    QCOMPARE(paths, (QStringList{dir.filePath(id + ".journal.sqlite"), dir.filePath(id + ".csv"),
                                 dir.filePath(id + ".done")}));
    for (const QString &path : paths)
        QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
    folder.writeDoneMark(id, completed(1, 1));
    QCOMPARE(filesIn(dir.path()), QStringList{id + ".done"});
}

void TestJobFolder::doneMarkComesBackAsWritten()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const JobFolder folder(dir.path());
    QVERIFY(!folder.isDone("a"));
    QVERIFY(!folder.doneMark("a"));

    folder.writeDoneMark("a", DoneMark{QStringLiteral("nothing found"), 6, 1, 0, kStarted, kFinished});
    folder.writeDoneMark("a", completed(12, 3456789012)); // replaces the first
    QVERIFY(folder.isDone("a"));
    const std::optional<DoneMark> mark = folder.doneMark("a");
    QVERIFY(mark);
    QCOMPARE(mark->ending, QStringLiteral("completed"));
    QCOMPARE(mark->exitCode, 0);
    QCOMPARE(mark->pages, 12);
    // 3456789012 is beyond the 32-bit range, so the row count must survive the round trip at full
    // size.
    QCOMPARE(mark->rows, 3456789012);
    QCOMPARE(mark->started, kStarted);
    QCOMPARE(mark->finished, kFinished);
    // A file others can read: JSON with the times in UTC.
    const QJsonObject json = QJsonDocument::fromJson(readAll(folder.doneMarkPath("a"))).object();
    QCOMPARE(json.value("ending").toString(), QStringLiteral("completed"));
    QCOMPARE(json.value("finished").toString(), QStringLiteral("2024-05-01T10:00:00Z"));
    // A JSON number is a double, which holds this count exactly.
    QCOMPARE(json.value("rows").toDouble(), 3456789012.0);
    QCOMPARE(filesIn(dir.path()), QStringList{"a.done"}); // no file left beside it
}

void TestJobFolder::unreadableDoneMarkIsNamed_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("problem");
    // For text that is not JSON at all, only the common prefix is checked, and whatever the parser
    // reports may follow it.
    QTest::newRow("not JSON") << QByteArray("done\n") << "";
    QTest::newRow("an empty file") << QByteArray() << "";
    QTest::newRow("a list, not an object") << QByteArray("[]") << "not a JSON object";
    QTest::newRow("no ending") << QByteArray("{\"pages\": 2}") << "it says nothing of how the job ended";
    QTest::newRow("a negative count") << QByteArray("{\"ending\": \"completed\", \"rows\": -1}") << "\"rows\" is not a count";
    QTest::newRow("a count with a fraction") << QByteArray("{\"ending\": \"completed\", \"pages\": 1.5}")
                                             << "\"pages\" is not a count";
    QTest::newRow("a count as text") << QByteArray("{\"ending\": \"completed\", \"pages\": \"3\"}")
                                     << "\"pages\" is not a count";
    // A page count of 3000000000 is refused as too large, though the same range is accepted for
    // rows.
    QTest::newRow("too many pages") << QByteArray("{\"ending\": \"completed\", \"pages\": 3000000000}")
                                    << "\"pages\" is not a count";
}

void TestJobFolder::unreadableDoneMarkIsNamed()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, problem);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const JobFolder folder(dir.path());
    writeFile(dir, QStringLiteral("a.done"), text);
    const QString expected = folder.doneMarkPath("a") + QStringLiteral(": the done mark cannot be read: ") + problem;
    try {
        folder.doneMark("a");
        QFAIL("the mark was read");
    } catch (const jobs::JobsError &e) {
        QVERIFY2(e.message().startsWith(expected), qPrintable(e.message()));
    }
    // The status still lists the job, with what is wrong.
    const std::vector<JobStatus> status = folder.status({"a"});
    // A .done file, even an unreadable one, puts the job in the Done state. progress stays empty,
    // and problem carries the same message as the exception.
    QCOMPARE(status.size(), size_t(1));
    QCOMPARE(status[0].state, JobState::Done);
    QVERIFY(!status[0].progress);
    QVERIFY2(status[0].problem.startsWith(expected), qPrintable(status[0].problem));
}

void TestJobFolder::doneMarkThatCannotBeWrittenIsNamed()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const JobFolder folder(dir.path());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("a.done"))); // in the way, even for root
    try {
        folder.writeDoneMark("a", completed(1, 1));
        QFAIL("the mark was written");
    } catch (const jobs::JobsError &e) {
        QVERIFY2(e.message().startsWith(folder.doneMarkPath("a") + QStringLiteral(": the done mark cannot be written: ")),
                 qPrintable(e.message()));
    }
    // A failed write leaves the job not done.
    QVERIFY(!folder.isDone("a"));
}

void TestJobFolder::finishPutsRowsThenTheMark()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const JobFolder folder(dir.path());
    // An older CSV is present to show that finish replaces it.
    writeFile(dir, QStringLiteral("lyon.csv"), "rows of an older run");
    GridModel grid(QLocale(QLocale::English, QLocale::UnitedStates));
    fillGrid(grid, {"Name", "City"}, {"Ann|Lyon", "Bob|Lyon"});
    QStringList order;
    // finish hands the CSV path to the callback and writes the mark only after it returns, so
    // inside it the job is not yet done.
    folder.finish("lyon", completed(2, 2), [&](const QString &csvPath) {
        order << QStringLiteral("csv");
        QVERIFY(!folder.isDone("lyon"));
        MySaveToCSV(grid, csvPath, QLatin1Char(','));
    });
    QCOMPARE(order, QStringList{"csv"});
    // The older text is gone, and the file holds what MySaveToCSV wrote for the header and both
    // rows.
    QCOMPARE(readAll(folder.csvPath("lyon")),
             QByteArray("\xEF\xBB\xBF\"Name\",\"City\"\r\n\"Ann\",\"Lyon\"\r\n\"Bob\",\"Lyon\"\r\n"));
    QVERIFY(folder.isDone("lyon"));
    QCOMPARE(folder.doneMark("lyon")->rows, 2);
    QCOMPARE(filesIn(dir.path()), (QStringList{"lyon.csv", "lyon.done"}));
}

void TestJobFolder::cutShortCsvLeavesOldRowsAndNoMark()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const JobFolder folder(dir.path());
    writeFile(dir, QStringLiteral("lyon.csv"), "rows of an older run");
    GridModel grid(QLocale(QLocale::English, QLocale::UnitedStates));
    fillGrid(grid, {"Name", "City"}, {"Ann|Lyon", "Bob|Lyon"});
    // The save stops after its last row, before the file takes the name.
    QVERIFY_THROWS_EXCEPTION(ExportCancelled, folder.finish("lyon", completed(2, 2), [&](const QString &csvPath) {
        // A progress callback returning false cancels the save, and ExportCancelled passes through
        // finish.
        MySaveToCSV(grid, csvPath, QLatin1Char(','), [](qint64, qint64) { return false; });
    }));
    QCOMPARE(readAll(folder.csvPath("lyon")), QByteArray("rows of an older run"));
    QVERIFY(!folder.isDone("lyon"));
    QCOMPARE(filesIn(dir.path()), QStringList{"lyon.csv"});

    // A folder in the way of the CSV: the error comes through, no mark.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("nice.csv")));
    // A save that fails with ExportError passes through as well, and again no mark is written.
    QVERIFY_THROWS_EXCEPTION(ExportError, folder.finish("nice", completed(2, 2), [&](const QString &csvPath) {
        MySaveToCSV(grid, csvPath, QLatin1Char(','));
    }));
    QVERIFY(!folder.isDone("nice"));
}

void TestJobFolder::folderIsMadeOrRefused()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The path has missing parents that create makes. A second call on an existing folder does not
    // throw.
    const JobFolder nested(dir.filePath(QStringLiteral("out/2024/may")));
    nested.create();
    nested.create(); // there already
    QVERIFY(QFileInfo(nested.dir()).isDir());
    writeFile(dir, QStringLiteral("file"), "x");
    try {
        // An existing regular file at the folder's path makes create throw JobsError naming that
        // path.
        JobFolder(dir.filePath(QStringLiteral("file"))).create();
        QFAIL("a file was taken for the folder");
    } catch (const jobs::JobsError &e) {
        QCOMPARE(e.message(), dir.filePath(QStringLiteral("file")) + ": the folder for the jobs' files cannot be made");
    }
}

void TestJobFolder::statusOfAFolder()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const JobFolder folder(dir.path());
    // Two finished jobs, one cut short after 2 pages of 3 rows, and files
    // that belong to no job.
    folder.writeDoneMark("job10", completed(4, 120));
    folder.writeDoneMark("job2", DoneMark{QStringLiteral("nothing found"), 6, 1, 0, kStarted, kFinished});
    writeJournal(folder.journalPath("job10"), 1, 1); // a finished job keeps its journal
    writeJournal(folder.journalPath("job3"), 2, 3);
    // None of these files makes a job: notes.txt and stray.csv have neither mark nor journal, and
    // ".journal.sqlite" and ".hidden.done" would give an empty or a hidden id.
    writeFile(dir, QStringLiteral("notes.txt"), "x");
    writeFile(dir, QStringLiteral("stray.csv"), "x");
    writeFile(dir, QStringLiteral(".journal.sqlite"), "x");
    writeFile(dir, QStringLiteral(".hidden.done"), "x");

    // Numbers in ids compare by value, so job10 follows job3. job10 appears once, although it has
    // both a mark and a journal.
    QCOMPARE(folder.jobsFound(), (QStringList{"job2", "job3", "job10"}));

    // found[1] is job3, which has a journal but no mark: partial, with 2 pages of 3 rows giving 6.
    const std::vector<JobStatus> found = folder.status(folder.jobsFound(), journalProgress);
    QCOMPARE(found.size(), size_t(3));
    QCOMPARE(found[1].state, JobState::Partial);
    QVERIFY(found[1].progress);
    QCOMPARE(found[1].progress->pages, 2);
    QCOMPARE(found[1].progress->rows, 6);

    // With the job list, jobs not started yet are listed too, in its order.
    const QString table = jobs::StatusTable(folder.status({"job1", "job2", "job3", "job10"}, journalProgress));
    // job1 has no files, so it is not started. The totals add the known counts: 1 + 2 + 4 = 7
    // pages and 0 + 6 + 120 = 126 rows.
    QCOMPARE(table, QStringLiteral("job    state        pages  rows  ended\n"
                                   "job1   not started\n"
                                   "job2   done             1     0  nothing found, 2024-05-01T10:00:00Z\n"
                                   "job3   partial          2     6\n"
                                   "job10  done             4   120  completed, 2024-05-01T10:00:00Z\n"
                                   "4 jobs: 2 done, 1 partial, 1 not started; 7 pages, 126 rows\n"));
    // Without a way to read journals, a partial job's counts are unknown.
    QCOMPARE(jobs::StatusTable(folder.status({"job3"})), QStringLiteral("job   state    pages  rows  ended\n"
                                                                        "job3  partial      ?     ?\n"
                                                                        "1 jobs: 0 done, 1 partial, 0 not started; "
                                                                        "0 pages, 0 rows\n"));
}

void TestJobFolder::statusTellsWhatCannotBeRead()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const JobFolder folder(dir.path());
    writeFile(dir, QStringLiteral("a.journal.sqlite"), "not a journal");
    // A reader that throws does not stop the status. The job stays Partial, and the exception text
    // ends a problem that names the journal.
    const std::vector<JobStatus> status = folder.status({"a"}, [](const QString &) -> std::optional<JobProgress> {
        throw std::runtime_error("file is not a database");
    });
    QCOMPARE(status[0].state, JobState::Partial);
    QCOMPARE(status[0].problem, folder.journalPath("a") + ": the journal cannot be read: file is not a database");
    // In the table, the problem follows the unknown counts on the job's line.
    QCOMPARE(jobs::StatusTable(status).section(QLatin1Char('\n'), 1, 1),
             "a    partial      ?     ?  " + status[0].problem);
    QCOMPARE(readAll(folder.journalPath("a")), QByteArray("not a journal")); // left as it was
}

// The job tests need no widgets.
QTEST_GUILESS_MAIN(TestJobFolder)
#include "tst_job_folder.moc"
