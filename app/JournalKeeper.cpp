/*
 * Stands between a grid and its CaptureJournal, which keeps a file of the grid's steps behind a
 * QLockFile. Every journal call goes through attempt, which on a JournalError shows why, drops the
 * journal and its lock, and tells the caller to change the grid itself. A template change told
 * while the journal does not follow the grid is held until restore or startFresh takes the grid
 * up. rebuilding_ keeps the sorts the journal replays out of it.
 */
#include "JournalKeeper.h"

#include "grid/GridModel.h"
#include "installation/Globals.h"
#include "journal/JournalError.h"
#include "texts/MessageTexts.h"
#include "texts/Notices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>
#include <utility>

bool JournalWanted()
{
    // Only the value off, in any case, turns the journal off; an unset variable leaves it on.
    return qEnvironmentVariable("VINTRA_JOURNAL").compare(QLatin1String("off"), Qt::CaseInsensitive) != 0;
}

namespace {
// Why the journal's folder takes no file, in the system's words (a lock
// file says only that it could not be made).
QString WhyNotWritable(const QString &path)
{
    const QFileInfo file(path);
    std::error_code failure;
    std::filesystem::create_directories(file.absolutePath().toStdString(), failure);
    if (failure)
        return QStringLiteral("its folder %1 cannot be made: %2.")
            .arg(QDir::toNativeSeparators(file.absolutePath()), QString::fromStdString(failure.message()));
    // Appending one byte to the lock file's path tells whether files can be made there. When it
    // succeeds, the probe is removed and the cause stays unknown.
    QFile probe(path + QStringLiteral(".lock"));
    if (probe.open(QIODevice::WriteOnly | QIODevice::Append) && probe.write("0", 1) == 1 && probe.flush()) {
        probe.close();
        probe.remove();
        return QStringLiteral("its lock file cannot be made.");
    }
    return QStringLiteral("%1.").arg(probe.errorString());
}
}

JournalKeeper::JournalKeeper(GridModel &grid, Notices &notices) : grid_(grid), notices_(notices) {}

JournalKeeper::~JournalKeeper()
{
    // The journal's threads end and its file closes before the lock goes.
    journal_.reset();
}

bool JournalKeeper::open(const QString &path)
{
    journal_.reset();
    lock_.reset();
    path_ = QFileInfo(path).absoluteFilePath();
    QDir().mkpath(QFileInfo(path_).absolutePath());
    // Two programs following two grids in one file would each undo the
    // other's steps. A lock left by a killed program is taken over.
    auto lock = std::make_unique<QLockFile>(path_ + QStringLiteral(".lock"));
    // With a stale time of zero, the lock's age never makes it stale; tryLock waits up to 100 ms.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(100)) {
        // LockFailedError means another process holds the lock. Any other error means the file
        // could not be made, and its cause is sought.
        if (lock->error() == QLockFile::LockFailedError)
            notices_.showMessage((CommandLineRun ? sJournalInUseCommandLine : sJournalInUse)
                                     .arg(QDir::toNativeSeparators(path_)));
        else
            notices_.showMessage(sJournalDropped.arg(QDir::toNativeSeparators(path_), WhyNotWritable(path_)));
        return false;
    }
    try {
        journal_ = std::make_unique<CaptureJournal>(path_);
    } catch (const JournalError &error) {
        notices_.showMessage(sJournalDropped.arg(QDir::toNativeSeparators(path_), error.message()));
        return false;
    }
    // The lock is kept only once the journal has opened; on a failure above, the local lock is
    // released as it goes out of scope.
    lock_ = std::move(lock);
    if (!journal_->notice().isEmpty())
        notices_.showMessage(journal_->notice());
    return true;
}

void JournalKeeper::drop(const JournalError &error)
{
    notices_.showMessage(sJournalDropped.arg(QDir::toNativeSeparators(path_), error.message()));
    journal_.reset();
    lock_.reset();
}

template <typename Step> bool JournalKeeper::attempt(Step &&step)
{
    // Without a journal nothing is tried, and false tells the caller to change the grid itself.
    if (!journal_)
        return false;
    try {
        step(*journal_);
        return true;
    } catch (const JournalError &error) {
        drop(error);
        return false;
    }
}

std::optional<UnsavedGrid> JournalKeeper::unsavedGrid() const
{
    try {
        return journal_ ? journal_->unsavedGrid() : std::nullopt;
    } catch (const JournalError &) {
        return std::nullopt; // restore() finds the fault and says so
    }
}

std::optional<ResumeInfo> JournalKeeper::resumeInfo() const
{
    try {
        return journal_ ? journal_->resumeInfo() : std::nullopt;
    } catch (const JournalError &) {
        return std::nullopt;
    }
}

