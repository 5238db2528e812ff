#pragma once

#include <QString>

#include <condition_variable>
#include <mutex>
#include <thread>

struct sqlite3;

// Copies the write-ahead log back into the database file on a thread of its
// own, with a connection of its own, when the log has grown. Done at a
// commit, as SQLite does by itself, the copy and its two flushes to the disk
// would stall that commit for up to a hundred milliseconds; here the commits
// of the capture only ever append to the log.
class WalCheckpointer {
public:
    // Takes over the log of the connection `db` to the file `path`.
    WalCheckpointer(sqlite3 *db, const QString &path);
    ~WalCheckpointer();
    WalCheckpointer(const WalCheckpointer &) = delete;
    WalCheckpointer &operator=(const WalCheckpointer &) = delete;

    // Empty, or why the last copy failed; the log then grows until one
    // succeeds.
    QString failure() const;

    // Log pages past which a copy is asked for (4 MB of 4 KB pages).
    static constexpr int kPagesBeforeCopy = 1000;

private:
    static int onCommit(void *self, sqlite3 *db, const char *name, int pages);
    void run();

    sqlite3 *db_;
    QString path_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool wanted_ = false;
    bool stop_ = false;
    QString failure_;
    std::thread thread_;
};
