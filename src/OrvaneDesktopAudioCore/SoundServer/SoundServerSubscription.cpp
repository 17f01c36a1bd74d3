#include "OrvaneDesktopAudioCore/SoundServer/SoundServerSubscription.h"

#include "OrvaneDesktopAudioCore/SoundServer/SoundServerError.h"

#include <pulse/pulseaudio.h>

namespace orvane {

namespace {
void subscribed(pa_context*, int, void* userdata)
{
    static_cast<SoundServerConnection*>(userdata)->signal();
}
} // namespace

SoundServerSubscription::SoundServerSubscription(pa_subscription_mask_t mask, Handler handler, const QString& clientName)
    : m_connection(std::make_unique<SoundServerConnection>(clientName)),
      m_handler(std::move(handler))
{
    SoundServerConnection::Lock lock(*m_connection);
    pa_context_set_subscribe_callback(m_connection->context(), &SoundServerSubscription::dispatch, this);
    if (!m_connection->complete(pa_context_subscribe(m_connection->context(), mask, subscribed, m_connection.get()))) {
        pa_context_set_subscribe_callback(m_connection->context(), nullptr, nullptr);
        throw SoundServerError(SoundServerError::Kind::connect, pa_context_errno(m_connection->context()),
                               QStringLiteral("subscribe"));
    }
}

SoundServerSubscription::~SoundServerSubscription()
{
    {
        SoundServerConnection::Lock lock(*m_connection);
        pa_context_set_subscribe_callback(m_connection->context(), nullptr, nullptr);
    }
    m_connection.reset();
}

void SoundServerSubscription::dispatch(pa_context*, pa_subscription_event_type_t event, std::uint32_t index, void* userdata)
{
    auto* self = static_cast<SoundServerSubscription*>(userdata);
    const auto facility = pa_subscription_event_type_t(event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK);
    const auto type = pa_subscription_event_type_t(event & PA_SUBSCRIPTION_EVENT_TYPE_MASK);
    if (self->m_handler)
        self->m_handler(facility, type, index);
}

} // namespace orvane
