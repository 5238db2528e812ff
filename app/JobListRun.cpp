/*
 * Handles the job-list command line. It pulls the job-list options out of the arguments and leaves
 * the rest to the headless capture parser. It then either prints a status table or prepares,
 * starts and awaits a JobListSession in a local event loop, which the session's finished callback
 * quits. An Interrupts object lives for that wait, so Ctrl-C or SIGTERM stops the session at its
 * next page. Argument problems return ExitJobsUsage.
 */
#include "JobListRun.h"

#include "HeadlessCapture.h"
#include "Interrupts.h"
#include "JobListSession.h"
#include "jobs/JobFolder.h"
#include "jobs/JobList.h"
#include "journal/CaptureJournal.h"
#include "results/ResultsDatabase.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QTextStream>

#include <optional>

namespace {
// The options of job lists, taken out before the capture options are read.
struct JobListOptions {
    QString jobsFile;
    QString outDir = QStringLiteral(".");
    QString resultsUrl;
    QString statusOf; // --jobs-status
    int parallel = 1;
    std::optional<QString> taskIndex;
    std::optional<QString> taskCount;
};

// TakeJobOptions removes these names from the arguments; each takes a value, either after '=' or
// as the next argument.
const QStringList JobOptionNames{"--jobs",      "--out-dir",    "--results",   "--parallel",
                                 "--task-index", "--task-count", "--jobs-status"};

// Splits the job list's options from the rest; false with the reason when
// one lacks its value.
bool TakeJobOptions(QStringList &arguments, JobListOptions &options, QString *error)
{
    QStringList rest;
    for (int i = 0; i < arguments.size(); ++i) {
        QString name = arguments[i];
        QString value;
        bool hasValue = false;
        // Splits "--name=value" only when the argument begins with "--" and has '=' past its first
        // character: "--parallel=4" gives name "--parallel" and value "4".
        if (const qsizetype equals = name.indexOf(QLatin1Char('=')); name.startsWith(QLatin1String("--")) && equals > 0) {
            value = name.mid(equals + 1);
            name = name.left(equals);
            hasValue = true;
        }
        if (!JobOptionNames.contains(name)) {
            // An option not in the list is kept exactly as given, '=' included, for
            // ParseHeadlessArguments; the program name at index 0 also stays here.
            rest << arguments[i];
            continue;
        }
        if (!hasValue) {
            if (i + 1 >= arguments.size()) {
                *error = name + QStringLiteral(" needs a value");
                return false;
            }
            value = arguments[++i];
        }
        if (name == QLatin1String("--jobs"))
            options.jobsFile = value;
        else if (name == QLatin1String("--out-dir"))
            options.outDir = value;
        else if (name == QLatin1String("--results"))
            options.resultsUrl = value;
        else if (name == QLatin1String("--jobs-status"))
            options.statusOf = value;
        else if (name == QLatin1String("--task-index"))
            options.taskIndex = value;
        else if (name == QLatin1String("--task-count"))
            options.taskCount = value;
        else {
            // Only --parallel is left by this point; it must parse as an integer from 1 to 16.
            bool ok = false;
            options.parallel = value.toInt(&ok);
            if (!ok || options.parallel < 1 || options.parallel > 16) {
                *error = QStringLiteral("--parallel takes a whole number from 1 to 16");
                return false;
            }
        }
    }
    arguments = rest;
    return true;
}

int PrintStatus(const QString &where, QTextStream &out, QTextStream &err)
{
    try {
        // A location beginning with "postgres" is read as a results database URL; anything else
        // must be a folder of jobs.
        if (where.startsWith(QLatin1String("postgres"))) {
            ResultsDatabase database(where);
            out << formatJobsTable(database.jobsStatus());
            return ExitJobsDone;
        }
        const jobs::JobFolder folder(where);
        if (!QFileInfo(where).isDir()) {
            err << "vintra: " << where << " is not a folder of jobs" << Qt::endl;
            return ExitJobsUsage;
        }
        // A job whose journal has no resume info is listed without progress; otherwise it shows
        // its last page, clamped at 0, and the unsaved grid's row count, or 0 without a grid.
        const auto progressOf = [](const QString &journalPath) -> std::optional<jobs::JobProgress> {
            CaptureJournal journal(journalPath);
            const std::optional<ResumeInfo> info = journal.resumeInfo();
            const std::optional<UnsavedGrid> grid = journal.unsavedGrid();
            if (!info)
                return std::nullopt;
            return jobs::JobProgress{std::max(info->lastPageNumber, 0), grid ? grid->rowCount : 0};
        };
        out << jobs::StatusTable(folder.status(folder.jobsFound(), progressOf));
        return ExitJobsDone;
    } catch (const ResultsError &e) {
        err << "vintra: " << e.message() << Qt::endl;
        // An unreachable database is worth trying again later; any other results error counts as a
        // usage error.
        return e.unreachable() ? ExitJobsRetry : ExitJobsUsage;
    } catch (const std::exception &e) {
        err << "vintra: " << e.what() << Qt::endl;
        return ExitJobsUsage;
    }
}
}

