#pragma once

#include "OrvaneDesktopAudioCore/SoundServer/SoundServerConnection.h"

#include <pulse/def.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace orvane {

// A connection that listens to the server's change events of the kinds in
// the mask. The handler runs on the connection's loop thread with the loop
// lock held: it must not block, and may issue further asynchronous
// requests on the connection.
class SoundServerSubscription {
public:
    using Handler =
        std::function<void(pa_subscription_event_type_t facility, pa_subscription_event_type_t type, std::uint32_t index)>;

    // Throws SoundServerError when the server cannot be reached or refuses
    // the subscription.
    SoundServerSubscription(pa_subscription_mask_t mask, Handler handler, const QString& clientName = QStringLiteral("Orvane"));
    ~SoundServerSubscription();
    SoundServerSubscription(const SoundServerSubscription&) = delete;
    SoundServerSubscription& operator=(const SoundServerSubscription&) = delete;

    SoundServerConnection& connection() { return *m_connection; }

private:
    static void dispatch(pa_context*, pa_subscription_event_type_t event, std::uint32_t index, void* userdata);

    std::unique_ptr<SoundServerConnection> m_connection;
    Handler m_handler;
};

} // namespace orvane
