#pragma once

#include "OrvaneAudioCore/CaptureDiagnosticEvent.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace orvane {

// The log lines of a live recording's chunks, acks and capture diagnostics,
// throttled to every 25th chunk or ack so a long recording stays readable.
struct RecordingProgressLog {
    static constexpr std::int64_t lineEvery = 25;
    // A level at or below this is silence, not a delivered frame.
    static constexpr float frameLevelThreshold = 0.001f;

    enum class FirstFrame { none, microphone, systemAudio };

    static QString initSegmentLine(std::int64_t byteCount);
    // chunkNumber is the number the pump just emitted; chunkCount and
    // totalBytesSent are its running counters after it.
    static std::optional<QString> chunkLine(std::int64_t chunkNumber, std::int64_t mediaByteCount, std::int64_t chunkCount,
                                            std::int64_t totalBytesSent, std::int64_t currentSegment);
    // ackCount is the count after this ack.
    static std::optional<QString> ackLine(std::int64_t ackCount, std::int64_t segmentNumber, std::int64_t chunkNumber);
    static QString segmentMismatchLine(std::int64_t serverCurrentSegment, std::int64_t chunkNumber, bool segmentFinalized,
                                       std::int64_t rejectedSegment);

    static QString diagnosticLine(const CaptureDiagnosticEvent& event);
    static FirstFrame firstFrame(const QString& diagnosticMessage);
    static bool levelShowsFrames(float level);
};

} // namespace orvane
