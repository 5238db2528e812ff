// A job list run from the window: every line of a JOBS.tsv captured with the
// active template, its progress in a table, the results in a file per job;
// a list with a fault refused before anything runs.
#include "app/JobListWindow.h"
#include "app/JobProgressModel.h"
#include "app/TfrmVintra.h"
#include "app/VintraCore.h"
#include "grid/GridModel.h"
#include "installation/Globals.h"
#include "texts/MessageTexts.h"

#include "TestEnvironment.h"
#include "TestHttpServer.h"
#include "TestPostgres.h"
#include "TestWindow.h"

#include <httplib.h>

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QToolButton>
#include <QtTest>

namespace {
// Long enough for a few captures on a busy machine; the jobs' own page
// deadlines end a stuck one first.
constexpr int JobsDeadlineMs = 10 * 60 * 1000;
// CityRows and the test server both build their rows from this count, so the expected rows and the
// served ones stay in step.
constexpr int RowsPerPage = 3;

// The lines of the CSV file of a job of that city after its two pages.
QStringList CityRows(const QString &city)
{
    // Page 1's rows come before page 2's, each line two quoted cells: for Rome, page 1, row 0
    // gives "Rome 1-0","0", and there are six lines for the two pages.
    QStringList rows;
    for (int page = 1; page <= 2; ++page)
        for (int i = 0; i < RowsPerPage; ++i)
            rows << QStringLiteral("\"%1 %2-%3\",\"%3\"").arg(city).arg(page).arg(i);
    return rows;
}
}

// Runs job lists through JobListWindow against a local HTTP server that the Cities template reads,
// checking progress rows, CSV files, a PostgreSQL database and the refusal of faulty lists.
class TestJobListWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void everyJobOfTheListRunsAndItsProgressShows();
    void aJobThatCannotReachItsStartPageIsLeftToRunAgainWithItsCause();
    void aJobListWritesItsRowsToAPostgreSQLDatabase();
    void aJobListWithAFaultIsRefusedBeforeAnyJobRuns_data();
    void aJobListWithAFaultIsRefusedBeforeAnyJobRuns();
    void theCaptureButtonsMenuRunsAJobListWithTheActiveTemplate();
    void aWindowClosedMidJobLosesNothingAndTheNextStartGoesOn();

private:
    // A window for the template, with the list and the folder filled in.
    std::unique_ptr<JobListWindow> windowFor(const QString &jobsFile, const QString &outDir, int delaySeconds = 0);
    // Counts the requests whose target, query string included, equals the given one exactly.
    int served(const std::string &target) const;
    QString writeJobs(const QString &name, const QByteArray &text);

    // Serves /list for the whole test program; its request log lets the tests prove how many pages
    // a run fetched.
    TestHttpServer server_;
    // Fresh folder for this test program, ending in '/', so file names are appended directly.
    QString folder_;
    // Path of the Cities template written in initTestCase; every job window captures with it.
    QString template_;
};

