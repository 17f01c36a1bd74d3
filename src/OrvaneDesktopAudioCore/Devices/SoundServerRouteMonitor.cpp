/*
 * Reports changes of the default source and sink, and changes to our own capture streams. A server
 * event prompts a query for the current defaults, whose answer is compared with the names kept in
 * the Listener; a difference is queued to the target thread. Capture stream notices come through
 * EngineConfigurationCenter instead and do not pass that queue. The monitor owns the Listener and
 * the subscription, while callbacks hold the Listener weakly, so stop() can end them in any state.
 */
#include "OrvaneDesktopAudioCore/Devices/SoundServerRouteMonitor.h"

#include "OrvaneDesktopAudioCore/SoundServer/CoreAudioError.h"
#include "OrvaneDesktopAudioCore/SoundServer/SoundServerError.h"
#include "OrvaneDesktopAudioCore/SoundServer/SoundServerSubscription.h"
#include "OrvanePlatform/ThreadContext.h"

#include <QMetaObject>

#include <pulse/pulseaudio.h>

#include <atomic>

namespace orvane {

struct SoundServerRouteMonitor::Listener {
    QPointer<QObject> queue;
    std::function<void(AudioRouteChange)> onChange;
    std::atomic<bool> live{true};
    // Touched only on the loop thread.
    QString defaultSource;
    QString defaultSink;
    // Not owned. Null until start() has stored the first defaults, which makes the event handler
    // ignore anything earlier.
    SoundServerSubscription* subscription = nullptr;

    // Loop thread (or its lock held).
    void compare(const std::shared_ptr<Listener>& self, const QString& source, const QString& sink)
    {
        // The new name is stored before it is reported, so a server event that left both names
        // alone reports nothing. If the source goes from "a" to "b" and the sink stays, one change
        // is delivered.
        if (source != defaultSource) {
            defaultSource = source;
            deliver(self, AudioRouteChange::defaultInputDevice);
        }
        if (sink != defaultSink) {
            defaultSink = sink;
            deliver(self, AudioRouteChange::defaultSystemOutputDevice);
        }
    }

