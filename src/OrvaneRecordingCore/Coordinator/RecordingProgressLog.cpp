/*
 * Builds the text of a live recording's log lines and sorts the capture's messages and levels into
 * simple answers. The functions keep no state: the caller passes in its running counters and does
 * the logging. The chunk and ack lines come back empty when nothing is due, so a caller can ask
 * after each chunk or ack and log only what it gets.
 */
#include "OrvaneRecordingCore/Coordinator/RecordingProgressLog.h"

#include "OrvanePlatform/LogText.h"

namespace orvane {

QString RecordingProgressLog::initSegmentLine(std::int64_t byteCount)
{
    return QStringLiteral("encoder produced init segment (") + QString::number(byteCount) + QStringLiteral(" B)");
}

std::optional<QString> RecordingProgressLog::chunkLine(std::int64_t chunkNumber, std::int64_t mediaByteCount,
                                                       std::int64_t chunkCount, std::int64_t totalBytesSent,
                                                       std::int64_t currentSegment)
{
    // Tested before the count, so a chunk numbered 0 gets this line whatever chunkCount is.
    if (chunkNumber == 0)
        return QStringLiteral("first audio_chunk emitted (") + QString::number(mediaByteCount) +
               QStringLiteral(" B, init+media)");
    // The check for zero is needed because 0 % 25 is 0 and would pass as a multiple. Counts 25 and
    // 50 give a line, 26 gives none.
    if (chunkCount <= 0 || chunkCount % lineEvery != 0)
        return std::nullopt;
    // Every chunk carries one second of audio.
    const double seconds = double(chunkCount * 1000) / 1000.0;
    return QStringLiteral("emitted ") + QString::number(chunkCount) + QStringLiteral(" chunks (") +
           QString::number(totalBytesSent) + QStringLiteral(" B, ~") + QString::asprintf("%.1f", seconds) +
           QStringLiteral(" s audio, segment=") + QString::number(currentSegment) + QStringLiteral(")");
}

std::optional<QString> RecordingProgressLog::ackLine(std::int64_t ackCount, std::int64_t segmentNumber, std::int64_t chunkNumber)
{
    // The first ack needs its own case, since 1 is no multiple of lineEvery and would pass in
    // silence.
    if (ackCount == 1)
        return QStringLiteral("first ack: segment=") + QString::number(segmentNumber) + QStringLiteral(" chunk=") +
               QString::number(chunkNumber);
    if (ackCount <= 0 || ackCount % lineEvery != 0)
        return std::nullopt;
    return QStringLiteral("acked ") + QString::number(ackCount) + QStringLiteral(" chunks (latest segment=") +
           QString::number(segmentNumber) + QStringLiteral(" chunk=") + QString::number(chunkNumber) + QStringLiteral(")");
}

QString RecordingProgressLog::segmentMismatchLine(std::int64_t serverCurrentSegment, std::int64_t chunkNumber,
                                                  bool segmentFinalized, std::int64_t rejectedSegment)
{
    // clientAhead compares the two segments: with the server on 2 and a rejected segment 3 it is
    // true, with both on 3 it is false.
    return QStringLiteral("segment mismatch — server on segment ") + QString::number(serverCurrentSegment) +
           QStringLiteral(" (chunk ") + QString::number(chunkNumber) + QStringLiteral(", finalized=") +
           boolText(segmentFinalized) + QStringLiteral(", clientAhead=") + boolText(serverCurrentSegment < rejectedSegment) +
           QStringLiteral("); resyncing");
}

QString RecordingProgressLog::diagnosticLine(const CaptureDiagnosticEvent& event)
{
    QString prefix;
    switch (event.kind) {
    case CaptureDiagnosticEvent::Kind::info:
        prefix = QStringLiteral("capture");
        break;
    case CaptureDiagnosticEvent::Kind::warning:
        prefix = QStringLiteral("capture ⚠");
        break;
    case CaptureDiagnosticEvent::Kind::error:
        prefix = QStringLiteral("capture ✗");
        break;
    }
    return prefix + QStringLiteral(": ") + event.message;
}

RecordingProgressLog::FirstFrame RecordingProgressLog::firstFrame(const QString& diagnosticMessage)
{
    // The match is on the exact, case-sensitive start of the message, so rewording these
    // diagnostics where they are written would turn the answer into none.
    if (diagnosticMessage.startsWith(QStringLiteral("mic first frame:")))
        return FirstFrame::microphone;
    if (diagnosticMessage.startsWith(QStringLiteral("system tap first frame:")))
        return FirstFrame::systemAudio;
    return FirstFrame::none;
}

bool RecordingProgressLog::levelShowsFrames(float level)
{
    // The comparison is strict: a level of exactly frameLevelThreshold counts as silence.
    return level > frameLevelThreshold;
}

} // namespace orvane
