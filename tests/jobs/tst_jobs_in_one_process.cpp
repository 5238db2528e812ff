// A job list run by one process, its jobs one after another in the same
// browsers: each job writes what the same capture run alone writes, page
// by page, whatever the jobs before it left behind (rows in the grid, the
// template's state, cookies, the page counter); and a list killed in the
// middle of a job goes on with that job from its journal.
#include "TestEnvironment.h"
#include "TestHttpServer.h"

#include <httplib.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <csignal>
#include <map>
#include <thread>

namespace {
const QString Vintra = QStringLiteral(VINTRA_BIN_DIR "/vintra");

// What each city's list shows. Every page sets a cookie naming its city; a
// first page asked with that cookie (a visit before) shows one record more.
struct City {
    int pages;
    bool phones;         // false: the template's phone column finds nothing
    bool lastPageEmpty;  // the last page lists no record
    std::string names;   // the records' names, the same for cities that share them
};
const std::map<std::string, City> Cities{
    {"alpha", {3, true, false, "Shop"}},
    {"beta", {1, true, false, "Shop"}},   // alpha's first page again
    {"gamma", {2, false, true, "Stall"}},
    {"delta", {2, false, false, "Kiosk"}},
    {"epsilon", {2, true, false, "Booth"}},
    {"slow", {3, true, false, "Stand"}}, // its second page waits for the test
};
constexpr int RecordsPerPage = 4;
}

class TestJobsInOneProcess : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase() { releaseSlowPage_ = true; }
    void aJobOfAListTakesWhatItTakesAlone_data();
    void aJobOfAListTakesWhatItTakesAlone();
    void aListKilledInAJobGoesOnWithThatJobFromItsJournal();

private:
    struct Alone {
        QByteArray csv;
        QStringList pageLines;
        QStringList templateMessages;
    };
    // The capture of one city run alone, without a journal.
    Alone captureAlone(const QString &city);
    void writeJobs(const QString &path, const QStringList &cities);
    QStringList listArguments(const QString &jobs, const QString &outDir) const;
    // The lines of `out` a job list printed for `job`, without "job ID ",
    // that start with `head`.
    static QStringList linesOf(const QString &out, const QString &job, const QString &head);
    static QByteArray fileBytes(const QString &path);

    TestHttpServer site_;
    QString folder_;
    QString template_;
    std::atomic<bool> releaseSlowPage_{false};
    std::map<QString, Alone> alone_;
    TestEnvironment::ProgramRun list_;
    QString listDir_;
};

void TestJobsInOneProcess::initTestCase()
{
    site_.get("/list", [this](const httplib::Request &request, httplib::Response &response) {
        const std::string name = request.get_param_value("city");
        const int page = std::stoi(request.get_param_value("p"));
        const auto found = Cities.find(name);
        if (found == Cities.end()) {
            response.status = 404;
            return;
        }
        const City &city = found->second;
        for (int waited = 0; name == "slow" && page == 2 && !releaseSlowPage_ && waited < 120000; waited += 20)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::string html = "<html><body><table id='shops'>";
        const std::string cookies = request.get_header_value("Cookie");
        if (page == 1 && cookies.find("seen=") != std::string::npos)
            html += "<tr class='record'><td class='name'>Returning visitor</td><td class='phone'>0</td></tr>";
        const bool empty = city.lastPageEmpty && page == city.pages;
        for (int r = 1; r <= RecordsPerPage && !empty; ++r) {
            html += "<tr class='record'><td class='name'>" + city.names + " " + std::to_string(page) + "-"
                    + std::to_string(r) + "</td>";
            if (city.phones)
                html += "<td class='phone'>+" + std::to_string(page * 100 + r) + "</td>";
            html += "</tr>";
        }
        // The first record of the page before, shown again: a job keeps it once.
        if (page > 1 && !empty)
            html += "<tr class='record'><td class='name'>" + city.names + " " + std::to_string(page - 1)
                    + "-1</td>" + (city.phones ? "<td class='phone'>+" + std::to_string((page - 1) * 100 + 1) + "</td>" : "")
                    + "</tr>";
        html += "</table>";
        if (page < city.pages)
            html += "<a rel='next' href='/list?city=" + name + "&p=" + std::to_string(page + 1) + "'>Next</a>";
        html += "</body></html>";
        response.set_header("Set-Cookie", "seen=" + name + "; Path=/");
        response.set_content(html, "text/html");
    });
    site_.start();
    folder_ = TestEnvironment::freshFolder(QStringLiteral("jobs-in-one-process"));
    template_ = folder_ + QStringLiteral("/shops.qtpj");
    const QByteArray json = R"({
  "format": 1, "name": "Shops", "author": "tests", "note": "a generated list per city",
  "start": ")" + site_.base().toUtf8() + R"(/list?city=${CITY}&p=1",
  "records": "#shops tr.record",
  "columns": [
    {"caption": "Name", "width": 200, "selector": ".name"},
    {"caption": "Phone", "width": 80, "selector": ".phone"}
  ],
  "next": {"kind": "link", "selector": "a[rel~='next']"}
})";
    QVERIFY(TestEnvironment::writeFile(template_, json));

    for (const QString city : {"alpha", "beta", "gamma", "delta"})
        alone_[city] = captureAlone(city);
    const QString jobs = folder_ + QStringLiteral("/jobs.tsv");
    writeJobs(jobs, {"alpha", "beta", "gamma", "delta"});
    listDir_ = folder_ + QStringLiteral("/list");
    list_ = TestEnvironment::runProgram(Vintra, listArguments(jobs, listDir_));
    QVERIFY2(list_.code == 0, qPrintable(list_.all()));
}

