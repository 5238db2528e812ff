#include "CaptureJournal.h"

#include "JournalError.h"
#include "JournalSteps.h"
#include "RowPack.h"
#include "SqliteDatabase.h"
#include "JournalWriter.h"
#include "WalCheckpointer.h"

#include "grid/GridModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <algorithm>
#include <utility>

namespace {
qint64 nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

const char *const kSchema = R"(
CREATE TABLE log(
  seq INTEGER PRIMARY KEY,
  kind INTEGER NOT NULL,
  at INTEGER NOT NULL,
  first_id INTEGER NOT NULL DEFAULT 0,
  count INTEGER NOT NULL DEFAULT 0,
  number INTEGER NOT NULL DEFAULT 0,
  extra INTEGER NOT NULL DEFAULT 0,
  address TEXT,
  next TEXT,
  data BLOB);
CREATE TABLE grid(
  id INTEGER PRIMARY KEY CHECK (id = 1),
  rows INTEGER NOT NULL DEFAULT 0,
  pages INTEGER NOT NULL DEFAULT 0,
  changed_at INTEGER NOT NULL DEFAULT 0,
  dirty INTEGER NOT NULL DEFAULT 0,
  saved_file TEXT,
  saved_at INTEGER,
  next_id INTEGER NOT NULL DEFAULT 1,
  counted_seq INTEGER NOT NULL DEFAULT 0,
  base_seq INTEGER NOT NULL DEFAULT 0,
  chain BLOB,
  columns BLOB,
  template_path TEXT,
  template_name TEXT);
CREATE TABLE blobs(name TEXT PRIMARY KEY, data BLOB NOT NULL);
INSERT INTO grid(id) VALUES (1);
INSERT INTO blobs(name, data) VALUES ('order', x''), ('dead', x'');
)";
}

QString CaptureJournal::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/Vintra/journal.sqlite");
}

CaptureJournal::CaptureJournal(const QString &path)
{
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        throw JournalError(QStringLiteral("The capture journal %1 cannot be kept: its folder %2 cannot be made.")
                               .arg(path, info.absolutePath()),
                           JournalError::Cause::NotWritable);
    try {
        db_ = std::make_unique<SqliteDatabase>(path);
        openSchema();
    } catch (const JournalError &error) {
        if (!error.damaged())
            throw;
        db_.reset();
        const QString aside = setAside(path);
        notice_ = QStringLiteral("%1 It was moved to %2 and a new journal started.").arg(error.message(), aside);
        db_ = std::make_unique<SqliteDatabase>(path);
        openSchema();
    }
    prepare();
    checkpointer_ = std::make_unique<WalCheckpointer>(db_->handle(), path);
    writer_ = std::make_unique<JournalWriter>();
}

void CaptureJournal::settle() const { writer_->wait(); }

CaptureJournal::~CaptureJournal()
{
    // Pages still queued are written first, while the statements they use
    // are there; the log is copied back last.
    writer_.reset();
    checkpointer_.reset();
    // Closing copies the log back into the file and removes the log: that
    // copy is flushed, so that rows kept for the next start survive a power
    // cut after the program has ended.
}

QString CaptureJournal::path() const { return db_->path(); }

QString CaptureJournal::setAside(const QString &path)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = path + QStringLiteral(".damaged-") + stamp;
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = path + QStringLiteral(".damaged-%1-%2").arg(stamp).arg(n);
    if (!QFile::rename(path, aside))
        throw JournalError(QStringLiteral("The capture journal %1 cannot be used and cannot be moved aside.").arg(path),
                           JournalError::Cause::NotWritable);
    // The write-ahead log goes with it; the shared-memory index is rebuilt.
    QFile::rename(path + QStringLiteral("-wal"), aside + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
    return aside;
}

void CaptureJournal::useWriteAheadLog()
{
    db_->exec("PRAGMA journal_mode=WAL");
    db_->exec("PRAGMA synchronous=NORMAL");
    db_->exec("PRAGMA journal_size_limit=67108864");
}

