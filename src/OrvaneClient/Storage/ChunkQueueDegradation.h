#pragma once

#include <QString>

namespace orvane {

// Why durable storage is impaired for the active organisation.
struct ChunkQueueDegradation {
    enum class Kind { corruptFileQuarantined, keychainUnavailable, storageUnavailable };

    Kind kind = Kind::storageUnavailable;
    // The quarantined file's name; empty for the other two cases.
    QString fileName;

    static ChunkQueueDegradation corruptFileQuarantined(QString name) { return {Kind::corruptFileQuarantined, std::move(name)}; }
    static ChunkQueueDegradation keychainUnavailable() { return {Kind::keychainUnavailable, {}}; }
    static ChunkQueueDegradation storageUnavailable() { return {Kind::storageUnavailable, {}}; }

    friend bool operator==(const ChunkQueueDegradation&, const ChunkQueueDegradation&) = default;
};

} // namespace orvane
