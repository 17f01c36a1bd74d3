#pragma once

#include "OrvaneDesktopAudioCore/SoundServer/SoundServerConnection.h"

#include <QString>

#include <pulse/def.h>

#include <cstdint>
#include <functional>
#include <memory>

class QObject;
class QTimer;

namespace orvane {

// A connection that listens to the server's change events of the kinds in
// the mask. The handler runs on the connection's loop thread with the loop
// lock held: it must not block, and may issue further asynchronous
// requests on the connection.
class SoundServerSubscription {
public:
    using Handler =
        std::function<void(pa_subscription_event_type_t facility, pa_subscription_event_type_t type, std::uint32_t index)>;

    static constexpr int reconnectIntervalMs = 500;

    // Throws SoundServerError when the server cannot be reached or refuses
    // the subscription.
    SoundServerSubscription(pa_subscription_mask_t mask, Handler handler, const QString& clientName = QStringLiteral("Orvane"));
    ~SoundServerSubscription();
    SoundServerSubscription(const SoundServerSubscription&) = delete;
    SoundServerSubscription& operator=(const SoundServerSubscription&) = delete;

    // The current connection; after a reconnect, a new one. The handler may
    // use it on its loop thread.
    SoundServerConnection& connection() { return *m_connection; }

    // When the server goes away (restarted, killed), tries every
    // reconnectIntervalMs on the calling thread, which runs an event loop,
    // to connect and subscribe again; onReconnected runs there once it did,
    // since everything may have changed meanwhile. Call once, on the thread
    // that will destroy the subscription.
    void keepAlive(std::function<void()> onReconnected);

private:
    static void dispatch(pa_context*, pa_subscription_event_type_t event, std::uint32_t index, void* userdata);
    void subscribe(SoundServerConnection& connection);
    void watchForLoss();
    void reconnect();

    const pa_subscription_mask_t m_mask;
    const QString m_clientName;
    std::unique_ptr<SoundServerConnection> m_connection;
    Handler m_handler;
    std::function<void()> m_onReconnected;
    std::unique_ptr<QTimer> m_retry;
};

} // namespace orvane
