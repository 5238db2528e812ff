/*
 * Tests how jobs are split among parallel tasks. TaskSlotOf picks a task's index and count from
 * command-line options or environment variables. ShareOf and TasksOfJobs hand each task its jobs,
 * keeping every site whole. SiteOfAddress and SitesByStartPage name a job's site from its start
 * page. Small helpers turn "ID START" texts into jobs, and shares back into space-joined ids, so
 * each data row reads as text. The table tests pin exact errors and shares; the randomised and
 * hash-seed tests check properties for any input: one share per job, whole sites, balance, list
 * order and independence from hash order.
 */
#include "JobFiles.h"

#include "jobs/TaskShare.h"

#include <QHashSeed>
#include <QRandomGenerator>
#include <QtTest>

#include <map>
#include <set>

using namespace JobFiles;
using jobs::Job;
using jobs::TaskSlot;

namespace {
// Marks an option a data row leaves out, so a QString column can carry "absent" apart from the
// empty string, which the "an index given empty" row needs as a given value.
const QString NotGiven = QStringLiteral("<not given>");

// Only the marker becomes nullopt; every other text, the empty one included, is passed on as a
// given option.
std::optional<QString> optionOf(const QString &value)
{
    return value == NotGiven ? std::nullopt : std::optional<QString>(value);
}

QProcessEnvironment environmentOf(const QStringList &assignments)
{
    QProcessEnvironment environment;
    // Each "NAME=VALUE" splits at its first '=' and section(…, 1) keeps all after it, so "A=b=c"
    // sets A to "b=c" and "NAME=" sets an empty value, which the "an empty variable counts as
    // unset" row relies on.
    for (const QString &a : assignments)
        environment.insert(a.section(QLatin1Char('='), 0, 0), a.section(QLatin1Char('='), 1));
    return environment;
}

// Jobs from "ID START" texts.
std::vector<Job> jobsOf(const QStringList &texts)
{
    std::vector<Job> list;
    int line = 1;
    for (const QString &text : texts)
        list.push_back(Job{text.section(QLatin1Char(' '), 0, 0), text.section(QLatin1Char(' '), 1), {}, ++line});
    return list;
}

// An empty share gives "", matching the empty entries the expected shares use for tasks that take
// nothing.
QString idsOf(const std::vector<Job> &list)
{
    QStringList ids;
    for (const Job &job : list)
        ids << job.id;
    return ids.join(QLatin1Char(' '));
}

// The site rule the share tests use: a job's site comes from its start address alone.
const jobs::SiteOf byStartPage = [](const Job &job) { return jobs::SiteOfAddress(job.start); };
}

class TestTaskShare : public QObject {
    Q_OBJECT
private slots:
    void taskSlot_data();
    void taskSlot();
    void shareFollowsTheRule_data();
    void shareFollowsTheRule();
    void everyJobInExactlyOneShareSitesWhole();
    void shareDependsOnlyOnTheInputs();
    void slotOutsideTheCountIsRefused();
    void siteOfAddress_data();
    void siteOfAddress();
    void sitesComeFromTheJobsStartPages();
};

