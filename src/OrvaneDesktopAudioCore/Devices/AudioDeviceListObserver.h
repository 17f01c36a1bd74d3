#pragma once

#include <QObject>
#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace orvane {

class SoundServerSubscription;

// Calls back whenever a device comes or goes on the sound server, and once
// more when a server that went away (restarted) is reached again. The
// callback runs on the queue object's thread (by default the thread that
// calls start(), which must run an event loop); callers re-read the list.
class AudioDeviceListObserver {
public:
    explicit AudioDeviceListObserver(QObject* queue = nullptr);
    ~AudioDeviceListObserver();
    AudioDeviceListObserver(const AudioDeviceListObserver&) = delete;
    AudioDeviceListObserver& operator=(const AudioDeviceListObserver&) = delete;

    // Observes once; repeated calls change nothing. A server that cannot be
    // reached leaves the observer idle, and a later start() tries again.
    void start(std::function<void()> onChange);
    void stop();
    bool isObserving() const;

private:
    mutable std::mutex m_lock;
    QPointer<QObject> m_queue;
    std::unique_ptr<SoundServerSubscription> m_listener;
    // Cleared by stop(), so that changes already queued are not delivered.
    std::shared_ptr<std::atomic<bool>> m_live;
};

} // namespace orvane
