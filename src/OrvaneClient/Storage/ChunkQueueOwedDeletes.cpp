/*
 * Keeps, per recording, the chunks whose deletes are still outstanding, in a hash of ordered maps
 * behind one mutex. An entry goes in through owe and leaves through settled or forget, while the
 * readers hand out copies, so no caller holds a reference into the guarded data.
 */
#include "OrvaneClient/Storage/ChunkQueueOwedDeletes.h"

#include <QMutexLocker>

namespace orvane {

void ChunkQueueOwedDeletes::owe(const QString& recordingID, const Address& address, const Chunk& chunk)
{
    const QMutexLocker lock(&m_mutex);
    // Owing the same address twice keeps one entry, with the later chunk's figures.
    m_chunks[recordingID][address] = chunk;
}

void ChunkQueueOwedDeletes::settled(const QString& recordingID, const QList<Address>& addresses)
{
    const QMutexLocker lock(&m_mutex);
    const auto found = m_chunks.find(recordingID);
    if (found == m_chunks.end())
        return;
    // Addresses that were not owed are passed over.
    for (const Address& address : addresses)
        found->erase(address);
    // An emptied recording must go too, or isEmpty would report false with nothing owed.
    if (found->empty())
        m_chunks.erase(found);
}

void ChunkQueueOwedDeletes::forget(const QString& recordingID)
{
    const QMutexLocker lock(&m_mutex);
    m_chunks.remove(recordingID);
}

bool ChunkQueueOwedDeletes::isEmpty() const
{
    const QMutexLocker lock(&m_mutex);
    return m_chunks.isEmpty();
}

QHash<QString, ChunkQueueOwedDeletes::Chunks> ChunkQueueOwedDeletes::all() const
{
    const QMutexLocker lock(&m_mutex);
    return m_chunks;
}

ChunkQueueOwedDeletes::Chunks ChunkQueueOwedDeletes::of(const QString& recordingID) const
{
    const QMutexLocker lock(&m_mutex);
    return m_chunks.value(recordingID);
}

std::int64_t ChunkQueueOwedDeletes::count(const QString& recordingID) const
{
    const QMutexLocker lock(&m_mutex);
    const auto found = m_chunks.constFind(recordingID);
    return found == m_chunks.cend() ? 0 : std::int64_t(found->size());
}

} // namespace orvane