TestJobsInOneProcess::Alone TestJobsInOneProcess::captureAlone(const QString &city)
{
    const QString csv = folder_ + QStringLiteral("/alone-%1.csv").arg(city);
    const TestEnvironment::ProgramRun run = TestEnvironment::runProgram(
        Vintra, {QStringLiteral("--capture"), template_, QStringLiteral("--set"), QStringLiteral("CITY=") + city,
                 QStringLiteral("--no-journal"), QStringLiteral("--out"), csv});
    Alone alone;
    if (run.code != 0) {
        qWarning("%s alone ended %d: %s", qPrintable(city), run.code, qPrintable(run.all()));
        return alone;
    }
    alone.csv = fileBytes(csv);
    static const QRegularExpression pageLine(QStringLiteral("^page \\d+: .*$"), QRegularExpression::MultilineOption);
    for (auto it = pageLine.globalMatch(run.out); it.hasNext();)
        alone.pageLines << it.next().captured(0);
    for (const QString &line : run.err.split(QLatin1Char('\n')))
        if (line.startsWith(QStringLiteral("shops.qtpj: ")))
            alone.templateMessages << line;
    return alone;
}

void TestJobsInOneProcess::writeJobs(const QString &path, const QStringList &cities)
{
    QByteArray text = "id\tCITY\n";
    for (const QString &city : cities)
        text += city.toUtf8() + '\t' + city.toUtf8() + '\n';
    QVERIFY(TestEnvironment::writeFile(path, text));
}

QStringList TestJobsInOneProcess::listArguments(const QString &jobs, const QString &outDir) const
{
    return {QStringLiteral("--jobs"), jobs, QStringLiteral("--capture"), template_, QStringLiteral("--out-dir"), outDir};
}

QStringList TestJobsInOneProcess::linesOf(const QString &out, const QString &job, const QString &head)
{
    QStringList lines;
    const QString prefix = QStringLiteral("job %1").arg(job);
    for (const QString &line : out.split(QLatin1Char('\n'))) {
        if (!line.startsWith(prefix + QLatin1Char(' ')) && !line.startsWith(prefix + QLatin1Char(':')))
            continue;
        QString rest = line.mid(prefix.size());
        rest = rest.startsWith(QStringLiteral(": ")) ? rest.mid(2) : rest.mid(1);
        if (rest.startsWith(head))
            lines << rest;
    }
    return lines;
}

