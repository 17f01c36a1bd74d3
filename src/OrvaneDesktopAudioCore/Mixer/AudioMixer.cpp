#include "OrvaneDesktopAudioCore/Mixer/AudioMixer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace orvane {

namespace {

// Of count samples (at least three) from first on, the one whose leaving
// out is least heard: the middle of the quietest three.
template <class Queue>
std::size_t quietestSample(const Queue& queue, std::size_t first, std::size_t count)
{
    std::size_t best = first + 1;
    float bestLevel = std::numeric_limits<float>::max();
    for (std::size_t i = first + 1; i + 1 < first + count; ++i) {
        const float level = std::fabs(queue.at(i - 1)) + std::fabs(queue.at(i)) + std::fabs(queue.at(i + 1));
        if (level < bestLevel) {
            bestLevel = level;
            best = i;
        }
    }
    return best;
}

} // namespace

QString AudioMixer::MixerError::description() const
{
    switch (m_kind) {
    case Kind::bufferAlloc:
        return QStringLiteral("Mixed PCM buffer allocation failed");
    case Kind::unsupportedFormat:
        return QStringLiteral("AudioMixer only supports mono Float32 PCM");
    }
    return {};
}

void AudioMixer::SampleQueue::append(const float* data, std::size_t count)
{
    samples.insert(samples.end(), data, data + count);
}

void AudioMixer::SampleQueue::removeAt(std::size_t index)
{
    samples.erase(samples.begin() + std::ptrdiff_t(head + index));
    ++consumed;
}

void AudioMixer::SampleQueue::removeFirst(std::size_t count)
{
    count = std::min(count, size());
    head += count;
    consumed += count;
    // Compact once the consumed front outweighs what is left, so appends
    // stay amortised and the memory stays near one chunk per source.
    if (head > 0 && head >= samples.size() / 2) {
        samples.erase(samples.begin(), samples.begin() + std::ptrdiff_t(head));
        head = 0;
    }
}

AudioMixer::AudioMixer(double sampleRate, std::uint32_t chunkFrames, std::uint64_t sourceStallThresholdNs, Clock& uptime)
    : m_format(PCMFormat::float32Mono(sampleRate)),
      m_chunkFrames(chunkFrames),
      m_stallThreshold(std::chrono::nanoseconds(sourceStallThresholdNs)),
      m_uptime(uptime),
      m_stream(ChannelPolicy::keepNewest(outputLimit)),
      m_lastMicFeed(uptime.now()),
      m_lastSystemFeed(m_lastMicFeed),
      m_micClock(sampleRate),
      m_systemClock(sampleRate),
      m_pairedSince(m_lastMicFeed)
{
}

void AudioMixer::setDiagnosticHandler(std::function<void(const CaptureDiagnosticEvent&)> handler)
{
    std::lock_guard lock(m_lock);
    m_diagnosticHandler = std::move(handler);
}

void AudioMixer::feed(const PCMBuffer& buffer, Source source)
{
    if (buffer.format() != m_format)
        throw MixerError(MixerError::Kind::unsupportedFormat);
    const float* samples = buffer.floatChannelData(0);
    if (!samples)
        return;

    std::vector<CaptureDiagnosticEvent> events;
    bool failed = false;
    {
        std::lock_guard lock(m_lock);
        const auto fedAt = m_uptime.now();
        try {
            if (source == Source::microphone) {
                m_mic.append(samples, buffer.frameLength());
                m_lastMicFeed = fedAt;
                m_micClock.delivered(buffer.frameLength(), fedAt);
            } else {
                m_system.append(samples, buffer.frameLength());
                m_lastSystemFeed = fedAt;
                m_systemClock.delivered(buffer.frameLength(), fedAt);
            }
            noteArrivalLocked(source, buffer.frameLength(), fedAt);
            alignArrivalsLocked(events);
        } catch (const std::bad_alloc&) {
            throw MixerError(MixerError::Kind::bufferAlloc);
        }
        leaveOutOneIfAheadLocked(source, buffer.frameLength(), fedAt);

        for (;;) {
            const auto now = m_uptime.now();
            const bool micShort = m_mic.size() < m_chunkFrames;
            const bool systemShort = m_system.size() < m_chunkFrames;
            if (micShort && systemShort)
                break;
            if (micShort && now - m_lastMicFeed < m_stallThreshold)
                break;
            if (systemShort && now - m_lastSystemFeed < m_stallThreshold)
                break;
            // Silence stands in for a stalled source: whatever it brings
            // next pairs with what is current then, so its old standing
            // against the other no longer counts.
            if (micShort || systemShort)
                restartAlignmentLocked(now);
            try {
                emitChunkLocked(false);
            } catch (const MixerError&) {
                failed = true;
                break;
            }
            noteDropsLocked(events, false);
        }
    }
    report(events);
    if (failed)
        throw MixerError(MixerError::Kind::bufferAlloc);
}

