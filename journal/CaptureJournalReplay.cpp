// Rebuilding the grid from the journal, and keeping the journal small: the
// base (the order of the rows at some step), removals made final, and the
// space of rows removed for good.
//
// The order of the grid's rows follows from the rows added and the sorts
// alone: a removal never changes the order of the rows that stay (a row
// goes after the rows whose caption sorts before or equal to it, and sorts
// are stable). So a grid is rebuilt by adding only the rows still wanted
// and sorting at the same steps, and a removal is undone by leaving it out.

#include "CaptureJournal.h"

#include "JournalError.h"
#include "JournalSteps.h"
#include "JournalWriter.h"
#include "RowPack.h"
#include "SqliteDatabase.h"

#include "grid/GridModel.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {
qint64 nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

[[noreturn]] void damaged(const QString &path, const QString &what)
{
    throw JournalError(QStringLiteral("The capture journal %1 is damaged: %2.").arg(path, what),
                       JournalError::Cause::Damaged);
}
}

// Rows that a rebuild leaves out, by id.
class CaptureJournal::HiddenRows {
public:
    explicit HiddenRows(std::uint32_t ids) : hidden_(ids, false) {}
    void hide(std::uint32_t id)
    {
        if (id >= hidden_.size())
            hidden_.resize(id + 1, false);
        hidden_[id] = true;
    }
    void hideBelow(std::uint32_t bound)
    {
        if (bound > hidden_.size())
            hidden_.resize(bound, false);
        std::fill(hidden_.begin(), hidden_.begin() + bound, true);
    }
    bool hidden(std::uint32_t id) const { return id < hidden_.size() && hidden_[id]; }

private:
    std::vector<bool> hidden_;
};

// Rows as the pages store them, by id; `pages` holds their bytes.
struct CaptureJournal::StoredRows {
    std::vector<QByteArray> pages;
    std::vector<RowPack::Row> byId;
};

void CaptureJournal::restore(GridModel &grid)
{
    settle();
    grid_ = &grid;
    replay();
    rebaseIfWorthIt();
}

void CaptureJournal::applyColumns(const QByteArray &json)
{
    const QJsonArray columns = QJsonDocument::fromJson(json).array();
    for (int c = 0; c < columns.size(); ++c) {
        const QJsonObject column = columns[c].toObject();
        const QString caption = column.value(QStringLiteral("caption")).toString();
        const int width = column.value(QStringLiteral("width")).toInt(100);
        const Qt::Alignment alignment = column.value(QStringLiteral("centred")).toBool() ? Qt::AlignHCenter : Qt::AlignLeft;
        if (c < grid_->columnCount()) {
            grid_->setColumnCaption(c, caption);
            grid_->setColumnWidth(c, width);
            grid_->setColumnAlignment(c, alignment);
        } else {
            grid_->appendColumn(caption, width, alignment);
        }
    }
}

void CaptureJournal::loadUndoable()
{
    undoable_.clear();
    SqliteStatement read(*db_, "SELECT seq, kind, count, at FROM log WHERE kind IN (?1, ?2, ?3) ORDER BY seq");
    read.bind(1, JournalStep::Delete).bind(2, JournalStep::Dedupe).bind(3, JournalStep::Clear);
    while (read.step())
        undoable_.push_back(Undoable{read.integer(0), static_cast<UndoKind>(read.integer(1)),
                                     static_cast<int>(read.integer(2)), read.integer(3)});
    read.reset();
}

void CaptureJournal::replay()
{
    counts_ = readCounts();
    grid_->clear();
    pending_.clear();
    pendingRows_ = 0;
    const Base base = readGridRecord();
    const HiddenRows hidden = readHiddenRows();
    replayBase(base.seq, hidden);
    applyBaseSorts(base.sorts);
    replayStepsSince(base.seq, hidden);
    rowCount_ = grid_->rowCount();
}

CaptureJournal::Base CaptureJournal::readGridRecord()
{
    Base base;
    SqliteStatement read(*db_, "SELECT next_id, base_seq, chain, columns FROM grid WHERE id = 1");
    if (!read.step())
        damaged(db_->path(), QStringLiteral("its grid record is missing"));
    nextId_ = static_cast<std::uint32_t>(std::max<std::int64_t>(1, read.integer(0)));
    base.seq = read.integer(1);
    if (!RowPack::unpack(read.blob(2), base.sorts) || base.sorts.size() % 2 != 0)
        damaged(db_->path(), QStringLiteral("its sort record is cut short"));
    applyColumns(read.blob(3).toByteArray());
    read.reset();
    // Pages committed since the grid record was written carry rows beyond
    // its next id.
    SqliteStatement last(*db_, "SELECT COALESCE(MAX(first_id + count), 0) FROM log WHERE kind = ?1");
    last.bind(1, JournalStep::Page);
    last.step();
    nextId_ = std::max<std::uint32_t>(nextId_, static_cast<std::uint32_t>(last.integer(0)));
    last.reset();
    return base;
}

