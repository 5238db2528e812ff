// What the journal holds, as the restore offer and a resume ask for it.

#include "CaptureJournal.h"

#include "JournalSteps.h"
#include "JournalWriter.h"
#include "SqliteDatabase.h"

// Waits for the writer first so that committed pages are read. Starts from the grid record's
// counts, which hold as of step counted_seq, then walks the pages after that step. With no grid
// record it returns zero rows, zero pages and not dirty.
CaptureJournal::Counts CaptureJournal::readCounts() const
{
    settle();
    Counts counts;
    SqliteStatement read(*db_, "SELECT rows, pages, dirty, changed_at, counted_seq FROM grid WHERE id = 1");
    if (!read.step())
        return counts;
    counts.rows = static_cast<int>(read.integer(0));
    counts.pages = static_cast<int>(read.integer(1));
    counts.dirty = read.integer(2) != 0;
    counts.changedAt = read.integer(3);
    const std::int64_t counted = read.integer(4);
    read.reset();
    // Pages committed since: each carries the row count after it.
    SqliteStatement pages(*db_, "SELECT count, extra, at, number FROM log WHERE kind = ?1 AND seq > ?2 ORDER BY seq");
    pages.bind(1, JournalStep::Page).bind(2, counted);
    while (pages.step()) {
        // The extra column carries the row count after the page; steps come in seq order, so the
        // last page's count wins.
        counts.rows = static_cast<int>(pages.integer(1));
        // Only pages numbered 0 or more count. The first page that startFresh() writes from an
        // existing grid is numbered -1.
        if (pages.integer(3) >= 0)
            ++counts.pages;
        // A page that added no rows leaves the dirty flag and change time as they were.
        if (pages.integer(0) > 0) {
            counts.dirty = true;
            counts.changedAt = pages.integer(2);
        }
    }
    pages.reset();
    return counts;
}

std::optional<UnsavedGrid> CaptureJournal::unsavedGrid() const
{
    // While a grid is followed, the counts kept in memory are current, so the file is not read.
    const Counts counts = grid_ ? counts_ : readCounts();
    // A saved grid or an empty grid offers nothing to restore.
    if (!counts.dirty || counts.rows == 0)
        return std::nullopt;
    UnsavedGrid grid;
    grid.rowCount = counts.rows;
    grid.lastChange = QDateTime::fromMSecsSinceEpoch(counts.changedAt);
    grid.templatePath = templatePath();
    grid.templateName = templateName();
    grid.pageCount = counts.pages;
    return grid;
}

std::optional<ResumeInfo> CaptureJournal::resumeInfo() const
{
    settle();
    // The run that started afresh last, and the runs that resumed it.
    SqliteStatement start(*db_, "SELECT seq FROM log WHERE kind = ?1 AND number = 0 ORDER BY seq DESC LIMIT 1");
    start.bind(1, JournalStep::RunStart);
    if (!start.step())
        return std::nullopt;
    const std::int64_t first = start.integer(0);
    start.reset();

    ResumeInfo info;
    // Template and settings come from the newest run start, which may be a resume. This step keeps
    // the template name in its next column.
    SqliteStatement latest(*db_, "SELECT seq, address, next, data FROM log WHERE kind = ?1 ORDER BY seq DESC LIMIT 1");
    latest.bind(1, JournalStep::RunStart);
    // The step is not checked because the query above already found a run start.
    latest.step();
    const std::int64_t lastStart = latest.integer(0);
    info.templatePath = latest.text(1);
    info.templateName = latest.text(2);
    info.runSettings = latest.blob(3).toByteArray();
    latest.reset();

    SqliteStatement page(*db_, "SELECT number, address, next FROM log WHERE kind = ?1 AND seq > ?2 AND number >= 0 "
                               "ORDER BY seq DESC LIMIT 1");
    page.bind(1, JournalStep::Page).bind(2, first);
    if (page.step()) {
        info.lastPageNumber = static_cast<int>(page.integer(0));
        info.lastPageAddress = page.text(1);
        info.nextAddress = page.text(2);
    }
    page.reset();
    SqliteStatement count(*db_, "SELECT COUNT(*) FROM log WHERE kind = ?1 AND seq > ?2 AND number >= 0");
    count.bind(1, JournalStep::Page).bind(2, first);
    count.step();
    info.pageCount = static_cast<int>(count.integer(0));
    count.reset();
    SqliteStatement end(*db_, "SELECT number FROM log WHERE kind = ?1 AND seq > ?2 ORDER BY seq DESC LIMIT 1");
    end.bind(1, JournalStep::RunEnd).bind(2, lastStart);
    // With no run end after the newest start, outcome stays Unfinished: the run was cut off.
    if (end.step())
        info.outcome = static_cast<RunEnd>(end.integer(0));
    end.reset();
    return info;
}

QString CaptureJournal::templatePath() const
{
    settle();
    SqliteStatement read(*db_, "SELECT template_path FROM grid WHERE id = 1");
    return read.step() ? read.text(0) : QString();
}

QString CaptureJournal::templateName() const
{
    settle();
    SqliteStatement read(*db_, "SELECT template_name FROM grid WHERE id = 1");
    return read.step() ? read.text(0) : QString();
}

int CaptureJournal::storedRowCount() const
{
    settle();
    // Pages whose rows were reclaimed have null data. Rows still waiting for the next page are
    // added on: pages of 50 and 30 with 5 waiting give 85.
    SqliteStatement read(*db_, "SELECT COALESCE(SUM(count), 0) FROM log WHERE kind = ?1 AND data IS NOT NULL");
    read.bind(1, JournalStep::Page);
    read.step();
    return static_cast<int>(read.integer(0)) + pendingRows_;
}

std::optional<UndoStep> CaptureJournal::undoStep() const
{
    // Read from memory only. The newest removal is the one undo() brings back.
    if (undoable_.empty())
        return std::nullopt;
    const Undoable &last = undoable_.back();
    return UndoStep{last.kind, last.rows, QDateTime::fromMSecsSinceEpoch(last.at)};
}

