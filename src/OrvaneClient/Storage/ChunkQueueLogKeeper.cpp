#include "OrvaneClient/Storage/ChunkQueueLogKeeper.h"

#include "OrvaneClient/Storage/SQLCipherConnection.h"

#include <sqlite3.h>

#include <chrono>

namespace orvane {

namespace {

constexpr std::chrono::milliseconds roundSpacing{50};

} // namespace

ChunkQueueLogKeeper::ChunkQueueLogKeeper(QString path, QByteArray key, int checkpointFrames, std::function<void()> beforeSync)
    : m_path(std::move(path)),
      m_key(std::move(key)),
      m_checkpointFrames(checkpointFrames),
      m_beforeSync(std::move(beforeSync)),
      m_thread([this] { run(); })
{
}

ChunkQueueLogKeeper::~ChunkQueueLogKeeper()
{
    stop();
    m_key.fill('\0');
}

void ChunkQueueLogKeeper::committed(int logFrames)
{
    bool wake = false;
    {
        const std::lock_guard lock(m_state);
        // Once asked, the keeper runs its round whenever it is ready; a wake
        // for every commit of a burst would only cost it a switch each.
        wake = !m_asked;
        m_asked = true;
        m_logFrames = logFrames;
    }
    if (wake)
        m_wake.notify_one();
}

void ChunkQueueLogKeeper::stop()
{
    {
        const std::lock_guard lock(m_state);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_pause.notify_one();
    if (m_thread.joinable())
        m_thread.join();
}

std::unique_lock<std::mutex> ChunkQueueLogKeeper::holdOff()
{
    return std::unique_lock(m_busy);
}

void ChunkQueueLogKeeper::run()
{
    for (;;) {
        int logFrames = 0;
        {
            std::unique_lock lock(m_state);
            m_wake.wait(lock, [this] { return m_asked || m_stopping; });
            if (m_stopping)
                break;
            m_asked = false;
            logFrames = m_logFrames;
        }
        round(logFrames);
        // A burst of commits (a backlog delivered, a rebuild) is synced in a
        // few rounds, not one for each, which would only compete with it.
        std::unique_lock lock(m_state);
        m_pause.wait_for(lock, roundSpacing, [this] { return m_stopping; });
    }
    // Closed here, before stop() returns: a connection left open would
    // outlive the queue's own when its file is set aside, and write back
    // into a file that is no longer the queue.
    m_connection.reset();
}

void ChunkQueueLogKeeper::round(int logFrames)
{
    const std::lock_guard busy(m_busy);
    if (m_beforeSync)
        m_beforeSync();
    try {
        if (!m_connection)
            m_connection = std::make_unique<SQLCipherConnection>(m_path, m_key, [](SQLCipherConnection&, std::int32_t) {},
                                                                 SQLCipherConnection::OpenMode::existing);
        m_connection->withHandle([&](sqlite3* db) {
            sqlite3_file* log = nullptr;
            if (sqlite3_file_control(db, "main", SQLITE_FCNTL_JOURNAL_POINTER, &log) == SQLITE_OK && log && log->pMethods)
                log->pMethods->xSync(log, SQLITE_SYNC_NORMAL);
            // Passive: the queue's writer is never made to wait; what it
            // writes meanwhile goes back at a later round.
            if (logFrames >= m_checkpointFrames)
                sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        });
    } catch (const SQLCipherConnectionError&) {
        // The file is busy or gone for a moment: the next commit asks again
        // on a fresh connection, and the queue's own operations find a
        // damaged file.
        m_connection.reset();
    }
}

} // namespace orvane
