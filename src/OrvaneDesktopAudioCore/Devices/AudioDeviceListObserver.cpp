/*
 * Turns source and sink events of the sound server into calls on the queue object's thread. The
 * subscription handler filters events and posts them to that thread, where a flag shared with
 * stop() decides whether the call still goes through. The mutex guards starting and stopping, not
 * the delivery.
 */
#include "OrvaneDesktopAudioCore/Devices/AudioDeviceListObserver.h"

#include "OrvaneDesktopAudioCore/SoundServer/SoundServerSubscription.h"
#include "OrvanePlatform/OrvaneError.h"
#include "OrvanePlatform/ThreadContext.h"

#include <QMetaObject>

namespace orvane {

AudioDeviceListObserver::AudioDeviceListObserver(QObject* queue) : m_queue(queue) {}

AudioDeviceListObserver::~AudioDeviceListObserver()
{
    stop();
}

void AudioDeviceListObserver::start(std::function<void()> onChange)
{
    std::lock_guard guard(m_lock);
    if (m_listener)
        return;
    QPointer<QObject> queue = m_queue ? m_queue : QPointer<QObject>(threadContext());
    // A new flag for each start: calls queued before a stop() stay silenced even when the observer
    // is started again.
    auto live = std::make_shared<std::atomic<bool>>(true);
    auto notify = [queue, live, onChange = std::move(onChange)] {
        if (!queue)
            return;
        QMetaObject::invokeMethod(
            queue.data(),
            [live, onChange] {
                if (live->load())
                    onChange();
            },
            Qt::QueuedConnection);
    };
    auto handler = [notify](pa_subscription_event_type_t, pa_subscription_event_type_t type, std::uint32_t) {
        // Change events, such as a new volume, leave the list as it is and are dropped.
        if (type == PA_SUBSCRIPTION_EVENT_NEW || type == PA_SUBSCRIPTION_EVENT_REMOVE)
            notify();
    };
    try {
        m_listener = std::make_unique<SoundServerSubscription>(
            pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SINK), std::move(handler),
            QStringLiteral("Orvane device observer"));
        // A restarted server numbers its devices anew: the list is read again.
        m_listener->keepAlive(notify);
        m_live = std::move(live);
    } catch (const OrvaneError&) {
        m_listener.reset();
    }
}

void AudioDeviceListObserver::stop()
{
    // Declared outside the guarded block, so the subscription closes after m_lock is released.
    std::unique_ptr<SoundServerSubscription> listener;
    {
        std::lock_guard guard(m_lock);
        if (m_live)
            m_live->store(false);
        m_live.reset();
        listener = std::move(m_listener);
    }
}

bool AudioDeviceListObserver::isObserving() const
{
    std::lock_guard guard(m_lock);
    return m_listener != nullptr;
}

} // namespace orvane