void TestJobListWindow::initTestCase()
{
    TestEnvironment::quietEngineMessages();
    // /list?city=C&p=N: three records of city C, a next link on page 1;
    // city Atlantis is not there.
    server_.get("/list", [](const httplib::Request &req, httplib::Response &res) {
        // Atlantis answers 404, so a job for it cannot reach its start page.
        const std::string city = req.get_param_value("city");
        if (city == "Atlantis") {
            res.status = 404;
            res.set_content("<html><body>No such city</body></html>", "text/html");
            return;
        }
        // A missing or non-numeric p gives page 0 from atoi; the template's start address asks for
        // p=1.
        const int page = std::atoi(req.get_param_value("p").c_str());
        std::string rows;
        for (int i = 0; i < RowsPerPage; ++i)
            rows += "<tr><td>" + city + " " + std::to_string(page) + "-" + std::to_string(i) + "</td><td>"
                    + std::to_string(i) + "</td></tr>";
        // Only pages below 2 get a next link, so each city served has two pages: p=1 links to p=2,
        // which ends the capture.
        const std::string next =
            page < 2 ? "<a rel=\"next\" href=\"/list?city=" + city + "&p=" + std::to_string(page + 1) + "\">next</a>" : "";
        res.set_content("<html><body><table id='t'><tbody>" + rows + "</tbody></table>" + next + "</body></html>",
                        "text/html");
    });
    server_.start();
    folder_ = TestEnvironment::freshFolder(QStringLiteral("job-list-window")) + QLatin1Char('/');
    // MakerSite points at a closed local port, so start-up does not wait on the network.
    TestEnvironment::writeFile(folder_ + "index.ini",
                               "[Application]\nMakerSite=" + TestEnvironment::closedPortBase().toUtf8() + "\n");
    // Points the program's installation folder, a process-wide global, at this fresh folder before
    // any window is made.
    ProgramFolder = folder_;
    template_ = folder_ + QStringLiteral("Cities.qtpj");
    // Each job puts its CITY field in place of ${CITY} in the start address; the records are the
    // table's rows, the two columns their first and second cells, and the next page is the
    // rel=next link.
    const QByteArray text = R"json({"format": 1, "name": "Cities", "author": "tests", "note": "",
 "start": ")json" + server_.base().toUtf8() + R"json(/list?city=${CITY}&p=1",
 "records": "#t > tbody > tr",
 "columns": [{"caption": "Name", "selector": ":scope > td:nth-of-type(1)"},
             {"caption": "N", "selector": ":scope > td:nth-of-type(2)"}],
 "next": {"kind": "link", "selector": "a[rel~=next]"}}
)json";
    QVERIFY(TestEnvironment::writeFile(template_, text));
    // Clears the stored window settings, so values kept from an earlier run cannot change these
    // tests.
    QSettings(QStringLiteral("Quorware"), QStringLiteral("VintraMain")).clear();
}

QString TestJobListWindow::writeJobs(const QString &name, const QByteArray &text)
{
    // qFatal ends the whole test program: without the list file, no test can go on.
    const QString path = folder_ + name;
    if (!TestEnvironment::writeFile(path, text))
        qFatal("Cannot write %s", qPrintable(path));
    return path;
}

int TestJobListWindow::served(const std::string &target) const
{
    // Whole targets are compared, so /list?city=Bergen&p=1 is counted apart from p=2 and from
    // other cities.
    int count = 0;
    for (const auto &request : server_.requests())
        count += request.target == target;
    return count;
}

std::unique_ptr<JobListWindow> TestJobListWindow::windowFor(const QString &jobsFile, const QString &outDir,
                                                            int delaySeconds)
{
    // The options carry the template and the pause between pages; the list file and output folder
    // are typed into the window's own fields, as a user would.
    HeadlessOptions capture;
    capture.templatePath = template_;
    capture.delaySeconds = delaySeconds;
    auto window = std::make_unique<JobListWindow>(capture, QStringLiteral("Cities"));
    Child<QLineEdit>(*window, QStringLiteral("edJobList"))->setText(jobsFile);
    Child<QLineEdit>(*window, QStringLiteral("edJobOutDir"))->setText(outDir);
    window->show();
    return window;
}

