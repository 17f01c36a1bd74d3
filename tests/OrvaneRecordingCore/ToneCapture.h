#pragma once

#include "OrvaneAudioCore/FMP4AACEncoder.h"
#include "OrvaneAudioCore/PCMBuffer.h"
#include "OrvaneRecordingCore/Capture/RecordingCaptureProviding.h"
#include "OrvaneRecordingCore/Capture/RecordingCapturing.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <cmath>
#include <exception>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace orvane::test {

// A capture that encodes a 440 Hz tone with the real encoder as the test
// feeds it, and keeps a copy of every segment it hands out so a test can
// compare what the peer received with what was captured.
class ToneCapture final : public RecordingCapturing {
public:
    static constexpr double sampleRate = 48000;

    // When set, start() counts the call and throws this before touching the encoder, so a later
    // stop() finds nothing to drain.
    std::exception_ptr startFailure;
    // Thrown as the last step of stop(), after the channels are finished and stopFinished is set,
    // so a failing stop still ends the streams.
    std::exception_ptr stopFailure;
    std::vector<CaptureDiagnosticEvent> buffered;
    int startCalls = 0;
    int stopCalls = 0;
    bool stopFinished = false;
    std::optional<CaptureSourceMode> modeSet;
    bool rejectModes = false;
    bool echo = false;

    std::vector<FMP4AACEncoder::Segment> emitted;
    double fedSeconds = 0;

    Channel<FMP4AACEncoder::Segment> segments() const override { return m_out; }
    Channel<CaptureLevelReading> levels() const override { return m_levels; }
    Channel<CaptureDiagnosticEvent> diagnostics() const override { return m_diagnostics; }
    bool echoCancellationActive() const override { return echo; }
    CaptureSourceHealth health;
    CaptureSourceHealth sourceHealth() const override { return health; }

    void start() override
    {
        ++startCalls;
        if (startFailure)
            std::rethrow_exception(startFailure);
        m_encoder.start();
        // A QCoro task begins running at once, up to its first suspension. The encoder is
        // therefore started first, and the task is kept so that stop() can wait for it.
        m_forwarding = forward();
    }

    QCoro::Task<void> stop() override
    {
        ++stopCalls;
        // The forwarder's loop ends only when the segment stream does, so the encoder is finished
        // before the forwarder is awaited. Closing m_out after both lets the last segments
        // through.
        if (m_encoderStarted()) {
            co_await m_encoder.finish();
            if (m_forwarding)
                co_await std::move(*m_forwarding);
        }
        m_out.finish();
        m_levels.finish();
        m_diagnostics.finish();
        stopFinished = true;
        if (stopFailure)
            std::rethrow_exception(stopFailure);
    }

    void setSourceMode(CaptureSourceMode mode) override
    {
        if (rejectModes)
            throw std::runtime_error("mode rejected");
        modeSet = mode;
    }

    std::vector<CaptureDiagnosticEvent> drainBufferedDiagnostics() override { return std::exchange(buffered, {}); }

    // Encodes the next seconds of the tone.
    QCoro::Task<void> feed(double seconds)
    {
        // Splits the request into blocks of 4800 frames, 0.1 s each, with a shorter last one: 0.25
        // s is 12000 frames, fed as 4800, 4800 and 2400.
        const int frames = int(std::lround(seconds * sampleRate));
        constexpr int block = 4800;
        for (int done = 0; done < frames; done += block) {
            const int n = std::min(block, frames - done);
            auto samples = std::vector<float>(std::size_t(n));
            for (int i = 0; i < n; ++i)
                samples[std::size_t(i)] =
                    0.3f * float(std::sin(2 * std::numbers::pi * 440.0 * double(m_phaseFrames + i) / sampleRate));
            // Carries the sine's position over to the next block and the next feed() call, so the
            // tone has no jump at the seams.
            m_phaseFrames += n;
            co_await m_encoder.append(PCMBuffer::monoFloat(sampleRate, samples));
        }
        fedSeconds += seconds;
    }

    void sendLevel(float mic, float system) { m_levels.send({mic, system}); }
    void sendDiagnostic(CaptureDiagnosticEvent event) { m_diagnostics.send(std::move(event)); }

    // The pointer refers into emitted and may dangle once another segment is appended. Null until
    // an initialization segment has come through.
    const FMP4AACEncoder::Segment* initialization() const
    {
        for (const auto& s : emitted)
            if (s.kind == FMP4AACEncoder::Segment::Kind::initialization)
                return &s;
        return nullptr;
    }
    std::vector<QByteArray> mediaSegments() const
    {
        std::vector<QByteArray> out;
        for (const auto& s : emitted)
            if (s.kind == FMP4AACEncoder::Segment::Kind::media)
                out.push_back(s.data);
        return out;
    }

private:
    bool m_encoderStarted() const { return m_forwarding.has_value(); }

    QCoro::Task<void> forward()
    {
        const auto in = m_encoder.segmentStream();
        while (auto segment = co_await in.next()) {
            // Recorded before it is sent, so a segment that a reader has received is already in
            // emitted.
            emitted.push_back(*segment);
            m_out.send(*segment);
        }
    }

    FMP4AACEncoder m_encoder{sampleRate, 1, 64000, std::chrono::seconds(1)};
    std::int64_t m_phaseFrames = 0;
    std::optional<QCoro::Task<void>> m_forwarding;
    Channel<FMP4AACEncoder::Segment> m_out;
    Channel<CaptureLevelReading> m_levels{ChannelPolicy::keepNewest(1)};
    Channel<CaptureDiagnosticEvent> m_diagnostics;
};

// Hands out a fresh tone capture per start and records what it was asked.
class ToneCaptureProvider final : public RecordingCaptureProviding {
public:
    std::shared_ptr<ToneCapture> last;
    // Runs on the new capture before it is handed out, which is the moment to set failures or
    // other behaviour for the coming start.
    std::function<void(ToneCapture&)> prepare;
    std::optional<QString> micName;
    std::optional<QString> micDevice;
    QList<std::pair<CaptureSourceMode, bool>> made;
    QList<std::optional<QString>> selected;
    std::optional<QString> selectedName;
    int switches = 0;
    bool switchFails = false;

    PreparedCapture makeCapture(CaptureSourceMode sourceMode, bool echoCancellation) override
    {
        made.append({sourceMode, echoCancellation});
        last = std::make_shared<ToneCapture>();
        if (prepare)
            prepare(*last);
        return PreparedCapture{last, micName, micDevice};
    }
    std::optional<QString> selectMicrophone(const std::optional<QString>& uid) override
    {
        selected.append(uid);
        return selectedName;
    }
    void switchMicrophone(RecordingCapturing&) override
    {
        // Counted before the possible throw, so failed attempts are included.
        ++switches;
        if (switchFails)
            throw std::runtime_error("device vanished");
    }
};

} // namespace orvane::test
