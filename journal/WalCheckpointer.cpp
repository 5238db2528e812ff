#include "WalCheckpointer.h"

#include <sqlite3.h>

WalCheckpointer::WalCheckpointer(sqlite3 *db, const QString &path) : db_(db), path_(path)
{
    // The hook replaces SQLite's own copying at commits.
    sqlite3_wal_hook(db_, &WalCheckpointer::onCommit, this);
    thread_ = std::thread([this] { run(); });
}

WalCheckpointer::~WalCheckpointer()
{
    sqlite3_wal_hook(db_, nullptr, nullptr);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

QString WalCheckpointer::failure() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return failure_;
}

int WalCheckpointer::onCommit(void *self, sqlite3 *, const char *, int pages)
{
    auto *checkpointer = static_cast<WalCheckpointer *>(self);
    if (pages >= kPagesBeforeCopy) {
        {
            std::lock_guard<std::mutex> lock(checkpointer->mutex_);
            checkpointer->wanted_ = true;
        }
        checkpointer->wake_.notify_one();
    }
    return SQLITE_OK;
}

void WalCheckpointer::run()
{
    sqlite3 *db = nullptr;
    const int opened = sqlite3_open_v2(path_.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                                       nullptr);
    // No flush to the disk around a copy either: the copy is in the
    // system's file cache before the log is written over, which a killed
    // process cannot undo; only a power cut could, and the journal does not
    // try to outlive one (a file damaged by it is moved aside at the next
    // start). The flushes of 4 MB at a time held up the capture's own
    // writes to the log for tens of milliseconds.
    if (opened == SQLITE_OK)
        sqlite3_exec(db, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return wanted_ || stop_; });
            if (stop_)
                break;
            wanted_ = false;
        }
        // A passive copy never waits for the writer and never holds it up.
        const int rc = opened == SQLITE_OK
            ? sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr)
            : opened;
        std::lock_guard<std::mutex> lock(mutex_);
        if (rc == SQLITE_OK || rc == SQLITE_BUSY)
            failure_.clear();
        else
            failure_ = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    }
    sqlite3_close_v2(db);
}
