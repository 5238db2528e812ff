#pragma once

#include "grid/Dedupe.h"
#include "journal/CaptureJournal.h"

#include <QList>
#include <QLockFile>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class GridModel;
class JournalError;
class Notices;

// False when the environment turns the journal off (VINTRA_JOURNAL=off).
bool JournalWanted();

// The grid's journal as the program uses it: every change to the grid's rows
// goes through here, into the journal when there is one, straight into the
// grid when there is none. A journal that fails is dropped with a message
// naming its file and the cause; the grid and the capture go on without it.
// One process at a time keeps a journal file: a second one finds it locked
// and goes without.
class JournalKeeper {
public:
    JournalKeeper(GridModel &grid, Notices &notices);
    ~JournalKeeper();
    JournalKeeper(const JournalKeeper &) = delete;
    JournalKeeper &operator=(const JournalKeeper &) = delete;

    // Opens the journal at `path`; false (after a message) when it cannot be
    // used. The grid is not taken up yet: restore() or startFresh(). A
    // template opened before that (one named at start) is recorded then.
    bool open(const QString &path);
    bool active() const { return journal_ != nullptr; }
    QString path() const { return path_; }

    std::optional<UnsavedGrid> unsavedGrid() const;
    std::optional<ResumeInfo> resumeInfo() const;
    // The grid as the journal holds it; false when that failed (the grid is
    // then empty and the journal follows it fresh, or is dropped).
    bool restore();
    void startFresh();
    // Moves the journal file aside and starts a new one there; returns
    // the name it was moved to (empty when that failed).
    QString setAside();

    // Capture.
    void runBegun(const QString &templatePath, const QString &templateName, bool resumes,
                  const QByteArray &settings = {});
    void addRow(const QStringList &items);
    // The page's rows are in the file when this returns.
    void pageKept(int page, const QString &address, const QString &nextAddress);
    void runEnded(RunEnd outcome);

    // Grid commands and changes.
    int deleteRows(const QList<int> &positions);
    void clearGrid();
    int deduplicate(const TDupeArray &flags);
    void gridSorted(int column, Qt::SortOrder order);
    void columnsChanged();
    void templateChanged(const QString &path, const QString &name);
    void saved(const QString &fileName);

    std::optional<UndoStep> undoStep() const;
    // False when there was nothing to undo or the journal failed.
    bool undo();
    // True while the journal rebuilds the grid: the grid's own signals then
    // are not changes to record.
    bool rebuilding() const { return rebuilding_; }

private:
    void drop(const JournalError &error);
    template <typename Step> bool attempt(Step &&step);
    // Once the journal follows the grid: the template opened before.
    void tookUpGrid();
    bool following() const { return journal_ && journal_->follows(); }

    GridModel &grid_;
    Notices &notices_;
    QString path_;
    std::unique_ptr<QLockFile> lock_;
    std::unique_ptr<CaptureJournal> journal_;
    bool rebuilding_ = false;
    std::optional<std::pair<QString, QString>> templateBefore_; // path, name
};