bool JournalKeeper::restore()
{
    if (!journal_)
        return false;
    rebuilding_ = true;
    try {
        journal_->restore(grid_);
        rebuilding_ = false;
        tookUpGrid();
        return true;
    } catch (const JournalError &error) {
        rebuilding_ = false;
        // Rows restored before the fault are cleared, so a failed restore leaves an empty grid.
        grid_.clear();
        if (!error.damaged()) {
            drop(error);
            return false;
        }
        // A damaged file is moved aside and a new journal is started, so the program keeps one;
        // any other fault drops the journal.
        const QString movedTo = setAside();
        notices_.showMessage(sJournalDamaged.arg(QDir::toNativeSeparators(path_), error.message(),
                                                 QDir::toNativeSeparators(movedTo)));
        startFresh();
        return false;
    }
}

void JournalKeeper::startFresh()
{
    if (attempt([this](CaptureJournal &journal) { journal.startFresh(grid_); }))
        tookUpGrid();
}

void JournalKeeper::tookUpGrid()
{
    // std::exchange empties the held template, so it is recorded once, through templateChanged.
    if (const auto before = std::exchange(templateBefore_, std::nullopt))
        templateChanged(before->first, before->second);
}

QString JournalKeeper::setAside()
{
    if (!journal_)
        return QString();
    // The journal closes before its file is moved, and a new one opens at the same path.
    journal_.reset();
    QString movedTo;
    try {
        movedTo = CaptureJournal::setAside(path_);
        journal_ = std::make_unique<CaptureJournal>(path_);
    } catch (const JournalError &error) {
        drop(error);
    }
    return movedTo;
}

void JournalKeeper::runBegun(const QString &templatePath, const QString &templateName, bool resumes,
                             const QByteArray &settings)
{
    attempt([&](CaptureJournal &journal) { journal.beginRun(templatePath, templateName, resumes, settings); });
}

void JournalKeeper::addRow(const QStringList &items)
{
    // With a journal, the row reaches the grid only through it; without one, or on a failure, the
    // row is added directly.
    if (!attempt([&](CaptureJournal &journal) { journal.addRow(items); }))
        grid_.addRow(items);
}

void JournalKeeper::pageKept(int page, const QString &address, const QString &nextAddress)
{
    attempt([&](CaptureJournal &journal) {
        journal.commitPage(page, address, nextAddress);
        // pageKept returns only once the journal has kept the page.
        journal.waitUntilKept();
    });
}

void JournalKeeper::runEnded(RunEnd outcome)
{
    attempt([&](CaptureJournal &journal) { journal.endRun(outcome); });
}

int JournalKeeper::deleteRows(const QList<int> &positions)
{
    int deleted = 0;
    const int before = grid_.rowCount();
    if (attempt([&](CaptureJournal &journal) { deleted = journal.deleteRows(positions); }))
        return deleted;
    // Without a journal, or one that failed before it took the rows out.
    if (grid_.rowCount() == before)
        return grid_.removeRows(positions);
    return before - grid_.rowCount();
}

void JournalKeeper::clearGrid()
{
    attempt([](CaptureJournal &journal) { journal.clearGrid(); });
    if (grid_.rowCount() > 0)
        grid_.clear();
}

int JournalKeeper::deduplicate(const TDupeArray &flags)
{
    int removed = 0;
    const int before = grid_.rowCount();
    if (attempt([&](CaptureJournal &journal) { removed = journal.deduplicate(flags); }))
        return removed;
    // As in deleteRows, an unchanged row count means the journal removed nothing, so the grid is
    // deduplicated directly.
    if (grid_.rowCount() == before)
        return Deduplicate(grid_, flags);
    return before - grid_.rowCount();
}

void JournalKeeper::gridSorted(int column, Qt::SortOrder order)
{
    if (rebuilding_ || !following())
        return;
    attempt([&](CaptureJournal &journal) { journal.recordSort(column, order); });
}

void JournalKeeper::columnsChanged()
{
    if (!following())
        return; // taken up with the grid
    attempt([](CaptureJournal &journal) { journal.recordColumns(); });
}

void JournalKeeper::templateChanged(const QString &path, const QString &name)
{
    if (!following()) {
        // A later change replaces a held one, so only the last template is recorded when the grid
        // is taken up.
        templateBefore_ = std::pair{path, name};
        return;
    }
    attempt([&](CaptureJournal &journal) {
        journal.recordTemplate(path, name);
        journal.recordColumns();
    });
}

void JournalKeeper::saved(const QString &fileName)
{
    attempt([&](CaptureJournal &journal) { journal.recordSaved(fileName); });
}

std::optional<UndoStep> JournalKeeper::undoStep() const
{
    try {
        return journal_ ? journal_->undoStep() : std::nullopt;
    } catch (const JournalError &) {
        return std::nullopt;
    }
}

bool JournalKeeper::undo()
{
    // Without a step to undo, false comes at once. The undo itself runs with rebuilding_ set, so
    // its sorts are not recorded.
    if (!undoStep())
        return false;
    rebuilding_ = true;
    const bool done = attempt([](CaptureJournal &journal) { journal.undo(); });
    rebuilding_ = false;
    return done;
}