void TestJobListWindow::everyJobOfTheListRunsAndItsProgressShows()
{
    // A header of id and CITY, then three jobs; the id names each job's CSV file, and the CITY
    // field fills the template's start address.
    const QString jobs = writeJobs(QStringLiteral("cities.tsv"), "id\tCITY\nparis\tParis\nlyon\tLyon\nnice\tNice\n");
    const QString out = folder_ + QStringLiteral("cities-out");
    auto window = windowFor(jobs, out);
    // The jobs-at-once setting is 2, below the list's three jobs.
    Child<QSpinBox>(*window, QStringLiteral("spJobsAtOnce"))->setValue(2);
    Child<QPushButton>(*window, QStringLiteral("btnJobStart"))->click();
    // The start returns while the jobs are still under way, and the list field stays locked while
    // they run.
    QVERIFY(window->isRunning());
    QVERIFY(!Child<QLineEdit>(*window, QStringLiteral("edJobList"))->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!window->isRunning(), JobsDeadlineMs);

    const JobProgressModel &progress = window->progress();
    QCOMPARE(progress.rowCount(), 3);
    // Each job: done, two pages, six rows, and a CSV file of a header line followed by its city's
    // rows.
    for (int row = 0; row < 3; ++row) {
        const QString id = progress.index(row, JobProgressModel::JobColumn).data().toString();
        QCOMPARE(progress.index(row, JobProgressModel::StateColumn).data().toString(), sJobDone);
        QCOMPARE(progress.index(row, JobProgressModel::PagesColumn).data().toInt(), 2);
        QCOMPARE(progress.index(row, JobProgressModel::RowsColumn).data().toInt(), 2 * RowsPerPage);
        // The id with its first letter capitalised gives the city: paris gives Paris, the CITY
        // value on its line.
        const QString city = id.left(1).toUpper() + id.mid(1);
        QCOMPARE(TestEnvironment::csvLines(out + QLatin1Char('/') + id + QStringLiteral(".csv")),
                 QStringList{QStringLiteral("\"Name\",\"N\"")} + CityRows(city));
    }
    // The summary is sJobListEnded filled with the number of jobs, 3.
    QCOMPARE(Child<QLabel>(*window, QStringLiteral("lbJobSummary"))->text(), sJobListEnded.arg(3));

    // The same list again: every job was done, none runs.
    const int pagesServed = server_.countRequests("/list");
    Child<QPushButton>(*window, QStringLiteral("btnJobStart"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(!window->isRunning(), JobsDeadlineMs);
    for (int row = 0; row < 3; ++row)
        QCOMPARE(progress.state(row), JobProgressModel::State::DoneBefore);
    // An unchanged request count shows that no job fetched even its start page on the second run.
    QCOMPARE(server_.countRequests("/list"), pagesServed);
}

void TestJobListWindow::aJobThatCannotReachItsStartPageIsLeftToRunAgainWithItsCause()
{
    // Atlantis comes first, so the failing job is row 0, and Rome after it must still run.
    const QString jobs = writeJobs(QStringLiteral("lost.tsv"), "id\tCITY\nlost\tAtlantis\nrome\tRome\n");
    const QString out = folder_ + QStringLiteral("lost-out");
    auto window = windowFor(jobs, out);
    Child<QPushButton>(*window, QStringLiteral("btnJobStart"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(!window->isRunning(), JobsDeadlineMs);

    const JobProgressModel &progress = window->progress();
    // The failed job is left to run again, and its state cell's tooltip gives the cause, naming
    // the address that failed.
    QCOMPARE(progress.state(0), JobProgressModel::State::ToRunAgain);
    const QString cause = progress.index(0, JobProgressModel::StateColumn).data(Qt::ToolTipRole).toString();
    QVERIFY2(cause.contains(QStringLiteral("city=Atlantis")), qPrintable(cause));
    // A job that failed writes no file at all.
    QVERIFY(!QFileInfo::exists(out + QStringLiteral("/lost.csv")));
    QCOMPARE(progress.state(1), JobProgressModel::State::Done);
    // mid(1) drops the CSV header line before the rows are compared.
    QCOMPARE(TestEnvironment::csvLines(out + QStringLiteral("/rome.csv")).mid(1), CityRows(QStringLiteral("Rome")));
    QCOMPARE(Child<QLabel>(*window, QStringLiteral("lbJobSummary"))->text(), sJobListEndedRetry.arg(1).arg(2));
}

void TestJobListWindow::aJobListWritesItsRowsToAPostgreSQLDatabase()
{
    // Starts a PostgreSQL server from the fixture folder; why() explains a server that did not
    // come up.
    TestPostgres server(TestPostgres::fixtureFolder());
    QVERIFY2(server.ready(), qPrintable(server.why()));
    const QString database = QStringLiteral("job_list_window");
    // freshDatabase gives the connection address of a newly made database, which becomes the
    // target for the job results.
    const QString url = server.freshDatabase(database);
    const QString jobs = writeJobs(QStringLiteral("to-database.tsv"), "id\tCITY\nkyiv\tKyiv\nlima\tLima\n");
    const QString out = folder_ + QStringLiteral("database-out");
    auto window = windowFor(jobs, out);
    // With the database option chosen and its address in edJobResults, rows go to the database and
    // no CSV file is written, as checked below.
    Child<QRadioButton>(*window, QStringLiteral("rbJobDatabase"))->setChecked(true);
    Child<QLineEdit>(*window, QStringLiteral("edJobResults"))->setText(url);
    // startJobs returns true when the list is accepted and the run begins.
    QVERIFY(window->startJobs());
    QTRY_VERIFY_WITH_TIMEOUT(!window->isRunning(), JobsDeadlineMs);
    QCOMPARE(Child<QLabel>(*window, QStringLiteral("lbJobSummary"))->text(), sJobListEnded.arg(2));

    QStringList stored;
    // Rows land in a table named after the template, Cities; ordering by job, page and place gives
    // back the capture order, and kyiv sorts before lima, so Kyiv's rows come first.
    for (const QStringList &row :
         server.query(database, QStringLiteral(R"(SELECT "Name", "N" FROM "Cities" ORDER BY job, page, place)")))
        stored << QStringLiteral("\"%1\",\"%2\"").arg(row.at(0), row.at(1));
    QCOMPARE(stored, CityRows(QStringLiteral("Kyiv")) + CityRows(QStringLiteral("Lima")));
    // vintra_jobs keeps each job's state, done for both.
    QCOMPARE(server.query(database, QStringLiteral("SELECT job, state FROM vintra_jobs ORDER BY job")),
             (QList<QStringList>{{QStringLiteral("kyiv"), QStringLiteral("done")},
                                 {QStringLiteral("lima"), QStringLiteral("done")}}));
    QVERIFY(!QFileInfo::exists(out + QStringLiteral("/kyiv.csv")));
    server.dropDatabase(database);
}

void TestJobListWindow::aJobListWithAFaultIsRefusedBeforeAnyJobRuns_data()
{
    // Each list holds one fault, together with the text the refusal must name.
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<QString>("named");
    QTest::newRow("an id given twice names its second line") << QByteArray("id\tCITY\nx\tParis\nx\tLyon\n") << "line 3";
    QTest::newRow("a line with a field too many names its line")
        << QByteArray("id\tCITY\nx\tParis\ny\tLyon\tToo many\n") << "line 3";
    QTest::newRow("a list without an id column says so") << QByteArray("city\nParis\n") << "no column named id";
}

void TestJobListWindow::aJobListWithAFaultIsRefusedBeforeAnyJobRuns()
{
    QFETCH(QByteArray, list);
    QFETCH(QString, named);
    const QString jobs = writeJobs(QStringLiteral("faulty.tsv"), list);
    const QString out = folder_ + QStringLiteral("faulty-out");
    // Request count before the attempt, to show below that no page was fetched.
    const int pagesServed = server_.countRequests("/list");
    auto window = windowFor(jobs, out);
    // The refusal is immediate: startJobs returns false and nothing starts.
    QVERIFY(!window->startJobs());
    QVERIFY(!window->isRunning());
    const QString said = Child<QLabel>(*window, QStringLiteral("lbJobSummary"))->text();
    // The summary must begin as sJobListRefused does with its argument left empty, then name the
    // list file and the fault.
    QVERIFY2(said.startsWith(sJobListRefused.arg(QString())), qPrintable(said));
    QVERIFY2(said.contains(QStringLiteral("faulty.tsv")) && said.contains(named), qPrintable(said));
    // No progress rows, no output folder and no requests: the fault is found before anything runs.
    QCOMPARE(window->progress().rowCount(), 0);
    QVERIFY(!QFileInfo::exists(out));
    QCOMPARE(server_.countRequests("/list"), pagesServed);
}

void TestJobListWindow::theCaptureButtonsMenuRunsAJobListWithTheActiveTemplate()
{
    // A full main window started from the test folder and waited on until its grid is taken up,
    // for at most a minute.
    auto window = StartTestWindow(folder_);
    QTRY_VERIFY_WITH_TIMEOUT(window->gridTakenUp(), 60000);
    auto *run = Child<QAction>(*window, QStringLiteral("acRunJobList"));
    // The job list command must be one of the capture tool button's menu actions, under its
    // language text.
    QVERIFY(Child<QToolButton>(*window, QStringLiteral("tbbCapture"))->menu()->actions().contains(run));
    QCOMPARE(run->text(), sJobListCommand);

    // The job list runs with whichever template the main window has loaded.
    window->core().loadtemplate(template_);
    Child<QSpinBox>(*window, QStringLiteral("spSpeed"))->setValue(0);
    run->trigger();
    // Triggering the action opens a JobListWindow as a child of the main window, titled with the
    // template's name.
    auto *jobsWindow = window->findChild<JobListWindow *>();
    QVERIFY(jobsWindow && jobsWindow->isVisible());
    QCOMPARE(jobsWindow->windowTitle(), sJobListTitle.arg(QStringLiteral("Cities")));

    const QString out = folder_ + QStringLiteral("window-out");
    Child<QLineEdit>(*jobsWindow, QStringLiteral("edJobList"))
        ->setText(writeJobs(QStringLiteral("one.tsv"), "id\tCITY\noslo\tOslo\n"));
    Child<QLineEdit>(*jobsWindow, QStringLiteral("edJobOutDir"))->setText(out);
    QVERIFY(jobsWindow->startJobs());
    QTRY_VERIFY_WITH_TIMEOUT(!jobsWindow->isRunning(), JobsDeadlineMs);
    QCOMPARE(TestEnvironment::csvLines(out + QStringLiteral("/oslo.csv")).mid(1), CityRows(QStringLiteral("Oslo")));
    // The window's own grid took nothing from the job.
    QCOMPARE(window->core().lv->rowCount(), 0);
}

void TestJobListWindow::aWindowClosedMidJobLosesNothingAndTheNextStartGoesOn()
{
    // One job, which has two pages on the server.
    const QString jobs = writeJobs(QStringLiteral("bergen.tsv"), "id\tCITY\nbergen\tBergen\n");
    const QString out = folder_ + QStringLiteral("bergen-out");
    {
        // A pause between the pages keeps the job under way once its first
        // page is in.
        auto window = windowFor(jobs, out, 5);
        // The scope ends while the job waits out the 5-second pause after page 1, so the window is
        // destroyed mid-job.
        QVERIFY(window->startJobs());
        QTRY_VERIFY_WITH_TIMEOUT(window->progress().index(0, JobProgressModel::PagesColumn).data().toInt() == 1,
                                 JobsDeadlineMs);
        QVERIFY(window->isRunning());
    }
    // The job cut off this way has written no CSV file.
    QVERIFY(!QFileInfo::exists(out + QStringLiteral("/bergen.csv")));

    // A second window with no pause, over the same list and output folder.
    auto window = windowFor(jobs, out);
    QVERIFY(window->startJobs());
    QTRY_VERIFY_WITH_TIMEOUT(!window->isRunning(), JobsDeadlineMs);
    QCOMPARE(window->progress().state(0), JobProgressModel::State::Done);
    QCOMPARE(TestEnvironment::csvLines(out + QStringLiteral("/bergen.csv")).mid(1), CityRows(QStringLiteral("Bergen")));
    // The second start went on after the page the first one kept.
    QCOMPARE(served("/list?city=Bergen&p=1"), 1);
}

// QTEST_MAIN makes a QApplication, which the windows need.
QTEST_MAIN(TestJobListWindow)
#include "tst_job_list_window.moc"