CaptureJournal::HiddenRows CaptureJournal::readHiddenRows()
{
    // What stays out: rows removed for good but still stored, and the rows
    // of the removals that can be undone.
    HiddenRows hidden(nextId_);
    std::vector<std::uint32_t> ids;
    if (!RowPack::unpack(blob("dead"), ids))
        damaged(db_->path(), QStringLiteral("its list of removed rows is cut short"));
    deadCount_ = ids.size();
    for (std::uint32_t id : ids)
        hidden.hide(id);
    loadUndoable();
    SqliteStatement read(*db_, "SELECT kind, first_id, data FROM log WHERE kind IN (?1, ?2, ?3)");
    read.bind(1, JournalStep::Delete).bind(2, JournalStep::Dedupe).bind(3, JournalStep::Clear);
    while (read.step()) {
        if (read.integer(0) == JournalStep::Clear) {
            hidden.hideBelow(static_cast<std::uint32_t>(read.integer(1)));
            continue;
        }
        if (!RowPack::unpack(read.blob(2), ids))
            damaged(db_->path(), QStringLiteral("a removal is cut short"));
        for (std::uint32_t id : ids)
            hidden.hide(id);
    }
    read.reset();
    return hidden;
}

void CaptureJournal::addStoredRow(const RowPack::Row &row)
{
    if (!grid_->isSortedByCaption())
        reorderedSinceBase_ = true;
    const RowRecord *added = nullptr;
    grid_->addRow(RowPack::items(row), row.id, added);
    chain_.clear();
    nextId_ = std::max(nextId_, row.id + 1);
}

CaptureJournal::StoredRows CaptureJournal::readBaseRows(std::int64_t baseSeq)
{
    // Their texts lie in the pages they came with, in the order they came.
    StoredRows stored;
    stored.byId.resize(nextId_);
    SqliteStatement read(*db_, "SELECT data FROM log WHERE kind = ?1 AND seq <= ?2 AND data IS NOT NULL");
    read.bind(1, JournalStep::Page).bind(2, baseSeq);
    while (read.step()) {
        stored.pages.push_back(read.blob(0).toByteArray());
        RowPack::Reader reader(stored.pages.back());
        RowPack::Row row;
        while (reader.next(row)) {
            if (row.id >= stored.byId.size())
                stored.byId.resize(row.id + 1);
            stored.byId[row.id] = row;
        }
        if (reader.damaged())
            damaged(db_->path(), QStringLiteral("a page's rows are cut short"));
    }
    read.reset();
    return stored;
}

void CaptureJournal::replayBase(std::int64_t baseSeq, const HiddenRows &hidden)
{
    // The base: the rows as they stood at step baseSeq, in that order.
    reorderedSinceBase_ = false;
    baseRows_ = 0;
    std::vector<std::uint32_t> order;
    if (!RowPack::unpack(blob("order"), order))
        damaged(db_->path(), QStringLiteral("its row order is cut short"));
    if (order.empty())
        return;
    const StoredRows stored = readBaseRows(baseSeq);
    for (std::uint32_t id : order) {
        if (hidden.hidden(id))
            continue;
        if (id >= stored.byId.size() || stored.byId[id].id != id)
            damaged(db_->path(), QStringLiteral("the text of row %1 is missing").arg(id));
        const RowPack::Row &row = stored.byId[id];
        // Rows of a base in caption order go at the end one after the other;
        // a base in a column order, or a collation that changed since, takes
        // the longer way.
        if (!grid_->appendRowIfLast(row.stored, row.fieldCount, row.id))
            addStoredRow(row);
        ++baseRows_;
    }
}

void CaptureJournal::applyBaseSorts(const std::vector<std::uint32_t> &sorts)
{
    chain_.clear();
    for (std::size_t i = 0; i + 1 < sorts.size(); i += 2) {
        grid_->sortByColumn(static_cast<int>(sorts[i]), static_cast<Qt::SortOrder>(sorts[i + 1]));
        chain_.emplace_back(static_cast<int>(sorts[i]), static_cast<int>(sorts[i + 1]));
    }
    if (grid_->isSortedByCaption())
        chain_.clear();
}

