#pragma once

#include <QString>

#include <cstdint>

namespace orvane {

// Recorded audio still held in the local queues that the back-end has not
// acknowledged: what signing out would throw away.
struct UnsentAudio {
    std::int64_t recordings = 0;
    std::int64_t chunks = 0;
    std::int64_t durationMs = 0;

    bool isEmpty() const { return chunks == 0; }
    // Whole minutes, rounded up, so that a few seconds still count as one.
    std::int64_t minutes() const;
    // The question the settings view asks before a sign-out wipes the audio.
    QString confirmationText() const;

    UnsentAudio& operator+=(const UnsentAudio& other);
    friend bool operator==(const UnsentAudio&, const UnsentAudio&) = default;
};

} // namespace orvane