bool WantsJobList(const QStringList &arguments)
{
    // Skips the program name at index 0 and matches both options in their separate and their '='
    // forms.
    for (const QString &a : arguments.mid(1))
        if (a == QLatin1String("--jobs") || a.startsWith(QLatin1String("--jobs=")) || a == QLatin1String("--jobs-status")
            || a.startsWith(QLatin1String("--jobs-status=")))
            return true;
    return false;
}

int RunJobListCommand(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    QStringList rest = arguments;
    JobListOptions jobOptions;
    QString error;
    const auto usage = [&err](const QString &why) {
        err << "vintra: " << why << "\nTry 'vintra --help'." << Qt::endl;
        return ExitJobsUsage;
    };
    if (!TakeJobOptions(rest, jobOptions, &error))
        return usage(error);
    // rest still holds the program name, so a size above 1 means some other argument came with
    // --jobs-status.
    if (!jobOptions.statusOf.isEmpty())
        return rest.size() > 1 ? usage(QStringLiteral("--jobs-status takes no other option")) : PrintStatus(jobOptions.statusOf, out, err);
    bool help = false;
    const std::optional<HeadlessOptions> capture = ParseHeadlessArguments(rest, &error, &help);
    if (!capture)
        return usage(help ? QStringLiteral("--help is not a job") : error);
    // Each job keeps its own file and journal in --out-dir, so capture options naming one output,
    // start page or journal are refused here.
    for (const char *alone : {"out", "start", "resume", "restore", "journal", "detect", "no-journal"})
        if (capture->given.contains(QLatin1String(alone)))
            return usage(QStringLiteral("--jobs keeps a journal and a file per job in --out-dir: leave out --") + QLatin1String(alone));

    JobListRequest request;
    request.jobsFile = jobOptions.jobsFile;
    request.capture = *capture;
    request.outDir = jobOptions.outDir;
    request.resultsUrl = jobOptions.resultsUrl;
    request.parallel = jobOptions.parallel;
    try {
        request.slot = jobs::TaskSlotOf(jobOptions.taskIndex, jobOptions.taskCount);
    } catch (const jobs::JobsError &e) {
        err << "vintra: " << e.message() << Qt::endl;
        return ExitJobsUsage;
    }
    JobListSession session(request, out, err);
    if (const int refused = session.prepare())
        return refused;
    QEventLoop untilAllEnded;
    int exitCode = ExitJobsDone;
    // Set before start(), which still delivers finished, queued, when the share is empty; the code
    // it carries becomes this function's return value.
    session.finished = [&](int code) {
        exitCode = code;
        untilAllEnded.quit();
    };
    // Lives only until the function returns, so its handlers cover just the wait below.
    Interrupts interrupts;
    interrupts.onInterrupt = [&] {
        err << "Stopping at the next page; the jobs left run next time..." << Qt::endl;
        session.stop();
    };
    session.start();
    untilAllEnded.exec();
    return exitCode;
}