void CaptureJournal::replayStepsSince(std::int64_t baseSeq, const HiddenRows &hidden)
{
    sortsSinceBase_ = 0;
    rowsSinceBase_ = 0;
    SqliteStatement steps(*db_, "SELECT kind, number, extra, data FROM log WHERE seq > ?1 AND kind IN (?2, ?3, ?4) "
                                "ORDER BY seq");
    steps.bind(1, baseSeq).bind(2, JournalStep::Page).bind(3, JournalStep::Sort).bind(4, JournalStep::Clear);
    while (steps.step()) {
        switch (steps.integer(0)) {
        case JournalStep::Page:
            replayPage(steps.blob(3), hidden);
            break;
        case JournalStep::Sort:
            replaySort(static_cast<int>(steps.integer(1)), static_cast<int>(steps.integer(2)));
            break;
        case JournalStep::Clear:
            grid_->clear();
            chain_.clear();
            break;
        }
    }
    steps.reset();
}

void CaptureJournal::replayPage(QByteArrayView rows, const HiddenRows &hidden)
{
    RowPack::Reader reader(rows);
    RowPack::Row row;
    while (reader.next(row)) {
        if (!hidden.hidden(row.id)) {
            addStoredRow(row);
            ++rowsSinceBase_;
        }
    }
    if (reader.damaged())
        damaged(db_->path(), QStringLiteral("a page's rows are cut short"));
}

void CaptureJournal::replaySort(int column, int order)
{
    grid_->sortByColumn(column, static_cast<Qt::SortOrder>(order));
    if (grid_->isSortedByCaption()) {
        chain_.clear();
    } else {
        std::erase_if(chain_, [column](const SortStep &s) { return s.first == column; });
        chain_.emplace_back(column, order);
    }
    ++sortsSinceBase_;
    reorderedSinceBase_ = true;
}

void CaptureJournal::undo()
{
    settle();
    requireFollowing();
    if (undoable_.empty())
        return;
    const qint64 now = nowMs();
    {
        SqliteDatabase::Transaction transaction(*db_);
        flushPending(now);
        SqliteStatement drop(*db_, "DELETE FROM log WHERE seq = ?1");
        drop.bind(1, undoable_.back().seq);
        drop.run();
        transaction.commit();
    }
    replay();
    {
        SqliteDatabase::Transaction transaction(*db_);
        writeCounts(now, true);
        transaction.commit();
    }
    rebaseIfWorthIt();
}

void CaptureJournal::startFresh(GridModel &grid)
{
    settle();
    grid_ = &grid;
    const qint64 now = nowMs();
    pending_.clear();
    pendingRows_ = 0;
    nextId_ = 1;
    // The rows the grid holds already become the first page and the base.
    QByteArray rows;
    std::vector<std::uint32_t> order;
    order.reserve(grid.rowCount());
    for (int r = 0; r < grid.rowCount(); ++r) {
        const std::uint32_t id = nextId_++;
        grid.setRowTag(r, id);
        RowPack::append(rows, id, grid.record(r));
        order.push_back(id);
    }
    rowCount_ = grid.rowCount();
    SqliteDatabase::Transaction transaction(*db_);
    db_->exec("DELETE FROM log");
    if (!order.empty())
        insertStep(JournalStep::Page, now, 1, rowCount_, -1, 0, QString(), QString(), rows);
    storeBlob("order", RowPack::pack(order));
    storeBlob("dead", {});
    SqliteStatement reset(*db_, "UPDATE grid SET saved_file = NULL, saved_at = NULL, base_seq = ?1, chain = NULL "
                                "WHERE id = 1");
    reset.bind(1, lastSeq());
    reset.run();
    counts_ = Counts{};
    writeCounts(now, rowCount_ > 0);
    recordColumns();
    transaction.commit();
    undoable_.clear();
    chain_.clear();
    sortsSinceBase_ = 0;
    reorderedSinceBase_ = false;
    deadCount_ = 0;
    baseRows_ = order.size();
    rowsSinceBase_ = 0;
}

// ---- keeping the journal small