QByteArray TestJobsInOneProcess::fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TestJobsInOneProcess::aJobOfAListTakesWhatItTakesAlone_data()
{
    QTest::addColumn<QString>("job");
    QTest::addColumn<bool>("templateTells"); // of its pages, alone
    QTest::newRow("the first job, on pages that show a record of the page before again")
        << QStringLiteral("alpha") << false;
    QTest::newRow("a job whose rows the job before took already, after a visit that left a cookie")
        << QStringLiteral("beta") << false;
    QTest::newRow("a job whose template misses a column and ends on a page without records")
        << QStringLiteral("gamma") << true;
    QTest::newRow("a job after one whose template told of a missing column and found no records")
        << QStringLiteral("delta") << true;
}

void TestJobsInOneProcess::aJobOfAListTakesWhatItTakesAlone()
{
    QFETCH(QString, job);
    QFETCH(bool, templateTells);
    const Alone &alone = alone_[job];
    QVERIFY2(!alone.csv.isEmpty(), "the capture alone wrote nothing");
    QCOMPARE(!alone.templateMessages.isEmpty(), templateTells);
    QCOMPARE(fileBytes(listDir_ + QStringLiteral("/%1.csv").arg(job)), alone.csv);
    // The same pages, numbered from 1, with the same rows read, added and in
    // the grid after each.
    QCOMPARE(linesOf(list_.out, job, QStringLiteral("page ")), alone.pageLines);
    // What the template told of the pages, told again for each job.
    QCOMPARE(linesOf(list_.err, job, QStringLiteral("shops.qtpj: ")), alone.templateMessages);
}

void TestJobsInOneProcess::aListKilledInAJobGoesOnWithThatJobFromItsJournal()
{
    const Alone slowAlone = [this] {
        releaseSlowPage_ = true;
        Alone alone = captureAlone(QStringLiteral("slow"));
        releaseSlowPage_ = false;
        return alone;
    }();
    QVERIFY(!slowAlone.csv.isEmpty());
    const QString outDir = folder_ + QStringLiteral("/killed");
    const QString jobs = folder_ + QStringLiteral("/killed.tsv");
    writeJobs(jobs, {"alpha", "slow", "beta"});

    // Killed once the slow job's first page is kept, its second on the way.
    QProcess vintra;
    vintra.start(Vintra, listArguments(jobs, outDir));
    QVERIFY(vintra.waitForStarted());
    QByteArray out;
    QDeadlineTimer deadline(180000);
    while (!out.contains("job slow page 1:") && !deadline.hasExpired() && vintra.state() == QProcess::Running) {
        vintra.waitForReadyRead(200);
        out += vintra.readAllStandardOutput();
    }
    QVERIFY2(out.contains("job slow page 1:"), out.constData());
    ::kill(pid_t(vintra.processId()), SIGKILL);
    QVERIFY(vintra.waitForFinished(60000));
    releaseSlowPage_ = true;
    QVERIFY(QFile::exists(outDir + QStringLiteral("/alpha.csv")));
    QVERIFY(!QFile::exists(outDir + QStringLiteral("/slow.csv")));

    // Run again with a new job first: the slow job goes on in browsers a
    // job used before it.
    writeJobs(jobs, {"epsilon", "alpha", "slow", "beta"});
    const TestEnvironment::ProgramRun again = TestEnvironment::runProgram(Vintra, listArguments(jobs, outDir));
    QVERIFY2(again.code == 0, qPrintable(again.all()));
    QVERIFY2(again.out.contains(QStringLiteral("job alpha: done before")), qPrintable(again.out));
    QVERIFY2(again.out.contains(QStringLiteral("job slow: resuming after page 1")), qPrintable(again.out));
    QCOMPARE(linesOf(again.out, QStringLiteral("slow"), QStringLiteral("page ")), slowAlone.pageLines.mid(1));
    QCOMPARE(fileBytes(outDir + QStringLiteral("/slow.csv")), slowAlone.csv);
    for (const QString job : {"alpha", "beta"})
        QCOMPARE(fileBytes(outDir + QStringLiteral("/%1.csv").arg(job)), alone_[job].csv);
    QCOMPARE(fileBytes(outDir + QStringLiteral("/epsilon.csv")), captureAlone(QStringLiteral("epsilon")).csv);
}

QTEST_MAIN(TestJobsInOneProcess)
#include "tst_jobs_in_one_process.moc"