void AudioMixer::finish()
{
    std::vector<CaptureDiagnosticEvent> events;
    bool failed = false;
    {
        std::lock_guard lock(m_lock);
        try {
            while (m_mic.size() > 0 || m_system.size() > 0) {
                emitChunkLocked(true);
                noteDropsLocked(events, false);
            }
        } catch (const MixerError&) {
            failed = true;
        }
        noteDropsLocked(events, true);
        m_stream.finish();
        if (m_mic.leftOut > 0 || m_system.leftOut > 0)
            events.push_back(
                {CaptureDiagnosticEvent::Kind::info,
                 QStringLiteral(
                     "mixer: left out %1 microphone and %2 system-audio samples at quiet points to keep the two sources aligned")
                     .arg(QString::number(m_mic.leftOut), QString::number(m_system.leftOut))});
    }
    report(events);
    if (failed)
        throw MixerError(MixerError::Kind::bufferAlloc);
}

void AudioMixer::restartAlignmentLocked(Clock::duration now)
{
    m_micClock.restart();
    m_systemClock.restart();
    m_pairedSince = now;
    m_leftOutSincePaired = 0;
    m_mic.pairedDelivered = 0;
    m_system.pairedDelivered = 0;
    m_mic.pairedStart.reset();
    m_system.pairedStart.reset();
}

// Where the mix would have had to start for this feed to arrive no later
// than it did; the earliest such start is the source's without its blocks'
// lateness. A stream's first second is left out: it may bring what the
// server held before in a burst, and look earlier than it then runs.
void AudioMixer::noteArrivalLocked(Source source, std::uint32_t frames, Clock::duration at)
{
    SampleQueue& queue = source == Source::microphone ? m_mic : m_system;
    if (queue.pairedDelivered >= std::uint64_t(startAlignmentSettle * m_format.sampleRate)) {
        const double start =
            std::chrono::duration<double>(at).count() - double(m_mixedFrames + queue.size()) / m_format.sampleRate;
        queue.pairedStart = std::min(queue.pairedStart.value_or(start), start);
    }
    queue.pairedDelivered += frames;
}

// Once both have delivered for a second more, the later one is given the
// difference in silence.
void AudioMixer::alignArrivalsLocked(std::vector<CaptureDiagnosticEvent>& events)
{
    const auto measured = std::uint64_t(2 * startAlignmentSettle * m_format.sampleRate);
    if (m_arrivalsCompared || m_mic.pairedDelivered < measured || m_system.pairedDelivered < measured)
        return;
    m_arrivalsCompared = true;
    const double micLater = *m_mic.pairedStart - *m_system.pairedStart;
    if (std::fabs(micLater) <= startAlignmentThreshold)
        return;
    const bool microphone = micLater > 0;
    SampleQueue& late = microphone ? m_mic : m_system;
    const auto silence = std::size_t(std::llround(std::fabs(micLater) * m_format.sampleRate));
    const std::uint64_t from = m_mixedFrames + late.size();
    late.samples.insert(late.samples.end(), silence, 0.0f);
    events.push_back(
        {CaptureDiagnosticEvent::Kind::info,
         QStringLiteral("mixer: the %1 arrived %2 ms after the %3; %4 frames of silence in it from mixed frame %5 line the "
                        "two up")
             .arg(microphone ? QStringLiteral("microphone") : QStringLiteral("system audio"),
                  QString::number(double(silence) * 1000 / m_format.sampleRate, 'f', 0),
                  microphone ? QStringLiteral("system audio") : QStringLiteral("microphone"), QString::number(silence),
                  QString::number(from))});
}