void CaptureJournal::makeOldestFinal()
{
    // Runs inside the caller's transaction.
    const Undoable oldest = undoable_.front();
    undoable_.pop_front();
    std::vector<std::uint32_t> dead;
    if (!RowPack::unpack(blob("dead"), dead))
        damaged(db_->path(), QStringLiteral("its list of removed rows is cut short"));
    SqliteStatement read(*db_, "SELECT first_id, data FROM log WHERE seq = ?1");
    read.bind(1, oldest.seq);
    if (!read.step())
        damaged(db_->path(), QStringLiteral("a removal is missing"));
    if (oldest.kind == UndoKind::Clear) {
        // Every row below the bound is gone for good, and so is every step
        // before it: the grid started again from empty there.
        const std::int64_t bound = read.integer(0);
        read.reset();
        SqliteStatement pages(*db_, "UPDATE log SET data = NULL, count = 0 WHERE kind = ?1 AND first_id < ?2 "
                                    "AND data IS NOT NULL");
        pages.bind(1, JournalStep::Page).bind(2, bound);
        pages.run();
        SqliteStatement steps(*db_, "DELETE FROM log WHERE seq <= ?1 AND kind IN (?2, ?3, ?4, ?5)");
        steps.bind(1, oldest.seq).bind(2, JournalStep::Sort).bind(3, JournalStep::Delete).bind(4, JournalStep::Dedupe)
            .bind(5, JournalStep::Clear);
        steps.run();
        std::erase_if(dead, [bound](std::uint32_t id) { return id < bound; });
        storeBlob("order", {});
        baseRows_ = 0;
        SqliteStatement base(*db_, "UPDATE grid SET base_seq = ?1, chain = NULL WHERE id = 1");
        base.bind(1, oldest.seq);
        base.run();
        SqliteStatement sorts(*db_, "SELECT COUNT(*) FROM log WHERE seq > ?1 AND kind = ?2");
        sorts.bind(1, oldest.seq).bind(2, JournalStep::Sort);
        sorts.step();
        sortsSinceBase_ = static_cast<int>(sorts.integer(0));
        sorts.reset();
    } else {
        std::vector<std::uint32_t> removed;
        if (!RowPack::unpack(read.blob(1), removed))
            damaged(db_->path(), QStringLiteral("a removal is cut short"));
        read.reset();
        std::vector<std::uint32_t> merged;
        merged.reserve(dead.size() + removed.size());
        std::merge(dead.begin(), dead.end(), removed.begin(), removed.end(), std::back_inserter(merged));
        dead.swap(merged);
        SqliteStatement drop(*db_, "DELETE FROM log WHERE seq = ?1");
        drop.bind(1, oldest.seq);
        drop.run();
    }
    storeBlob("dead", RowPack::pack(dead));
    deadCount_ = dead.size();
}

void CaptureJournal::reclaimIfWorthIt()
{
    if (rowCount_ == 0 && undoable_.empty()) {
        forgetEverything();
        return;
    }
    std::size_t kept = static_cast<std::size_t>(rowCount_);
    for (const Undoable &u : undoable_)
        kept += static_cast<std::size_t>(u.rows);
    if (deadCount_ < std::max<std::size_t>(10000, kept))
        return;
    // Rows removed for good outnumber the rest: the pages are written again
    // without them.
    std::vector<std::uint32_t> dead;
    SqliteDatabase::Transaction transaction(*db_);
    if (!RowPack::unpack(blob("dead"), dead))
        damaged(db_->path(), QStringLiteral("its list of removed rows is cut short"));
    const auto isDead = [&dead](std::uint32_t id) { return std::binary_search(dead.begin(), dead.end(), id); };
    SqliteStatement read(*db_, "SELECT seq, data FROM log WHERE kind = ?1 AND data IS NOT NULL");
    read.bind(1, JournalStep::Page);
    SqliteStatement write(*db_, "UPDATE log SET data = ?2, count = ?3 WHERE seq = ?1");
    std::vector<std::pair<std::int64_t, QByteArray>> rewritten;
    while (read.step()) {
        RowPack::Reader reader(read.blob(1));
        RowPack::Row row;
        QByteArray kept;
        bool changed = false;
        int count = 0;
        while (reader.next(row)) {
            if (isDead(row.id)) {
                changed = true;
            } else {
                RowPack::append(kept, row);
                ++count;
            }
        }
        if (changed)
            rewritten.emplace_back(read.integer(0), kept);
    }
    read.reset();
    for (const auto &[seq, kept] : rewritten) {
        write.bind(1, seq);
        if (kept.isEmpty())
            write.bindNull(2);
        else
            write.bindBlob(2, kept);
        RowPack::Reader counter(kept);
        RowPack::Row row;
        int count = 0;
        while (counter.next(row))
            ++count;
        write.bind(3, count);
        write.run();
    }
    std::vector<std::uint32_t> order;
    if (!RowPack::unpack(blob("order"), order))
        damaged(db_->path(), QStringLiteral("its row order is cut short"));
    std::erase_if(order, isDead);
    storeBlob("order", RowPack::pack(order));
    storeBlob("dead", {});
    transaction.commit();
    deadCount_ = 0;
}