void CaptureJournal::openSchema()
{
    // Each commit is in the write-ahead log (the system's file cache) once
    // it returns, so a killed process (kill -9, a crash) loses nothing that
    // was committed: that is what the journal is for. NORMAL skips the flush
    // to the disk at each commit, and the copies back into the file are not
    // flushed either (see WalCheckpointer): a power cut may cost the last
    // steps or, rarely, the file, which is then moved aside.
    int layout = 0;
    int tables = 0;
    {
        SqliteStatement version(*db_, "PRAGMA user_version");
        if (version.step())
            layout = static_cast<int>(version.integer(0));
        version.reset();
        SqliteStatement count(*db_, "SELECT COUNT(*) FROM sqlite_master");
        if (count.step())
            tables = static_cast<int>(count.integer(0));
        count.reset();
    }
    if (layout == 0 && tables == 0) {
        // A new file is made without a flush to the disk either: a power
        // cut can only damage a file that holds nothing yet. (A job list
        // makes one per job, and the flushes of setting it up took longer
        // than the rest of a short job's journal.)
        db_->exec("PRAGMA synchronous=OFF");
        db_->exec("PRAGMA journal_mode=WAL");
        SqliteDatabase::Transaction transaction(*db_);
        db_->exec(kSchema);
        db_->exec(("PRAGMA user_version=" + std::to_string(kJournalLayout)).c_str());
        transaction.commit();
        useWriteAheadLog();
        return;
    }
    useWriteAheadLog();
    if (layout > kJournalLayout)
        throw JournalError(QStringLiteral("The capture journal %1 was written by a newer Vintra (layout %2); "
                                          "it is left as it is.")
                               .arg(db_->path())
                               .arg(layout),
                           JournalError::Cause::NewerFormat);
    if (layout < kJournalLayout)
        throw JournalError(QStringLiteral("The capture journal %1 is of an older layout (%2).").arg(db_->path()).arg(layout),
                           JournalError::Cause::Damaged);
    SqliteStatement check(*db_, "SELECT next_id FROM grid WHERE id = 1");
    const bool found = check.step();
    check.reset();
    if (!found)
        throw JournalError(QStringLiteral("The capture journal %1 is damaged: its grid record is missing.").arg(db_->path()),
                           JournalError::Cause::Damaged);
}

