#pragma once

#include "OrvaneDesktopAudioCore/Devices/AudioRouteMonitor.h"
#include "OrvaneDesktopAudioCore/Devices/EngineConfigurationCenter.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <mutex>

namespace orvane {

class SoundServerSubscription;

// Reports changes of the server's default source and default sink, and any
// configuration change of our own capture streams. Default changes arrive
// on the queue object's thread (by default the thread that calls start());
// configuration changes on the posting thread.
class SoundServerRouteMonitor final : public AudioRouteMonitor {
public:
    explicit SoundServerRouteMonitor(QObject* queue = nullptr);
    ~SoundServerRouteMonitor() override;

    // Throws CoreAudioError (propertyRead, "dIn ") when the server cannot
    // be reached; a second start while running keeps the first handler.
    void start(std::function<void(AudioRouteChange)> onChange) override;
    void stop() override;
    bool isRunning() const;

private:
    struct Listener;

    mutable std::mutex m_lock;
    QPointer<QObject> m_queue;
    std::shared_ptr<Listener> m_listener;
    std::unique_ptr<SoundServerSubscription> m_subscription;
    EngineConfigurationCenter::Token m_engineConfigObserver = 0;
};

} // namespace orvane
