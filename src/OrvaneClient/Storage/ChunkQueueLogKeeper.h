#pragma once

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace orvane {

class SQLCipherConnection;

// Keeps a chunk queue's write-ahead log on the disk from a thread of its
// own, so that the thread that stores a chunk never waits for the disk: on a
// network home folder or a USB stick one sync takes tens of milliseconds,
// and the store runs once a second on the thread that draws the windows.
//
// The queue commits without a sync of its own; after each commit this syncs
// the log and, once the log holds checkpointFrames pages, writes it back
// into the file, through a connection of its own to the same file, which
// stop() closes. A commit is on the disk once the next round has run, well within a
// second; a crash of the program loses nothing either way, since the system
// holds what was written, and a power cut can cost at most what the round in
// flight had not synced yet, never the file's consistency.
class ChunkQueueLogKeeper {
public:
    // beforeSync runs on the keeper's thread at the start of every round,
    // before the log is synced.
    ChunkQueueLogKeeper(QString path, QByteArray key, int checkpointFrames, std::function<void()> beforeSync = {});
    ~ChunkQueueLogKeeper();
    ChunkQueueLogKeeper(const ChunkQueueLogKeeper&) = delete;
    ChunkQueueLogKeeper& operator=(const ChunkQueueLogKeeper&) = delete;

    // After a commit, with the number of pages the log now holds. Never
    // waits for the disk.
    void committed(int logFrames);
    // What must reach the disk before the log does, for a checkpoint that
    // runs on another thread than the keeper's.
    void beforeSync() const
    {
        if (m_beforeSync)
            m_beforeSync();
    }
    // Ends the rounds, waiting for one in flight; no round runs afterwards.
    // Before the queue's own connection closes, the file is moved or the
    // keeper goes.
    void stop();
    // Holds rounds off while the queue does work of its own on the log (a
    // checkpoint, a rebuild) that a round would make fail as busy.
    [[nodiscard]] std::unique_lock<std::mutex> holdOff();

private:
    void run();
    void round(int logFrames);

    const QString m_path;
    QByteArray m_key;
    const int m_checkpointFrames;
    const std::function<void()> m_beforeSync;
    std::mutex m_busy;
    std::mutex m_state;
    std::condition_variable m_wake;
    // Between rounds; only stop() ends the pause early.
    std::condition_variable m_pause;
    bool m_asked = false;
    bool m_stopping = false;
    int m_logFrames = 0;
    // Only ever touched on the keeper's thread.
    std::unique_ptr<SQLCipherConnection> m_connection;
    std::thread m_thread;
};

} // namespace orvane
