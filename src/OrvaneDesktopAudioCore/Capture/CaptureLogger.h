#pragma once

#include <QString>

#include <functional>
#include <mutex>

namespace orvane {

// The log line sink of a capture source: the owner may replace it while the
// sound server's loop thread logs through it. The sink is called outside the
// lock, so that it may take its own.
class CaptureLogger {
public:
    void set(std::function<void(const QString&)> sink)
    {
        std::lock_guard guard(m_lock);
        m_sink = std::move(sink);
    }

    void log(const QString& line) const
    {
        std::function<void(const QString&)> sink;
        {
            std::lock_guard guard(m_lock);
            sink = m_sink;
        }
        if (sink)
            sink(line);
    }

private:
    mutable std::mutex m_lock;
    std::function<void(const QString&)> m_sink;
};

} // namespace orvane