void CaptureJournal::prepare()
{
    insertStep_ = std::make_unique<SqliteStatement>(
        *db_, "INSERT INTO log(kind, at, first_id, count, number, extra, address, next, data, seq) "
              "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
    updateCounts_ = std::make_unique<SqliteStatement>(
        *db_, "UPDATE grid SET rows = ?1, pages = ?2, next_id = ?3, dirty = ?4, changed_at = ?5, counted_seq = ?6 "
              "WHERE id = 1");
    // Steps are numbered on from the highest number ever given, even when
    // the last steps were taken out again: the base names a step number.
    SqliteStatement last(*db_, "SELECT MAX(COALESCE((SELECT MAX(seq) FROM log), 0), base_seq) FROM grid WHERE id = 1");
    last.step();
    nextSeq_ = last.integer(0) + 1;
}

// ---- writing steps

void CaptureJournal::requireFollowing() const
{
    if (!grid_)
        throw JournalError(QStringLiteral("The capture journal %1 follows no grid yet.").arg(db_->path()));
}

std::uint32_t CaptureJournal::tagOf(int row) const
{
    const std::uint32_t tag = grid_->record(row).tag();
    if (tag == 0 || tag >= nextId_)
        throw JournalError(QStringLiteral("The capture journal %1 has lost track of the grid: row %2 was added "
                                          "without it.")
                               .arg(db_->path())
                               .arg(row + 1));
    return tag;
}

void CaptureJournal::insertStep(int kind, qint64 now, std::int64_t firstId, std::int64_t count, std::int64_t number,
                                std::int64_t extra, const QString &address, const QString &next, QByteArrayView data)
{
    SqliteStatement &s = *insertStep_;
    s.bind(1, kind).bind(2, now).bind(3, firstId).bind(4, count).bind(5, number).bind(6, extra);
    if (address.isNull())
        s.bindNull(7);
    else
        s.bind(7, address);
    if (next.isNull())
        s.bindNull(8);
    else
        s.bind(8, next);
    if (data.data() == nullptr)
        s.bindNull(9);
    else
        s.bindBlob(9, data);
    s.bind(10, nextSeq_);
    s.run();
    ++nextSeq_;
}

void CaptureJournal::writeCounts(qint64 now, bool changed)
{
    counts_.rows = rowCount_;
    if (changed) {
        counts_.dirty = true;
        counts_.changedAt = now;
    }
    SqliteStatement &s = *updateCounts_;
    s.bind(1, counts_.rows).bind(2, counts_.pages).bind(3, nextId_).bind(4, counts_.dirty ? 1 : 0);
    s.bind(5, counts_.changedAt).bind(6, lastSeq());
    s.run();
}

void CaptureJournal::flushPending(qint64 now)
{
    // Rows added outside a page (or a page not yet committed when another
    // step comes) are kept as a page without a number.
    if (pendingRows_ == 0)
        return;
    insertStep(JournalStep::Page, now, pendingFirst_, pendingRows_, -1, rowCount_, QString(), QString(), pending_);
    pending_.clear();
    pendingRows_ = 0;
    writeCounts(now, true);
}

void CaptureJournal::beginRun(const QString &templatePath, const QString &templateName, bool resumes,
                              const QByteArray &settings)
{
    settle();
    requireFollowing();
    const qint64 now = nowMs();
    SqliteDatabase::Transaction transaction(*db_);
    flushPending(now);
    writeCounts(now, false); // the pages before lose their numbers below
    if (!resumes) {
        // The runs before it are of no further use; pages keep their rows.
        SqliteStatement prune(*db_, "DELETE FROM log WHERE kind IN (?1, ?2) OR (kind = ?3 AND data IS NULL)");
        prune.bind(1, JournalStep::RunStart).bind(2, JournalStep::RunEnd).bind(3, JournalStep::Page);
        prune.run();
        SqliteStatement unnumber(*db_, "UPDATE log SET number = -1 WHERE kind = ?1");
        unnumber.bind(1, JournalStep::Page);
        unnumber.run();
    }
    insertStep(JournalStep::RunStart, now, 0, 0, resumes ? 1 : 0, 0, templatePath, templateName,
               settings.isEmpty() ? QByteArrayView() : QByteArrayView(settings));
    transaction.commit();
}

int CaptureJournal::addRow(const QStringList &items)
{
    requireFollowing();
    // A row added to a grid in a column order puts it back in caption order
    // first: the order changes beyond the new row.
    if (!grid_->isSortedByCaption())
        reorderedSinceBase_ = true;
    const std::uint32_t id = nextId_;
    const RowRecord *added = nullptr;
    const int position = grid_->addRow(items, id, added);
    ++nextId_;
    ++rowsSinceBase_;
    chain_.clear();
    if (pendingRows_ == 0) {
        pendingFirst_ = id;
        pending_.reserve(64 * 1024);
    }
    RowPack::append(pending_, id, *added);
    ++pendingRows_;
    ++rowCount_;
    return position;
}

void CaptureJournal::commitPage(int pageNumber, const QString &address, const QString &nextAddress)
{
    requireFollowing();
    const qint64 now = nowMs();
    const bool added = pendingRows_ > 0;
    const std::int64_t first = added ? pendingFirst_ : nextId_;
    const int count = pendingRows_;
    const int rowsAfter = rowCount_;
    const QByteArray rows = std::exchange(pending_, QByteArray());
    pendingRows_ = 0;
    ++counts_.pages;
    counts_.rows = rowCount_;
    if (added) {
        counts_.dirty = true;
        counts_.changedAt = now;
    }
    const QString pageAddress = address.isNull() ? QStringLiteral("") : address;
    const QString next = nextAddress.isNull() ? QStringLiteral("") : nextAddress;
    const std::int64_t number = qMax(0, pageNumber);
    writer_->post([=, this] {
        SqliteDatabase::Transaction transaction(*db_);
        // The page carries the grid's row count after it: the grid record
        // is not written at each page.
        insertStep(JournalStep::Page, now, first, count, number, rowsAfter, pageAddress, next,
                   added ? QByteArrayView(rows) : QByteArrayView());
        transaction.commit();
        const QString copying = checkpointer_->failure();
        if (!copying.isEmpty())
            throw JournalError(QStringLiteral("The capture journal %1 cannot be used: its log cannot be copied "
                                              "back into it: %2.")
                                   .arg(db_->path(), copying));
    });
    constexpr std::size_t kRowsBeforeNewBase = 10000;
    if (reorderedSinceBase_ || (undoable_.empty() && rowsSinceBase_ >= std::max(kRowsBeforeNewBase, baseRows_ / 2))) {
        settle();
        if (undoable_.empty())
            rebase();
    }
}

void CaptureJournal::endRun(RunEnd outcome)
{
    settle();
    requireFollowing();
    const qint64 now = nowMs();
    SqliteDatabase::Transaction transaction(*db_);
    flushPending(now);
    insertStep(JournalStep::RunEnd, now, 0, 0, static_cast<int>(outcome), 0, QString(), QString(), {});
    transaction.commit();
}

// ---- grid commands

int CaptureJournal::deleteRows(const QList<int> &positions)
{
    settle();
    requireFollowing();
    std::vector<int> valid;
    for (int p : positions)
        if (p >= 0 && p < grid_->rowCount())
            valid.push_back(p);
    std::sort(valid.begin(), valid.end());
    valid.erase(std::unique(valid.begin(), valid.end()), valid.end());
    recordRemoval(UndoKind::Delete, valid);
    return static_cast<int>(valid.size());
}

int CaptureJournal::deduplicate(const TDupeArray &flags)
{
    requireFollowing();
    const DupeIndex index(*grid_, flags);
    const MappedVector<int> &matched = index.rowsWithMatchAbove();
    const std::vector<int> doomed(matched.begin(), matched.end());
    recordRemoval(UndoKind::Deduplicate, doomed);
    return static_cast<int>(doomed.size());
}

void CaptureJournal::recordRemoval(UndoKind kind, const std::vector<int> &positions)
{
    settle();
    if (positions.empty())
        return;
    // The grid changes first, whatever becomes of the journal: a journal
    // that cannot keep up never stops a command.
    std::vector<std::uint32_t> ids;
    ids.reserve(positions.size());
    std::optional<JournalError> lost;
    for (int p : positions) {
        try {
            ids.push_back(tagOf(p));
        } catch (const JournalError &error) {
            lost = error;
        }
    }
    grid_->removeRows(QList<int>(positions.begin(), positions.end()));
    rowCount_ = grid_->rowCount();
    if (lost)
        throw *lost;
    std::sort(ids.begin(), ids.end());
    const QByteArray packed = RowPack::pack(ids);
    const qint64 now = nowMs();
    SqliteDatabase::Transaction transaction(*db_);
    flushPending(now);
    insertStep(static_cast<int>(kind), now, 0, static_cast<std::int64_t>(ids.size()), 0, 0, QString(), QString(), packed);
    undoable_.push_back(Undoable{lastSeq(), kind, static_cast<int>(ids.size()), now});
    writeCounts(now, true);
    limitUndo();
    transaction.commit();
    reclaimIfWorthIt();
}

void CaptureJournal::clearGrid()
{
    settle();
    requireFollowing();
    const int rows = grid_->rowCount();
    grid_->clear();
    chain_.clear();
    if (rows == 0)
        return;
    rowCount_ = 0;
    const qint64 now = nowMs();
    SqliteDatabase::Transaction transaction(*db_);
    flushPending(now);
    insertStep(JournalStep::Clear, now, nextId_, rows, 0, 0, QString(), QString(), {});
    undoable_.push_back(Undoable{lastSeq(), UndoKind::Clear, rows, now});
    writeCounts(now, true);
    limitUndo();
    transaction.commit();
    reclaimIfWorthIt();
}

void CaptureJournal::recordSort(int column, Qt::SortOrder order)
{
    settle();
    requireFollowing();
    if (column < 0 || column >= grid_->columnCount())
        return; // the grid did nothing
    // Caption order asked of a grid in caption order changes nothing.
    if (column == 0 && order == Qt::AscendingOrder && chain_.empty() && grid_->isSortedByCaption())
        return;
    if (grid_->isSortedByCaption()) {
        chain_.clear();
    } else {
        // Only the last sort by a column counts: it decides before the
        // earlier one could.
        std::erase_if(chain_, [column](const SortStep &s) { return s.first == column; });
        chain_.emplace_back(column, static_cast<int>(order));
    }
    const qint64 now = nowMs();
    SqliteDatabase::Transaction transaction(*db_);
    flushPending(now);
    insertStep(JournalStep::Sort, now, 0, 0, column, static_cast<int>(order), QString(), QString(), {});
    // A rebuild sorts by this column: the grid it rebuilds must have it.
    recordColumns();
    writeCounts(now, rowCount_ > 0);
    ++sortsSinceBase_;
    reorderedSinceBase_ = true;
    if (!undoable_.empty() && sortsSinceBase_ > kSortsKeptForUndo)
        while (!undoable_.empty())
            makeOldestFinal();
    transaction.commit();
    reclaimIfWorthIt();
    rebaseIfWorthIt();
}

void CaptureJournal::recordColumns()
{
    settle();
    requireFollowing();
    QJsonArray columns;
    for (int c = 0; c < grid_->columnCount(); ++c)
        columns.append(QJsonObject{{QStringLiteral("caption"), grid_->columnCaption(c)},
                                   {QStringLiteral("width"), grid_->columnWidth(c)},
                                   {QStringLiteral("centred"), grid_->columnAlignment(c) == Qt::AlignHCenter}});
    const QByteArray json = QJsonDocument(columns).toJson(QJsonDocument::Compact);
    SqliteStatement write(*db_, "UPDATE grid SET columns = ?1 WHERE id = 1");
    write.bindBlob(1, json);
    write.run();
}

void CaptureJournal::recordTemplate(const QString &path, const QString &name)
{
    settle();
    SqliteStatement write(*db_, "UPDATE grid SET template_path = ?1, template_name = ?2 WHERE id = 1");
    write.bind(1, path).bind(2, name);
    write.run();
}

void CaptureJournal::recordSaved(const QString &fileName)
{
    settle();
    requireFollowing();
    const qint64 now = nowMs();
    SqliteDatabase::Transaction transaction(*db_);
    flushPending(now);
    counts_.dirty = false;
    writeCounts(now, false);
    SqliteStatement write(*db_, "UPDATE grid SET saved_file = ?1, saved_at = ?2 WHERE id = 1");
    write.bind(1, fileName).bind(2, now);
    write.run();
    transaction.commit();
}

void CaptureJournal::limitUndo()
{
    while (static_cast<int>(undoable_.size()) > kUndoSteps)
        makeOldestFinal();
}

QByteArray CaptureJournal::blob(const char *name)
{
    SqliteStatement read(*db_, "SELECT data FROM blobs WHERE name = ?1");
    read.bind(1, QString::fromLatin1(name));
    if (!read.step())
        throw JournalError(QStringLiteral("The capture journal %1 is damaged: its %2 record is missing.")
                               .arg(db_->path(), QString::fromLatin1(name)),
                           JournalError::Cause::Damaged);
    return read.blob(0).toByteArray();
}

void CaptureJournal::storeBlob(const char *name, QByteArrayView data)
{
    SqliteStatement write(*db_, "UPDATE blobs SET data = ?2 WHERE name = ?1");
    write.bind(1, QString::fromLatin1(name)).bindBlob(2, data);
    write.run();
}
