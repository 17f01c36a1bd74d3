#pragma once

#include "OrvanePlatform/Clock.h"

#include <QNetworkReply>
#include <QPointer>

#include <memory>

namespace orvane {

// Aborts a reply that has waited longer than its time-out for data; every
// sign of progress starts the wait again. Lives on the stack of the request
// that awaits the reply, and must not outlive the clock.
class ReplyTimeoutWatch {
public:
    ReplyTimeoutWatch(Clock& clock, Clock::duration timeout, QNetworkReply* reply);
    ~ReplyTimeoutWatch();
    ReplyTimeoutWatch(const ReplyTimeoutWatch&) = delete;
    ReplyTimeoutWatch& operator=(const ReplyTimeoutWatch&) = delete;

    bool fired() const { return m_fired; }

private:
    void rearm();

    Clock& m_clock;
    const Clock::duration m_timeout;
    QPointer<QNetworkReply> m_reply;
    std::unique_ptr<Clock::Alarm> m_alarm;
    bool m_fired = false;
};

} // namespace orvane
