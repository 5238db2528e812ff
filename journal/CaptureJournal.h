#pragma once

#include "grid/Dedupe.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class GridModel;
class SqliteDatabase;
class SqliteStatement;
class WalCheckpointer;
class JournalWriter;
namespace RowPack {
struct Row;
}

// How a capture run ended, as far as the journal knows. A run that never
// recorded its end was cut off by a crash or a kill.
enum class RunEnd { Completed = 1, Stopped = 2, CutShort = 3, Unfinished = 0 };

// What the journal holds of a grid that was changed since it was last saved.
struct UnsavedGrid {
    int rowCount = 0;
    QDateTime lastChange;
    QString templatePath;
    QString templateName;
    int pageCount = 0;
};

// Where the last capture run stood when it ended or was cut off.
struct ResumeInfo {
    QString templatePath;
    QString templateName;
    int lastPageNumber = -1; // -1: no page committed yet
    QString lastPageAddress;
    QString nextAddress; // empty: the template turns the page by a button
    int pageCount = 0;
    RunEnd outcome = RunEnd::Unfinished;
    // What the last run was started with, as its starter gave it (empty:
    // nothing kept, a file of an older program).
    QByteArray runSettings;
};

enum class UndoKind { Delete = 3, Deduplicate = 4, Clear = 5 };
struct UndoStep {
    UndoKind kind = UndoKind::Delete;
    int rowCount = 0;
    QDateTime at;
};

// A record of the grid on disk (SQLite, write-ahead log), from which the
// grid comes back as the user last saw it after a crash, a kill or a close,
// a capture run resumes at its next page, and removals are undone.
//
// Each step is one transaction. A page is written by the journal's writer
// thread while the capture goes on, and is in the file once
// waitUntilKept() returns (call it before asking for the next page); every
// other step is in the file when its call returns. The file stays sound
// when the process is killed at any moment: the pages written are there at
// the next start, a page half-written is not.
//
// The journal follows one grid. After opening it, take the grid up with
// restore() or startFresh(); from then on every change to the grid's rows
// goes through the journal (addRow, deleteRows, clearGrid, deduplicate) or
// is told to it (recordSort, recordColumns, recordTemplate, recordSaved).
// The grid must outlive the journal.
// Any method may raise JournalError; the journal is then of no further use
// and the caller goes on without it.
//
// Space: the rows of the current grid, the rows taken out by the last
// kUndoSteps removals (kept for Undo), and rows removed before those until
// their space is reclaimed, which happens once they outnumber the rest; so
// at most about twice the grid and its undo steps, plus 4 bytes a row for
// the order and a few hundred bytes per page of the latest run. A grid of
// a million rows of 225 bytes takes 250 to 500 MB.
class CaptureJournal {
public:
    // Undoable removals kept; an older one becomes final.
    static constexpr int kUndoSteps = 10;
    // Re-sorts kept in the record of steps while removals can still be
    // undone; each costs a sort of the grid when the journal rebuilds it.
    // One more makes the removals before them final.
    static constexpr int kSortsKeptForUndo = 3;

    // The file under the user's data folder: .../Vintra/journal.sqlite.
    static QString defaultPath();

    // Opens the journal at `path`, creating it and its folder when missing.
    // A file that is damaged or of an older layout is moved aside and a new
    // journal started (notice() says so). Raises JournalError when the file
    // cannot be created or written (read-only folder, full disk) or was
    // written by a newer layout (it is then left untouched).
    explicit CaptureJournal(const QString &path);
    ~CaptureJournal();
    CaptureJournal(const CaptureJournal &) = delete;
    CaptureJournal &operator=(const CaptureJournal &) = delete;

    QString path() const;
    // Empty, or what happened to a file that could not be used.
    QString notice() const { return notice_; }
    // Moves a journal file (and its side files) aside; returns the new name.
    static QString setAside(const QString &path);

    // ---- what the journal holds from before
    std::optional<UnsavedGrid> unsavedGrid() const;
    std::optional<ResumeInfo> resumeInfo() const;
    QString templatePath() const;
    QString templateName() const;
    // Rows whose texts the journal holds: the grid's, those kept for Undo,
    // and those removed for good whose space is not reclaimed yet.
    int storedRowCount() const;

    // ---- taking up a grid
    // Rebuilds `grid` (emptied first) as the journal holds it: columns,
    // rows, their order and sort state. The journal follows it from then on.
    // On a JournalError that says damaged(), setAside() is the remedy.
    void restore(GridModel &grid);
    // Forgets the grid it held and follows `grid` as it stands. The rows of
    // a grid taken up in a column order come back in caption order.
    void startFresh(GridModel &grid);
    // A grid is taken up (restore() or startFresh()): the steps below may
    // be recorded.
    bool follows() const { return grid_ != nullptr; }