void CaptureJournal::forgetEverything()
{
    // An empty grid with nothing to undo: no row needs keeping. Pages keep
    // their place for a resume, without their rows.
    SqliteDatabase::Transaction transaction(*db_);
    SqliteStatement pages(*db_, "UPDATE log SET data = NULL, count = 0 WHERE kind = ?1 AND data IS NOT NULL");
    pages.bind(1, JournalStep::Page);
    pages.run();
    SqliteStatement steps(*db_, "DELETE FROM log WHERE kind IN (?1, ?2, ?3, ?4)");
    steps.bind(1, JournalStep::Sort).bind(2, JournalStep::Delete).bind(3, JournalStep::Dedupe).bind(4, JournalStep::Clear);
    steps.run();
    storeBlob("order", {});
    storeBlob("dead", {});
    SqliteStatement base(*db_, "UPDATE grid SET base_seq = ?1, chain = NULL WHERE id = 1");
    base.bind(1, lastSeq());
    base.run();
    transaction.commit();
    deadCount_ = 0;
    sortsSinceBase_ = 0;
    reorderedSinceBase_ = false;
    baseRows_ = 0;
    rowsSinceBase_ = 0;
}

void CaptureJournal::rebaseIfWorthIt()
{
    if (undoable_.empty() && (sortsSinceBase_ > 0 || reorderedSinceBase_))
        rebase();
}

void CaptureJournal::rebase()
{
    // The base: the rows in caption order, and the sorts that lead from it
    // to the grid's order. A grid sorted by columns gives its caption order
    // by the caption ranks its rows carry, equal captions in the order they
    // stand now; the same sorts from there give the grid's order again (each
    // sort is stable, so rows equal in every sorted column keep the order
    // they stood in). A rebuild then adds the rows at the end one after the
    // other and sorts at most once per column.
    std::vector<std::uint32_t> order;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ranked; // rank, tag
    const bool byRanks = !chain_.empty();
    (byRanks ? ranked.reserve(grid_->rowCount()) : order.reserve(grid_->rowCount()));
    bool lost = false;
    grid_->rowSequence().forEach([&](int, const RowRecord *row) {
        if (row->tag() == 0 || row->tag() >= nextId_)
            lost = true;
        if (byRanks)
            ranked.emplace_back(row->captionRank(), row->tag());
        else
            order.push_back(row->tag());
    });
    if (byRanks) {
        std::stable_sort(ranked.begin(), ranked.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        for (const auto &entry : ranked)
            order.push_back(entry.second);
    }
    if (lost)
        throw JournalError(QStringLiteral("The capture journal %1 has lost track of the grid: it holds rows added "
                                          "without it.")
                               .arg(db_->path()));
    std::vector<std::uint32_t> chain;
    for (const SortStep &s : chain_) {
        chain.push_back(static_cast<std::uint32_t>(s.first));
        chain.push_back(static_cast<std::uint32_t>(s.second));
    }
    if (pendingRows_ > 0) {
        settle();
        SqliteDatabase::Transaction transaction(*db_);
        flushPending(nowMs());
        transaction.commit();
    }
    // Only the order is read here; the writer writes it (4 MB at a million
    // rows) while the capture goes on. Every later step comes after it.
    const QByteArray packedOrder = RowPack::pack(order);
    const QByteArray packedChain = RowPack::pack(chain);
    writer_->post([this, packedOrder, packedChain] {
        SqliteDatabase::Transaction transaction(*db_);
        storeBlob("order", packedOrder);
        SqliteStatement base(*db_, "UPDATE grid SET base_seq = ?1, chain = ?2 WHERE id = 1");
        base.bind(1, lastSeq()).bindBlob(2, packedChain);
        base.run();
        SqliteStatement sorts(*db_, "DELETE FROM log WHERE kind = ?1 AND seq <= ?2");
        sorts.bind(1, JournalStep::Sort).bind(2, lastSeq());
        sorts.run();
        transaction.commit();
    });
    sortsSinceBase_ = 0;
    reorderedSinceBase_ = false;
    baseRows_ = order.size();
    rowsSinceBase_ = 0;
}