// Which source has delivered more than its share since the two were paired,
// by their measured rates, and is owed a left-out sample.
std::optional<AudioMixer::Source> AudioMixer::sourceAheadLocked(Clock::duration now) const
{
    const auto micDrift = m_micClock.drift();
    const auto systemDrift = m_systemClock.drift();
    if (!micDrift || !systemDrift)
        return std::nullopt;
    const double pairedSamples = std::chrono::duration<double>(now - m_pairedSince).count() * m_format.sampleRate;
    const double surplus = (systemDrift->rate - micDrift->rate) * pairedSamples;
    const double owed = surplus - double(m_leftOutSincePaired);
    // Nothing is left out on a surplus the measurement cannot yet tell
    // from its own noise: three standard errors.
    const double doubt = 3 * std::hypot(systemDrift->standardError, micDrift->standardError) * pairedSamples;
    const double margin = doubt + alignmentTolerance * m_format.sampleRate;
    if (owed > margin)
        return Source::system;
    if (owed < -margin)
        return Source::microphone;
    return std::nullopt;
}

// The source ahead gives up one of its newest samples, where it is
// quietest, at most once a chunk's worth of its delivery.
void AudioMixer::leaveOutOneIfAheadLocked(Source source, std::uint32_t delivered, Clock::duration now)
{
    SampleQueue& queue = source == Source::microphone ? m_mic : m_system;
    queue.deliveredSinceLeftOut += delivered;
    if (queue.deliveredSinceLeftOut < m_chunkFrames || sourceAheadLocked(now) != source)
        return;
    const std::size_t window = std::min<std::size_t>(queue.size(), m_chunkFrames);
    if (window < 3)
        return;
    const std::size_t first = queue.size() - window;
    queue.removeAt(quietestSample(queue, first, window));
    queue.deliveredSinceLeftOut = 0;
    ++queue.leftOut;
    m_leftOutSincePaired += source == Source::system ? 1 : -1;
}

void AudioMixer::emitChunkLocked(bool flush)
{
    std::size_t n = m_chunkFrames;
    if (flush)
        n = std::min<std::size_t>(m_chunkFrames, std::max(m_mic.size(), m_system.size()));
    if (n == 0)
        return;

    PCMBuffer output;
    try {
        output = PCMBuffer(m_format, std::uint32_t(n));
    } catch (const std::bad_alloc&) {
        throw MixerError(MixerError::Kind::bufferAlloc);
    }
    output.setFrameLength(std::uint32_t(n));
    float* out = output.floatChannelData(0);
    if (!out)
        throw MixerError(MixerError::Kind::bufferAlloc);

    const std::size_t micCount = std::min(n, m_mic.size());
    const std::size_t systemCount = std::min(n, m_system.size());
    for (std::size_t i = 0; i < n; ++i) {
        const float m = i < micCount ? m_mic.at(i) : 0.0f;
        const float s = i < systemCount ? m_system.at(i) : 0.0f;
        out[i] = std::clamp(m + s, -1.0f, 1.0f);
    }
    m_mic.removeFirst(micCount);
    m_system.removeFirst(systemCount);
    m_mixedFrames += n;
    m_stream.send(std::move(output));
}

// One warning when the output starts overflowing and one with the total when
// it stops (or the stream ends), rather than one per dropped buffer.
void AudioMixer::noteDropsLocked(std::vector<CaptureDiagnosticEvent>& events, bool ending)
{
    const std::uint64_t dropped = m_stream.droppedCount();
    const bool droppedNow = dropped > m_dropsReported;
    if (droppedNow && !m_dropping) {
        m_dropping = true;
        m_dropRunStart = m_dropsReported;
        events.push_back(
            {CaptureDiagnosticEvent::Kind::warning,
             QStringLiteral(
                 "mixer: encoder is not keeping up — dropping the oldest unread mixed audio (output keeps the newest %1 buffers)")
                 .arg(outputLimit)});
    }
    m_dropsReported = dropped;
    if (m_dropping && (ending || !droppedNow)) {
        m_dropping = false;
        const std::uint64_t count = dropped - m_dropRunStart;
        const double ms = double(count) * m_chunkFrames * 1000.0 / m_format.sampleRate;
        events.push_back({CaptureDiagnosticEvent::Kind::warning,
                          QStringLiteral("mixer: dropped %1 mixed buffers (%2 ms of audio) while the encoder fell behind")
                              .arg(QString::number(count), QString::number(ms, 'f', 0))});
    }
}

void AudioMixer::report(const std::vector<CaptureDiagnosticEvent>& events) const
{
    if (events.empty() || !m_diagnosticHandler)
        return;
    for (const auto& event : events)
        m_diagnosticHandler(event);
}

} // namespace orvane
