#pragma once

#include "OrvaneClient/Storage/ChunkQueueDegradation.h"

#include <QString>

#include <optional>

namespace orvane {

// The warning shown while recordings are not secured locally.
struct DurabilityWarning {
    // How the live recording's stores fare: they work, they fail (the audio
    // waits in memory), they failed long enough that the recording paused,
    // or it stays paused after they took what memory held.
    enum class LiveStorage { working, failing, pausedFull, pausedStoredAgain };

    // None while the queue is healthy; a quarantined file reads by what of
    // it could not be read, not by its name. The live recording's failing
    // stores come before the queue's own state, and are worded by whether
    // the recording's connection (online) is up.
    static std::optional<QString> message(const std::optional<ChunkQueueDegradation>& degradation,
                                          LiveStorage live = LiveStorage::working, bool online = true);
};

} // namespace orvane
