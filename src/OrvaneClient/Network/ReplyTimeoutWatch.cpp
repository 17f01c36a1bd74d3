#include "OrvaneClient/Network/ReplyTimeoutWatch.h"

#include <QMetaObject>

namespace orvane {

ReplyTimeoutWatch::ReplyTimeoutWatch(Clock& clock, Clock::duration timeout, QNetworkReply* reply)
    : m_clock(clock),
      m_timeout(timeout),
      m_reply(reply)
{
    rearm();
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [this] { rearm(); });
    QObject::connect(reply, &QNetworkReply::uploadProgress, reply, [this] { rearm(); });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [this] { rearm(); });
}

ReplyTimeoutWatch::~ReplyTimeoutWatch()
{
    if (m_reply)
        QObject::disconnect(m_reply, nullptr, m_reply, nullptr);
}

void ReplyTimeoutWatch::rearm()
{
    if (m_fired)
        return;
    m_alarm = m_clock.arm(m_clock.now() + m_timeout, [this] {
        m_fired = true;
        // Queued: the coroutine must not resume inside the clock's ring,
        // which still owns the alarm this watch is about to destroy.
        if (m_reply)
            QMetaObject::invokeMethod(m_reply.data(), &QNetworkReply::abort, Qt::QueuedConnection);
    });
}

} // namespace orvane
