#pragma once

#include "OrvaneClient/Config/VersionGate.h"
#include "OrvanePlatform/Clock.h"

#include <QDBusConnection>
#include <QObject>

#include <memory>
#include <optional>

namespace orvane {

class AppServices;
class LogindSleepMonitor;

// What the services watch of the system: sleep and wake (logged with
// whether a recording is active; a wake also refreshes the version policy),
// the version policy's own tick, and the version gate blocking this build
// (logged once per change).
//
// Owned by the services, made after everything it reads. Main thread only.
class AppSystemWatch : public QObject {
public:
    AppSystemWatch(AppServices& services, const QDBusConnection& sleepBus);
    ~AppSystemWatch() override;

    // The version policy is fetched again every interval from now on.
    void scheduleVersionPolicyTick();
    // Before teardown: no sleep or wake notice and no policy tick arrives
    // any more.
    void stop();

private:
    void handleSleep();
    void handleWake();
    void versionGateStateChanged();

    AppServices& m_services;
    std::unique_ptr<Clock::Alarm> m_versionGateTimer;
    std::optional<VersionGate::State> m_lastPresentedVersionState;
    std::unique_ptr<LogindSleepMonitor> m_lifecycleObservers;
};

} // namespace orvane
