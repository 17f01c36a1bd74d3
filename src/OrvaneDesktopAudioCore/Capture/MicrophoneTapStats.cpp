/*
 * Keeps the tap's buffer count and timestamps behind one mutex, so that the thread counting
 * buffers and the threads reading them see matching values. Times come from the caller's clock,
 * which must be the same one throughout for the differences to mean anything.
 */
#include "OrvaneDesktopAudioCore/Capture/MicrophoneTapStats.h"

#include "OrvaneDesktopAudioCore/SoundServer/CaptureStreamSupport.h"

#include <algorithm>

namespace orvane {

MicrophoneTapStats::Snapshot MicrophoneTapStats::snapshot() const
{
    std::lock_guard guard(m_lock);
    return Snapshot{m_bufferCount, m_lastBufferAt, m_installedAt, m_installedFormatDescription};
}

std::int64_t MicrophoneTapStats::bufferCount() const
{
    std::lock_guard guard(m_lock);
    return m_bufferCount;
}

std::int64_t MicrophoneTapStats::countBuffer(const std::function<Clock::duration()>& now)
{
    std::lock_guard guard(m_lock);
    // Count and time change under the same lock, so a snapshot never pairs a new count with an old
    // time. now() runs with the mutex held and must not call back into this object.
    const std::int64_t count = ++m_bufferCount;
    m_lastBufferAt = now();
    return count;
}

void MicrophoneTapStats::markInstalled(const std::function<Clock::duration()>& now, const QString& formatDescription)
{
    std::lock_guard guard(m_lock);
    m_installedAt = now();
    m_installedFormatDescription = formatDescription;
}

double MicrophoneTapStats::secondsSinceInstall(const std::function<Clock::duration()>& now) const
{
    std::lock_guard guard(m_lock);
    return m_installedAt ? CaptureStreamSupport::seconds(now() - *m_installedAt) : 0.0;
}

void MicrophoneTapStats::clearInstall()
{
    // The format description is kept along with the count.
    std::lock_guard guard(m_lock);
    m_installedAt.reset();
    m_lastBufferAt.reset();
}

void MicrophoneTapStats::reset()
{
    // The current device and the stream's opening time are left alone, as they follow the stream
    // and not the install.
    std::lock_guard guard(m_lock);
    m_bufferCount = 0;
    m_lastBufferAt.reset();
    m_installedAt.reset();
    m_installedFormatDescription.reset();
}

std::optional<std::uint32_t> MicrophoneTapStats::currentDevice() const
{
    std::lock_guard guard(m_lock);
    return m_currentDevice;
}

void MicrophoneTapStats::setCurrentDevice(std::optional<std::uint32_t> device)
{
    std::lock_guard guard(m_lock);
    m_currentDevice = device;
}

void MicrophoneTapStats::setStreamOpenedAt(std::optional<Clock::duration> at)
{
    std::lock_guard guard(m_lock);
    m_streamOpenedAt = at;
}

std::optional<Clock::duration> MicrophoneTapStats::silentFor(Clock::duration now) const
{
    std::lock_guard guard(m_lock);
    if (!m_streamOpenedAt)
        return std::nullopt;
    // The later time wins, so a reopened stream is not blamed for earlier silence: last buffer at
    // 7 s, reopened at 10 s, asked at 12 s gives 2 s, not 5 s.
    const Clock::duration since = m_lastBufferAt ? std::max(*m_lastBufferAt, *m_streamOpenedAt) : *m_streamOpenedAt;
    return now - since;
}

} // namespace orvane