// The index and count columns are read only when error is empty; rows that expect an error put 0
// in both. The rows show the order of sources: the command line, then the Slurm array variables,
// then JOB_COMPLETION_INDEX with VINTRA_TASK_COUNT.
void TestTaskShare::taskSlot_data()
{
    QTest::addColumn<QString>("indexOption");
    QTest::addColumn<QString>("countOption");
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("error"); // empty: none

    const QStringList none;
    // With no option and no variable the slot is task 0 of 1.
    QTest::newRow("nothing anywhere: the one task") << NotGiven << NotGiven << none << 0 << 1 << "";
    QTest::newRow("the command line alone") << "2" << "5" << none << 2 << 5 << "";
    QTest::newRow("a Slurm array task") << NotGiven << NotGiven
                                        << QStringList{"SLURM_ARRAY_TASK_ID=3", "SLURM_ARRAY_TASK_COUNT=4"} << 3 << 4 << "";
    QTest::newRow("a Kubernetes indexed job with the count its deployment sets")
        << NotGiven << NotGiven << QStringList{"JOB_COMPLETION_INDEX=1", "VINTRA_TASK_COUNT=3"} << 1 << 3 << "";
    // The count from the command line overrides the array's count of 1, so index 2 becomes valid
    // below 4.
    QTest::newRow("a resubmitted Slurm task with the array's size on the command line")
        << NotGiven << "4" << QStringList{"SLURM_ARRAY_TASK_ID=2", "SLURM_ARRAY_TASK_COUNT=1"} << 2 << 4 << "";
    QTest::newRow("a resubmitted Slurm task without it is refused, saying what to give")
        << NotGiven << NotGiven << QStringList{"SLURM_ARRAY_TASK_ID=2", "SLURM_ARRAY_TASK_COUNT=1"} << 0 << 0
        << "the task index 2 (from SLURM_ARRAY_TASK_ID) is not below the task count 1 (from SLURM_ARRAY_TASK_COUNT)"
           ": task indexes run from 0 to the count less one; a task of an array submitted again on its own needs "
           "the array's full size as --task-count";
    QTest::newRow("the command line's index wins over Slurm's")
        << "0" << NotGiven << QStringList{"SLURM_ARRAY_TASK_ID=3", "SLURM_ARRAY_TASK_COUNT=4"} << 0 << 4 << "";
    QTest::newRow("Slurm wins over Kubernetes")
        << NotGiven << NotGiven
        << QStringList{"SLURM_ARRAY_TASK_ID=1", "SLURM_ARRAY_TASK_COUNT=2", "JOB_COMPLETION_INDEX=5", "VINTRA_TASK_COUNT=9"}
        << 1 << 2 << "";
    // The empty SLURM_ARRAY_TASK_ID is skipped, so the index falls through to JOB_COMPLETION_INDEX
    // (2) and the count to VINTRA_TASK_COUNT (3).
    QTest::newRow("an empty variable counts as unset")
        << NotGiven << NotGiven << QStringList{"SLURM_ARRAY_TASK_ID=", "JOB_COMPLETION_INDEX=2", "VINTRA_TASK_COUNT=3"}
        << 2 << 3 << "";
    QTest::newRow("spaces around a number are taken off") << " 1 " << "2 " << none << 1 << 2 << "";
    QTest::newRow("an index without a count")
        << NotGiven << NotGiven << QStringList{"JOB_COMPLETION_INDEX=2"} << 0 << 0
        << "the task index comes from JOB_COMPLETION_INDEX but no task count is given: give --task-count N "
           "(or set VINTRA_TASK_COUNT)";
    QTest::newRow("a count without an index") << NotGiven << "4" << none << 0 << 0
                                              << "the task count comes from --task-count but no task index is given: "
                                                 "give --task-index I";
    QTest::newRow("an index that is no number") << "two" << "4" << none << 0 << 0
                                                << "--task-index takes a whole number (0 or more), not \"two\"";
    QTest::newRow("a variable that is no number")
        << NotGiven << NotGiven << QStringList{"SLURM_ARRAY_TASK_ID=1", "SLURM_ARRAY_TASK_COUNT=4x"} << 0 << 0
        << "SLURM_ARRAY_TASK_COUNT takes a whole number (0 or more), not \"4x\"";
    QTest::newRow("a negative index") << "-1" << "4" << none << 0 << 0
                                      << "--task-index takes a whole number (0 or more), not \"-1\"";
    QTest::newRow("an index given empty") << "" << "4" << none << 0 << 0
                                          << "--task-index takes a whole number (0 or more), not \"\"";
    // 99999999999 does not fit an int, so it is refused with the same message as a non-number
    // rather than wrapped.
    QTest::newRow("a number too large for the count")
        << "0" << "99999999999" << none << 0 << 0 << "--task-count takes a whole number (0 or more), not \"99999999999\"";
    QTest::newRow("a count of none") << "0" << "0" << none << 0 << 0
                                     << "--task-count is 0: the task count must be at least 1";
    // Index 4 with count 4 is refused: only 0 to 3 are valid.
    QTest::newRow("an index equal to the count, as a 1-based array gives")
        << "4" << "4" << none << 0 << 0
        << "the task index 4 (from --task-index) is not below the task count 4 (from --task-count): task indexes run "
           "from 0 to the count less one";
}

