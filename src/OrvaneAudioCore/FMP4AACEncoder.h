#pragma once

#include "OrvaneAudioCore/PCMBuffer.h"
#include "OrvanePlatform/Channel.h"
#include "OrvanePlatform/OrvaneError.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>

namespace orvane {

// Encodes PCM into AAC packed as fragmented MP4 in the CMAF profile and hands
// the bytes out as segments: the initialization segment (ftyp + moov) first,
// then one media segment (moof + mdat) per fragment of about segmentDuration.
// Nothing touches a file. FFmpeg's native AAC encoder and MP4 muxer do the
// work inside each call, on the caller's thread: a 20 ms buffer encodes in a
// fraction of a millisecond, far less than a hop to a worker thread would
// cost. Segments go out on an unbounded channel, read on the thread that
// created the encoder.
//
// Calling order: start() once, then append() any number of times, then
// finish() once, one call at a time.
class FMP4AACEncoder {
public:
    struct Segment {
        enum class Kind { initialization, media };

        Kind kind = Kind::media;
        QByteArray data;
    };

    class EncoderError : public OrvaneError {
    public:
        enum class Kind { writerSetup, writerAppend, writerFinish, sampleBufferCreate, notStarted, alreadyStarted };

        static EncoderError writerSetup(QString text) { return {Kind::writerSetup, std::move(text), 0}; }
        static EncoderError writerAppend(QString text) { return {Kind::writerAppend, std::move(text), 0}; }
        static EncoderError writerFinish(QString text) { return {Kind::writerFinish, std::move(text), 0}; }
        static EncoderError sampleBufferCreate(std::int32_t status) { return {Kind::sampleBufferCreate, {}, status}; }
        static EncoderError notStarted() { return {Kind::notStarted, {}, 0}; }
        static EncoderError alreadyStarted() { return {Kind::alreadyStarted, {}, 0}; }

        Kind kind() const { return m_kind; }
        const QString& text() const { return m_text; }
        std::int32_t status() const { return m_status; }
        QString description() const override;

    private:
        EncoderError(Kind kind, QString text, std::int32_t status) : m_kind(kind), m_text(std::move(text)), m_status(status) {}

        Kind m_kind;
        QString m_text;
        std::int32_t m_status;
    };

    FMP4AACEncoder(double sampleRate, int channels, int bitrate, std::chrono::nanoseconds segmentDuration);
    ~FMP4AACEncoder();
    FMP4AACEncoder(const FMP4AACEncoder&) = delete;
    FMP4AACEncoder& operator=(const FMP4AACEncoder&) = delete;

    double sampleRate() const { return m_sampleRate; }
    int channels() const { return m_channels; }
    int bitrate() const { return m_bitrate; }
    std::chrono::nanoseconds segmentDuration() const { return m_segmentDuration; }

    // Every segment in the order the muxer wrote it; ends once finish() has
    // run, whatever its outcome.
    Channel<Segment> segmentStream() const { return m_segmentStream; }

    // Frames appended so far: the presentation time of the next buffer.
    std::int64_t framePTS() const { return m_framePTS; }

    // Sets up the encoder and the muxer and delivers the initialization
    // segment. Throws EncoderError; after a failure start() may be retried.
    void start();

    // Encodes the buffer at framePTS. The buffer must be 32-bit float at the
    // encoder's rate and channel count (interleaved or not); any other format
    // fails with sampleBufferCreate. A failed append does not advance
    // framePTS. Throws EncoderError.
    QCoro::Task<void> append(PCMBuffer buffer);

    // Encodes what is left, writes the last fragment and ends the segment
    // stream. Throws EncoderError.
    QCoro::Task<void> finish();

private:
    class Writer;

    const double m_sampleRate;
    const int m_channels;
    const int m_bitrate;
    const std::chrono::nanoseconds m_segmentDuration;
    Channel<Segment> m_segmentStream;
    std::unique_ptr<Writer> m_writer;
    std::int64_t m_framePTS = 0;
};

} // namespace orvane
