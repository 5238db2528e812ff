/*
 * Works out which task of an array this process is and which jobs of a list that task runs.
 * TaskSlotOf takes the index and the count each from its option, else from the first set
 * environment variable, then parses and checks them. TasksOfJobs groups jobs by the text siteOf
 * gives, orders the groups by size and then by name, and hands each group to the least-loaded
 * task. Because of that ordering, hash iteration order never reaches the result. ShareOf keeps the
 * jobs given to one index.
 */
#include "TaskShare.h"

#include <QHash>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <initializer_list>
#include <queue>

namespace jobs {

namespace {
// A value and where it came from, for messages: "--task-index", "SLURM_ARRAY_TASK_ID".
struct Given {
    QString text;
    QString source;
};

// An option that is present wins even when its text is empty. The environment names are tried in
// the order given.
std::optional<Given> FirstGiven(const std::optional<QString> &option, const char *optionName,
                                const QProcessEnvironment &environment, std::initializer_list<const char *> names)
{
    if (option)
        return Given{*option, QString::fromLatin1(optionName)};
    // An empty variable counts as unset, as in a shell's ${NAME:-}.
    for (const char *name : names)
        if (const QString value = environment.value(QString::fromLatin1(name)); !value.isEmpty())
            return Given{value, QString::fromLatin1(name)};
    return std::nullopt;
}

int WholeNumber(const Given &given)
{
    static const QRegularExpression digits(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]+")));
    const QString text = given.text.trimmed();
    bool ok = false;
    // The anchored digits pattern refuses signs, inner spaces and the empty string; toInt also
    // fails past int's range. So " 7 " gives 7, while "+3", "-1" and "99999999999" all throw.
    const int number = digits.match(text).hasMatch() ? text.toInt(&ok) : -1;
    if (!ok)
        throw JobsError(QStringLiteral("%1 takes a whole number (0 or more), not \"%2\"").arg(given.source, given.text));
    return number;
}

// Checks slots that callers build directly rather than through TaskSlotOf.
void CheckSlot(TaskSlot slot)
{
    if (slot.count < 1)
        throw JobsError(QStringLiteral("the task count must be at least 1, not %1").arg(slot.count));
    if (slot.index < 0 || slot.index >= slot.count)
        throw JobsError(QStringLiteral("the task index %1 is not in 0..%2").arg(slot.index).arg(slot.count - 1));
}
}

TaskSlot TaskSlotOf(const std::optional<QString> &indexOption, const std::optional<QString> &countOption,
                    const QProcessEnvironment &environment)
{
    const std::optional<Given> index =
        FirstGiven(indexOption, "--task-index", environment, {"SLURM_ARRAY_TASK_ID", "JOB_COMPLETION_INDEX"});
    const std::optional<Given> count =
        FirstGiven(countOption, "--task-count", environment, {"SLURM_ARRAY_TASK_COUNT", "VINTRA_TASK_COUNT"});
    if (!index && !count)
        return {};
    if (!count)
        throw JobsError(QStringLiteral("the task index comes from %1 but no task count is given: "
                                       "give --task-count N (or set VINTRA_TASK_COUNT)")
                            .arg(index->source));
    if (!index)
        throw JobsError(
            QStringLiteral("the task count comes from %1 but no task index is given: give --task-index I").arg(count->source));
    // Parsing only after both values are known gives the missing-value messages above precedence
    // over format errors.
    const TaskSlot slot{WholeNumber(*index), WholeNumber(*count)};
    // WholeNumber accepts 0, so a zero count is refused here. The index cannot be negative because
    // it holds digits only.
    if (slot.count < 1)
        throw JobsError(QStringLiteral("%1 is %2: the task count must be at least 1").arg(count->source).arg(slot.count));
    if (slot.index >= slot.count) {
        QString problem = QStringLiteral("the task index %1 (from %2) is not below the task count %3 (from %4): "
                                         "task indexes run from 0 to the count less one")
                              .arg(slot.index)
                              .arg(index->source)
                              .arg(slot.count)
                              .arg(count->source);
        // The resubmission hint fits only when the count came from Slurm.
        if (count->source == QLatin1String("SLURM_ARRAY_TASK_COUNT"))
            problem += QStringLiteral("; a task of an array submitted again on its own needs the array's full "
                                      "size as --task-count");
        throw JobsError(problem);
    }
    return slot;
}

QString SiteOfAddress(const QString &address)
{
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty())
        return {};
    // fromUserInput reads "example.org/x" as an http address. Text it cannot make valid is
    // returned as its own site.
    const QUrl url = QUrl::fromUserInput(trimmed);
    if (!url.isValid())
        return trimmed;
    const QString scheme = url.scheme().toLower();
    int port = url.port(-1);
    if (port < 0 && scheme == QLatin1String("http"))
        port = 80;
    else if (port < 0 && scheme == QLatin1String("https"))
        port = 443;
    QString site = scheme + QStringLiteral("://") + url.host().toLower();
    if (port >= 0)
        site += QLatin1Char(':') + QString::number(port);
    return site;
}

SiteOf SitesByStartPage(const filetemplate::TemplateSettings &settings)
{
    return [settings](const Job &job) {
        return SiteOfAddress(job.start.isEmpty() ? settings.expandedStart(job.variables) : job.start);
    };
}

std::vector<int> TasksOfJobs(const std::vector<Job> &jobs, int count, const SiteOf &siteOf)
{
    // With index 0 this only checks that count is at least 1.
    CheckSlot({0, count});
    std::vector<QString> siteOfJob;
    siteOfJob.reserve(jobs.size());
    QHash<QString, qint64> jobsOfSite;
    for (const Job &job : jobs) {
        siteOfJob.push_back(siteOf(job));
        ++jobsOfSite[siteOfJob.back()];
    }
    std::vector<std::pair<QString, qint64>> sites;
    for (auto it = jobsOfSite.cbegin(); it != jobsOfSite.cend(); ++it)
        sites.emplace_back(it.key(), it.value());
    // Example: sites a:5, b:3 and c:3 across 2 tasks. a goes to task 0 (load 5), b to task 1 (load
    // 3), then c goes to task 1, the lighter one (load 6).
    std::sort(sites.begin(), sites.end(), [](const auto &a, const auto &b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    // The task with the fewest jobs on top, the lowest index among equals.
    using Load = std::pair<qint64, int>;
    // std::greater on (load, index) pairs puts the smallest load on top, and the lower index among
    // equal loads.
    std::priority_queue<Load, std::vector<Load>, std::greater<Load>> tasks;
    for (int task = 0; task < count; ++task)
        tasks.push({0, task});
    QHash<QString, int> taskOfSite;
    for (const auto &[site, size] : sites) {
        const auto [load, task] = tasks.top();
        tasks.pop();
        taskOfSite.insert(site, task);
        tasks.push({load + size, task});
    }
    std::vector<int> taskOfJob;
    taskOfJob.reserve(jobs.size());
    for (const QString &site : siteOfJob)
        taskOfJob.push_back(taskOfSite.value(site));
    return taskOfJob;
}

std::vector<Job> ShareOf(const std::vector<Job> &jobs, TaskSlot slot, const SiteOf &siteOf)
{
    CheckSlot(slot);
    const std::vector<int> tasks = TasksOfJobs(jobs, slot.count, siteOf);
    std::vector<Job> share;
    // tasks[i] belongs to jobs[i], so the share keeps the list's order.
    for (size_t i = 0; i < jobs.size(); ++i)
        if (tasks[i] == slot.index)
            share.push_back(jobs[i]);
    return share;
}

} // namespace jobs