// Either the call returns a slot, and the row must expect no error, or it throws JobsError and the
// message must match exactly. A row expecting no error fails on the thrown message compared with
// "".
void TestTaskShare::taskSlot()
{
    QFETCH(QString, indexOption);
    QFETCH(QString, countOption);
    QFETCH(QStringList, environment);
    QFETCH(int, index);
    QFETCH(int, count);
    QFETCH(QString, error);
    try {
        const TaskSlot slot = jobs::TaskSlotOf(optionOf(indexOption), optionOf(countOption), environmentOf(environment));
        QVERIFY2(error.isEmpty(), "the slot was taken");
        QCOMPARE(slot.index, index);
        QCOMPARE(slot.count, count);
    } catch (const jobs::JobsError &e) {
        QCOMPARE(e.message(), error);
    }
}

void TestTaskShare::shareFollowsTheRule_data()
{
    QTest::addColumn<QStringList>("jobs"); // "ID START"
    QTest::addColumn<int>("count");
    // Entry i holds task i's ids joined by spaces, in the list's order.
    QTest::addColumn<QStringList>("shares"); // each task's ids, in order

    QTest::newRow("one task takes every job in the list's order")
        << QStringList{"b1 http://b/", "a1 http://a/", "b2 http://b/"} << 1 << QStringList{"b1 a1 b2"};
    // Site a has 3 jobs, b and c 2 each, d 1. a goes to task 0 (a tie at 0, lower index). b goes
    // to task 1. c goes to task 1 (2 against 3), and d goes to task 0 (3 against 4). b comes
    // before c because equal sites go by name. Each share then lists its jobs in the list's order.
    QTest::newRow("the biggest site first, each to the task with the fewest jobs so far")
        << QStringList{"d1 http://d/", "b1 http://b/", "a1 http://a/", "c1 http://c/", "a2 http://a/", "b2 http://b/",
                       "c2 http://c/", "a3 http://a/"}
        << 2 << QStringList{"d1 a1 a2 a3", "b1 c1 b2 c2"};
    // Each site has one job. x goes first by name, to task 0; y goes to task 1; z goes to task 0
    // on the 1–1 tie by index. Task 0 lists z before x because the share keeps the list's order.
    QTest::newRow("sites of as many jobs go by name, tasks of as many jobs by index")
        << QStringList{"z http://z/", "y http://y/", "x http://x/"} << 2 << QStringList{"z x", "y"};
    QTest::newRow("more tasks than sites: the last tasks take nothing")
        << QStringList{"a1 http://a/", "b1 http://b/", "a2 http://a/"} << 4 << QStringList{"a1 a2", "b1", "", ""};
    // Site a's 5 jobs all stay on task 0 even though tasks 1 and 2 end with one job each.
    QTest::newRow("a site with most of the jobs is never split")
        << QStringList{"a1 http://a/", "a2 http://a/", "b1 http://b/", "a3 http://a/", "c1 http://c/", "a4 http://a/",
                       "a5 http://a/"}
        << 3 << QStringList{"a1 a2 a3 a4 a5", "b1", "c1"};
    QTest::newRow("the same host on another port is another site")
        << QStringList{"p1 http://127.0.0.1:8001/", "q1 http://127.0.0.1:8002/", "p2 http://127.0.0.1:8001/x"} << 2
        << QStringList{"p1 p2", "q1"};
    // The letter case of the host and an explicit :80 give one http site; the https address is a
    // separate site.
    QTest::newRow("letter case of the host and the default port make no other site")
        << QStringList{"a http://Site.example/x", "b http://site.example:80/y", "c https://site.example/"} << 2
        << QStringList{"a b", "c"};
}

