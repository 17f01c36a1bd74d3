#pragma once

#include <QByteArray>

#include <cstdint>
#include <optional>

namespace orvane::bench {

// Reads where each media segment of a fragmented MP4 lies on the track's
// timeline, from the boxes alone: the timescale, default sample duration
// and edit of the initialization segment, then each fragment's decode time
// (tfdt) and sample durations (trun, tfhd or trex defaults). Only what one
// single-track audio stream needs.
class FragmentTimeline {
public:
    // Input frames [first, end) of the encoder, in samples at the track's
    // timescale, with the edit's priming taken off.
    struct Span {
        std::int64_t first = 0;
        std::int64_t end = 0;
    };

    // False when no track timescale was found.
    bool readInitialization(const QByteArray& segment);
    std::optional<Span> readMedia(const QByteArray& segment) const;

    std::uint32_t timescale() const { return m_timescale; }
    std::int64_t priming() const { return m_priming; }
    // For a stream that starts its timeline with the priming and has no
    // edit that says so.
    void setPriming(std::int64_t samples) { m_priming = samples; }

private:
    std::uint32_t m_timescale = 0;
    std::uint32_t m_defaultDuration = 0;
    std::int64_t m_priming = 0;
};

} // namespace orvane::bench