    void deliver(const std::shared_ptr<Listener>& self, AudioRouteChange change)
    {
        if (!queue)
            return;
        std::weak_ptr<Listener> weak = self;
        QMetaObject::invokeMethod(
            queue.data(),
            [weak, change] {
                // Checked when the call runs, not when it is queued, so a change still waiting at
                // stop() is dropped.
                const auto alive = weak.lock();
                if (alive && alive->live.load())
                    alive->onChange(change);
            },
            Qt::QueuedConnection);
    }
};

namespace {

// Travels through the C callback as a raw pointer; the owner is checked before the answer is used.
struct ServerInfoRequest {
    std::weak_ptr<void> owner;
    std::function<void(const pa_server_info*)> answer;
};

void serverInfoAnswered(pa_context*, const pa_server_info* info, void* userdata)
{
    // Takes ownership back from the C callback, so the request is freed on each path, including a
    // failed query that brings no info.
    std::unique_ptr<ServerInfoRequest> request(static_cast<ServerInfoRequest*>(userdata));
    if (info && !request->owner.expired())
        request->answer(info);
}

} // namespace

SoundServerRouteMonitor::SoundServerRouteMonitor(QObject* queue) : m_queue(queue) {}

SoundServerRouteMonitor::~SoundServerRouteMonitor()
{
    stop();
}

void SoundServerRouteMonitor::start(std::function<void(AudioRouteChange)> onChange)
{
    std::lock_guard guard(m_lock);
    // A second start() changes nothing, and its onChange is dropped.
    if (m_subscription)
        return;
    auto listener = std::make_shared<Listener>();
    listener->queue = m_queue ? m_queue : QPointer<QObject>(threadContext());
    listener->onChange = std::move(onChange);

    std::weak_ptr<Listener> weak = listener;
    auto handler = [weak](pa_subscription_event_type_t facility, pa_subscription_event_type_t type, std::uint32_t) {
        const auto self = weak.lock();
        if (!self || !self->subscription || facility != PA_SUBSCRIPTION_EVENT_SERVER || type != PA_SUBSCRIPTION_EVENT_CHANGE)
            return;
        auto* request = new ServerInfoRequest{
            self, [weak](const pa_server_info* info) {
                const auto listener = weak.lock();
                if (!listener)
                    return;
                listener->compare(listener, QString::fromUtf8(info->default_source_name ? info->default_source_name : ""),
                                  QString::fromUtf8(info->default_sink_name ? info->default_sink_name : ""));
            }};
        // The answer arrives later on the loop thread. Without an operation serverInfoAnswered()
        // will not run, so the request is deleted here.
        pa_operation* operation =
            pa_context_get_server_info(self->subscription->connection().context(), serverInfoAnswered, request);
        if (operation)
            pa_operation_unref(operation);
        else
            delete request;
    };

    std::unique_ptr<SoundServerSubscription> subscription;
    try {
        subscription = std::make_unique<SoundServerSubscription>(PA_SUBSCRIPTION_MASK_SERVER, std::move(handler),
                                                                 QStringLiteral("Orvane route monitor"));
        const auto defaults = subscription->connection().serverDefaults();
        SoundServerConnection::Lock lock(subscription->connection());
        // Set under the loop lock together with the names, so the handler sees all three at once.
        // These names are the starting point and are not reported as changes.
        listener->subscription = subscription.get();
        listener->defaultSource = defaults.defaultSourceName;
        listener->defaultSink = defaults.defaultSinkName;
    } catch (const SoundServerError& error) {
        // Nothing was stored in the members yet, so start() can be called again after this throw.
        throw CoreAudioError::propertyRead(fourCharCode("dIn "), -error.code());
    }
    // A restarted server may come back with other defaults.
    SoundServerSubscription* kept = subscription.get();
    subscription->keepAlive([weak, kept] {
        const auto self = weak.lock();
        if (!self)
            return;
        try {
            // Compared with the names from before the outage, so a server that returns with the
            // same defaults reports nothing. If the query fails, the old names stay for the next
            // comparison.
            const auto defaults = kept->connection().serverDefaults();
            SoundServerConnection::Lock lock(kept->connection());
            self->compare(self, defaults.defaultSourceName, defaults.defaultSinkName);
        } catch (const CoreAudioError&) {
        }
    });
    m_subscription = std::move(subscription);
    m_listener = listener;
    // Listens to every sender. onChange runs directly on the posting thread here, unlike the
    // default device changes.
    m_engineConfigObserver = EngineConfigurationCenter::addObserver(nullptr, [weak](const void*) {
        const auto self = weak.lock();
        if (self && self->live.load())
            self->onChange(AudioRouteChange::audioEngineConfiguration);
    });
}

void SoundServerRouteMonitor::stop()
{
    std::unique_ptr<SoundServerSubscription> subscription;
    {
        std::lock_guard guard(m_lock);
        if (m_engineConfigObserver != 0) {
            EngineConfigurationCenter::removeObserver(m_engineConfigObserver);
            m_engineConfigObserver = 0;
        }
        // Silences calls that are already queued, before the connection is closed.
        if (m_listener)
            m_listener->live.store(false);
        // Moved out so that m_lock is not held while the connection closes.
        subscription = std::move(m_subscription);
    }
    // Close the connection before the listener goes, so that no callback of
    // the loop thread still reaches it.
    subscription.reset();
    std::lock_guard guard(m_lock);
    // The lock was released in between, and a start() on another thread may have installed a new
    // subscription; the listener then belongs to that run and is kept.
    if (!m_subscription)
        m_listener.reset();
}

bool SoundServerRouteMonitor::isRunning() const
{
    std::lock_guard guard(m_lock);
    // Stays true while the server is away, because the subscription is kept until stop().
    return m_subscription != nullptr;
}

} // namespace orvane