// Each task's share is asked for on its own with slot {index, count}, and the shares are lined up
// by index.
void TestTaskShare::shareFollowsTheRule()
{
    QFETCH(QStringList, jobs);
    QFETCH(int, count);
    QFETCH(QStringList, shares);
    const std::vector<Job> list = jobsOf(jobs);
    QStringList got;
    for (int index = 0; index < count; ++index)
        got << idsOf(jobs::ShareOf(list, {index, count}, byStartPage));
    QCOMPARE(got, shares);
}

void TestTaskShare::everyJobInExactlyOneShareSitesWhole()
{
    // A fixed seed makes every round repeatable, and context names the round and its sizes in each
    // failure message.
    QRandomGenerator random(20240501);
    for (int round = 0; round < 60; ++round) {
        // 1 to 14 hosts, each on port 8000 or 8001, so up to 28 sites. The job count runs from 0
        // to 79, so empty lists are covered too.
        const int sites = random.bounded(1, 15);
        const int jobCount = random.bounded(0, 80);
        QStringList texts;
        for (int i = 0; i < jobCount; ++i)
            texts << QStringLiteral("job%1 http://site%2.example:%3/p").arg(i).arg(random.bounded(sites)).arg(8000 + random.bounded(2));
        const std::vector<Job> list = jobsOf(texts);
        // Between 1 and 8 tasks, so some rounds have more tasks than sites.
        const int count = random.bounded(1, 9);
        const QString context = QStringLiteral("round %1: %2 jobs, %3 tasks").arg(round).arg(jobCount).arg(count);

        // taskOfJob records the task that took each id, so a second take makes emplace fail.
        // taskOfSite records the first task seen for each site, and later jobs of that site must
        // name the same task.
        std::map<QString, int> taskOfJob, taskOfSite, jobsOfSite;
        std::vector<qint64> load(size_t(count), 0);
        for (int index = 0; index < count; ++index) {
            const std::vector<Job> share = jobs::ShareOf(list, {index, count}, byStartPage);
            int lastLine = 0;
            for (const Job &job : share) {
                QVERIFY2(taskOfJob.emplace(job.id, index).second, qPrintable(context + ": a job in two shares"));
                // Strictly rising lines within one share mean the share keeps the list's order.
                QVERIFY2(job.line > lastLine, qPrintable(context + ": a share out of the list's order"));
                lastLine = job.line;
                const QString site = byStartPage(job);
                const auto [it, first] = taskOfSite.emplace(site, index);
                QVERIFY2(first || it->second == index, qPrintable(context + ": a site split over two tasks"));
                ++load[size_t(index)];
            }
        }
        // Ids are unique and none was taken twice, so equal sizes mean no job was left out.
        QVERIFY2(taskOfJob.size() == list.size(), qPrintable(context + ": a job in no share"));
        for (const Job &job : list)
            ++jobsOfSite[byStartPage(job)];
        // Each site went to the task with the fewest jobs at the time: no
        // task ends more than the biggest site above the smallest.
        int biggest = 0;
        for (const auto &[site, n] : jobsOfSite)
            biggest = std::max(biggest, n);
        const auto [least, most] = std::minmax_element(load.begin(), load.end());
        QVERIFY2(*most - *least <= biggest, qPrintable(context + ": tasks out of balance"));
        // ShareOf is the list filtered by TasksOfJobs.
        const std::vector<int> tasks = jobs::TasksOfJobs(list, count, byStartPage);
        // TasksOfJobs gives a task per list position; each must match the task whose share held
        // that job.
        for (size_t i = 0; i < list.size(); ++i)
            QCOMPARE(tasks[i], taskOfJob.at(list[i].id));
    }
}

