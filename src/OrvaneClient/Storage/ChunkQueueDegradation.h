#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace orvane {

// Why durable storage is impaired for the active organisation.
struct ChunkQueueDegradation {
    // pendingAudioLost: the queue opened, but without chunks its record says
    // it held (a log cut short by damage).
    enum class Kind { corruptFileQuarantined, keychainUnavailable, storageUnavailable, pendingAudioLost };

    Kind kind = Kind::storageUnavailable;
    // The quarantined file's name; empty for the other two cases.
    QString fileName;
    // For a quarantined file or lost pending audio: the unsent chunks that
    // could not be read, none when nothing tells how many.
    std::optional<std::int64_t> chunksLost = 0;
    // A quarantined file whose damage showed while the queue was in use,
    // rather than when it was opened.
    bool foundInUse = false;

    static ChunkQueueDegradation corruptFileQuarantined(QString name, std::optional<std::int64_t> lost = 0)
    {
        return {Kind::corruptFileQuarantined, std::move(name), lost};
    }
    static ChunkQueueDegradation damagedInUse(QString name, std::optional<std::int64_t> lost)
    {
        return {Kind::corruptFileQuarantined, std::move(name), lost, true};
    }
    static ChunkQueueDegradation pendingAudioLost(std::int64_t lost) { return {Kind::pendingAudioLost, {}, lost}; }
    static ChunkQueueDegradation keychainUnavailable() { return {Kind::keychainUnavailable, {}, 0}; }
    static ChunkQueueDegradation storageUnavailable() { return {Kind::storageUnavailable, {}, 0}; }

    friend bool operator==(const ChunkQueueDegradation&, const ChunkQueueDegradation&) = default;
};

} // namespace orvane
