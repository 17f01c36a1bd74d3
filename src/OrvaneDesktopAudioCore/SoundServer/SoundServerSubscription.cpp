/*
 * Forwards the server's change events from libpulse's loop thread to one handler, and swaps in a
 * new connection when the old one is lost. The constructor connects and subscribes at once, while
 * recovery starts only with keepAlive(). From then on a loss starts a timer on the keeping thread,
 * and its ticks call reconnect() until one succeeds, which stops the timer and watches the new
 * connection in turn.
 */
#include "OrvaneDesktopAudioCore/SoundServer/SoundServerSubscription.h"

#include "OrvaneDesktopAudioCore/SoundServer/SoundServerError.h"

#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include <pulse/pulseaudio.h>

namespace orvane {

namespace {
// Wakes the thread that waits in complete() inside subscribe(); without the signal it would sleep
// until its deadline.
void subscribed(pa_context*, int, void* userdata)
{
    static_cast<SoundServerConnection*>(userdata)->signal();
}
} // namespace

SoundServerSubscription::SoundServerSubscription(pa_subscription_mask_t mask, Handler handler, const QString& clientName)
    : m_mask(mask),
      m_clientName(clientName),
      m_connection(std::make_unique<SoundServerConnection>(clientName)),
      m_handler(std::move(handler))
{
    SoundServerConnection::Lock lock(*m_connection);
    subscribe(*m_connection);
}

SoundServerSubscription::~SoundServerSubscription()
{
    {
        // Both callbacks are cleared under the lock, so neither can be entered while the members
        // go away. The lock's scope ends before the connection is reset, because unlocking still
        // needs its main loop.
        SoundServerConnection::Lock lock(*m_connection);
        m_connection->setOnLost(nullptr);
        pa_context_set_subscribe_callback(m_connection->context(), nullptr, nullptr);
    }
    m_connection.reset();
    m_retry.reset();
}

// Loop lock held.
void SoundServerSubscription::subscribe(SoundServerConnection& connection)
{
    pa_context_set_subscribe_callback(connection.context(), &SoundServerSubscription::dispatch, this);
    if (!connection.complete(pa_context_subscribe(connection.context(), m_mask, subscribed, &connection))) {
        // The callback carries a pointer to this object, so it must not stay installed when the
        // constructor is about to throw.
        pa_context_set_subscribe_callback(connection.context(), nullptr, nullptr);
        throw SoundServerError(SoundServerError::Kind::connect, connection.lastError(), QStringLiteral("subscribe"));
    }
}

void SoundServerSubscription::keepAlive(std::function<void()> onReconnected)
{
    m_onReconnected = std::move(onReconnected);
    m_retry = std::make_unique<QTimer>();
    m_retry->setInterval(reconnectIntervalMs);
    QObject::connect(m_retry.get(), &QTimer::timeout, m_retry.get(), [this] { reconnect(); });
    watchForLoss();
}

void SoundServerSubscription::watchForLoss()
{
    // The timer lives on the keeping thread; a queued start is dropped with
    // the timer when the subscription goes first.
    QPointer<QTimer> retry(m_retry.get());
    // The loss is reported on the loop thread or on a waiting one, and a QTimer may only be
    // started from its own thread, hence the queued call.
    m_connection->setOnLost([retry](int) {
        if (retry)
            QMetaObject::invokeMethod(retry.data(), qOverload<>(&QTimer::start), Qt::QueuedConnection);
    });
}

void SoundServerSubscription::reconnect()
{
    std::unique_ptr<SoundServerConnection> fresh;
    try {
        fresh = std::make_unique<SoundServerConnection>(m_clientName);
    } catch (const SoundServerError&) {
        // The timer keeps running after a failed attempt, so the next tick tries again.
        return;
    }
    // The new connection replaces the old one under its own lock, so that
    // the handler, which runs on its loop thread, never sees the old one.
    {
        SoundServerConnection::Lock lock(*fresh);
        // After the swap `fresh` holds the old connection. If subscribing fails, swapping back
        // restores it, and the new one is destroyed on return, after its lock is released.
        std::swap(m_connection, fresh);
        try {
            subscribe(*m_connection);
        } catch (const SoundServerError&) {
            std::swap(m_connection, fresh);
            return;
        }
    }
    {
        SoundServerConnection::Lock lock(*fresh);
        fresh->setOnLost(nullptr);
        pa_context_set_subscribe_callback(fresh->context(), nullptr, nullptr);
    }
    // From here no callback of the old connection can reach this object; it is destroyed outside
    // its own lock.
    fresh.reset();
    m_retry->stop();
    watchForLoss();
    if (m_onReconnected)
        m_onReconnected();
}

void SoundServerSubscription::dispatch(pa_context*, pa_subscription_event_type_t event, std::uint32_t index, void* userdata)
{
    auto* self = static_cast<SoundServerSubscription*>(userdata);
    // One value packs both parts: a changed source arrives as 0x11 and splits into facility 0x01
    // (source) and type 0x10 (change).
    const auto facility = pa_subscription_event_type_t(event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK);
    const auto type = pa_subscription_event_type_t(event & PA_SUBSCRIPTION_EVENT_TYPE_MASK);
    if (self->m_handler)
        self->m_handler(facility, type, index);
}

} // namespace orvane