void TestTaskShare::shareDependsOnlyOnTheInputs()
{
    QStringList texts;
    for (int i = 0; i < 300; ++i)
        texts << QStringLiteral("j%1 https://s%2.example/").arg(i).arg((i * 7) % 41);
    const std::vector<Job> list = jobsOf(texts);
    // Hash order differs from process to process; a share must not follow it.
    QHashSeed::setDeterministicGlobalSeed();
    const std::vector<int> first = jobs::TasksOfJobs(list, 6, byStartPage);
    QHashSeed::resetRandomGlobalSeed();
    const std::vector<int> second = jobs::TasksOfJobs(list, 6, byStartPage);
    QHashSeed::resetRandomGlobalSeed();
    const std::vector<int> third = jobs::TasksOfJobs(list, 6, byStartPage);
    QCOMPARE(second, first);
    QCOMPARE(third, first);
    // Each task taken alone, in any order, is the same as taken together.
    for (int index : {5, 0, 3}) {
        QStringList expected;
        for (size_t i = 0; i < list.size(); ++i)
            if (first[i] == index)
                expected << list[i].id;
        QCOMPARE(idsOf(jobs::ShareOf(list, {index, 6}, byStartPage)), expected.join(QLatin1Char(' ')));
    }
}

// An index equal to the count, a negative index and a count of 0 are each refused with JobsError.
void TestTaskShare::slotOutsideTheCountIsRefused()
{
    const std::vector<Job> list = jobsOf({"a http://a/"});
    QVERIFY_THROWS_EXCEPTION(jobs::JobsError, jobs::ShareOf(list, {2, 2}, byStartPage));
    QVERIFY_THROWS_EXCEPTION(jobs::JobsError, jobs::ShareOf(list, {-1, 2}, byStartPage));
    QVERIFY_THROWS_EXCEPTION(jobs::JobsError, jobs::TasksOfJobs(list, 0, byStartPage));
}

void TestTaskShare::siteOfAddress_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("site");
    QTest::newRow("scheme, host and the default port") << "http://example.org/a?b=c" << "http://example.org:80";
    QTest::newRow("https's default port") << "https://example.org/" << "https://example.org:443";
    QTest::newRow("a port of its own") << "http://127.0.0.1:8123/page/2" << "http://127.0.0.1:8123";
    QTest::newRow("the host in any letter case") << "HTTP://WWW.Example.ORG/X" << "http://www.example.org:80";
    // An address without a scheme is taken as http.
    QTest::newRow("an address as typed in a browser") << "example.org/search" << "http://example.org:80";
    QTest::newRow("spaces around it") << "  https://a.example/ " << "https://a.example:443";
    // An empty address gives an empty site.
    QTest::newRow("no address") << "" << "";
}

void TestTaskShare::siteOfAddress()
{
    QFETCH(QString, address);
    QFETCH(QString, site);
    QCOMPARE(jobs::SiteOfAddress(address), site);
}

// The template's start page takes HOST, with default.example when HOST is empty, and CITY from
// each job. A job's own start column takes over from the template. So a gives x.example, b (empty
// HOST) gives default.example, c keeps its own https address and port, and d's X.EXAMPLE becomes
// the same site as a.
void TestTaskShare::sitesComeFromTheJobsStartPages()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString templatePath = writeFile(dir, QStringLiteral("search.qtpj"), R"({
  "format": 1,
  "name": "Search",
  "start": "http://${HOST:-default.example}/search?q=${CITY}",
  "records": "tr",
  "columns": [{"caption": "Name"}]
})");
    const QString listPath = writeFile(dir, QStringLiteral("JOBS.tsv"),
                                       tsv({"id|start|HOST|CITY", "a||x.example|Paris", "b|||Lyon",
                                            "c|https://own.example:8443/list|x.example|Nice", "d||X.EXAMPLE|Caen"}));
    // The site function comes from the template read back from its file, not from a start address
    // in the test.
    const jobs::SiteOf siteOf = jobs::SitesByStartPage(filetemplate::ReadTemplateFile(templatePath));
    QStringList sites;
    const jobs::JobList list = jobs::JobList::read(listPath);
    for (const Job &job : list.jobs())
        sites << siteOf(job);
    QCOMPARE(sites, (QStringList{"http://x.example:80", "http://default.example:80", "https://own.example:8443",
                                 "http://x.example:80"}));
}

QTEST_GUILESS_MAIN(TestTaskShare)
#include "tst_task_share.moc"