    // ---- capture
    // `resumes`: the run goes on with a run cut off before.
    // `settings` (any text; the run's options) come back in resumeInfo().
    void beginRun(const QString &templatePath, const QString &templateName, bool resumes = false,
                  const QByteArray &settings = {});
    // Adds a row to the grid (GridModel::addRow) and holds it for the page.
    int addRow(const QStringList &items);
    // Hands the rows added since the last page to the journal's writer as
    // page `pageNumber` and returns at once; the page is in the file when
    // waitUntilKept() returns (every other call of the journal waits for it
    // too).
    void commitPage(int pageNumber, const QString &address, const QString &nextAddress);
    // Returns once every committed page is in the file. Call it before
    // asking for the next page. Raises the JournalError of a page that could
    // not be written.
    void waitUntilKept() { settle(); }
    void endRun(RunEnd outcome);

    // ---- grid commands, done on the grid and recorded
    // Positions as the grid stands; out of range ones are passed over.
    int deleteRows(const QList<int> &positions);
    void clearGrid();
    int deduplicate(const TDupeArray &flags);
    // After the grid itself sorted (a header click sorts it through the view).
    void recordSort(int column, Qt::SortOrder order);
    void recordColumns();
    void recordTemplate(const QString &path, const QString &name);
    // The grid was saved: nothing is unsaved until the next change.
    void recordSaved(const QString &fileName);

    // ---- undo of removals (delete, clear, de-duplicate)
    std::optional<UndoStep> undoStep() const;
    // Brings back the rows the last removal took out, where they would stand
    // had it never happened; what came after it (pages, sorts) stays. With
    // nothing after it, that is the grid as it was before the removal. The
    // grid is rebuilt from the journal.
    void undo();

private:
    struct Undoable {
        std::int64_t seq;
        UndoKind kind;
        int rows;
        qint64 at;
    };
    using SortStep = std::pair<int, int>; // column, order

    void settle() const;
    void openSchema();
    void useWriteAheadLog();
    void prepare();
    void requireFollowing() const;
    std::uint32_t tagOf(int row) const;
    void flushPending(qint64 now);
    void insertStep(int kind, qint64 now, std::int64_t firstId, std::int64_t count, std::int64_t number,
                    std::int64_t extra, const QString &address, const QString &next, QByteArrayView data);
    // The grid's counts as of the last step: the grid record holds them as
    // of step counted_seq, and pages after it carry their own.
    struct Counts {
        int rows = 0;
        int pages = 0;
        bool dirty = false;
        qint64 changedAt = 0;
    };
    Counts readCounts() const;
    void writeCounts(qint64 now, bool changed);
    std::int64_t lastSeq() const { return nextSeq_ - 1; }
    void applyColumns(const QByteArray &json);
    void recordRemoval(UndoKind kind, const std::vector<int> &positions);
    void limitUndo();
    void makeOldestFinal();
    void reclaimIfWorthIt();
    void rebaseIfWorthIt();
    void rebase();
    void forgetEverything();
    void loadUndoable();

    // ---- rebuilding the grid from the journal, step by step
    class HiddenRows;
    // The base the grid is rebuilt from: its step and the sorts (column,
    // order pairs) that lead from its rows' order to the grid's.
    struct Base {
        std::int64_t seq = 0;
        std::vector<std::uint32_t> sorts;
    };
    struct StoredRows;
    void replay();
    Base readGridRecord();
    HiddenRows readHiddenRows();
    StoredRows readBaseRows(std::int64_t baseSeq);
    void replayBase(std::int64_t baseSeq, const HiddenRows &hidden);
    void applyBaseSorts(const std::vector<std::uint32_t> &sorts);
    void replayStepsSince(std::int64_t baseSeq, const HiddenRows &hidden);
    void replayPage(QByteArrayView rows, const HiddenRows &hidden);
    void replaySort(int column, int order);
    void addStoredRow(const RowPack::Row &row);
    QByteArray blob(const char *name);
    void storeBlob(const char *name, QByteArrayView data);


    std::unique_ptr<SqliteDatabase> db_;
    std::unique_ptr<WalCheckpointer> checkpointer_; // before db_ in destruction
    std::unique_ptr<JournalWriter> writer_;         // before both
    QString notice_;
    GridModel *grid_ = nullptr; // the grid followed

    std::unique_ptr<SqliteStatement> insertStep_;
    std::unique_ptr<SqliteStatement> updateCounts_;

    std::int64_t nextSeq_ = 1;
    std::uint32_t nextId_ = 1;
    std::size_t deadCount_ = 0; // rows removed for good whose space is not reclaimed yet
    int rowCount_ = 0;
    Counts counts_;
    QByteArray pending_;
    std::uint32_t pendingFirst_ = 0;
    int pendingRows_ = 0;
    std::vector<SortStep> chain_;   // sorts since the grid was last in caption order
    int sortsSinceBase_ = 0;
    // Rows in the base, and rows added since: the base is taken again when
    // the rows since make up a third of the grid, so that a rebuild adds
    // most rows in the grid's order, without looking up their places.
    std::size_t baseRows_ = 0;
    std::size_t rowsSinceBase_ = 0;
    bool reorderedSinceBase_ = false;
    std::deque<Undoable> undoable_; // oldest first
};
