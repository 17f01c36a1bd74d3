/*
 * Logs sleep, wake and a blocking version gate, and refreshes the version policy after a wake and
 * on a repeating alarm. The sleep monitor and the version gate drive it through signals, while the
 * alarm has to be started once with scheduleVersionPolicyTick and then re-arms itself. The
 * services are held by reference and must outlive this object.
 */
#include "OrvaneAppCore/Application/AppSystemWatch.h"

#include "OrvaneAppCore/Application/AppServices.h"
#include "OrvaneClient/Config/AppVersion.h"
#include "OrvaneDesktopAppCore/LogindSleepMonitor.h"
#include "OrvaneRecordingCore/Coordinator/RecordingCoordinator.h"

#include <QPointer>

namespace orvane {

using namespace Qt::StringLiterals;

namespace {

QString boolText(bool value)
{
    return value ? u"true"_s : u"false"_s;
}

} // namespace

AppSystemWatch::AppSystemWatch(AppServices& services, const QDBusConnection& sleepBus)
    : m_services(services),
      m_lifecycleObservers(std::make_unique<LogindSleepMonitor>(sleepBus))
{
    connect(m_lifecycleObservers.get(), &LogindSleepMonitor::willSleep, this, &AppSystemWatch::handleSleep);
    connect(m_lifecycleObservers.get(), &LogindSleepMonitor::didWake, this, &AppSystemWatch::handleWake);
    connect(&m_services.versionGate(), &VersionGate::presentedStateChanged, this, &AppSystemWatch::versionGateStateChanged);
}

AppSystemWatch::~AppSystemWatch() = default;

void AppSystemWatch::stop()
{
    // Destroying the monitor also cuts its signal connections. The connection to the version gate
    // is left in place, so a change there is still logged after a stop.
    m_lifecycleObservers.reset();
    m_versionGateTimer.reset();
}

void AppSystemWatch::scheduleVersionPolicyTick()
{
    const QPointer<AppSystemWatch> self(this);
    Clock& uptimeClock = m_services.uptimeClock();
    // Each alarm stands for a single tick, and its callback arms the next one. With an interval of
    // 3600 s, a tick armed at uptime 100 s is due at 3700 s.
    m_versionGateTimer = uptimeClock.arm(uptimeClock.now() + AppServices::versionPolicyInterval, [self] {
        if (!self)
            return;
        self->scheduleVersionPolicyTick();
        AppServices::refreshVersionPolicy(&self->m_services.versionGate());
    });
}

void AppSystemWatch::versionGateStateChanged()
{
    const VersionGate::State state = m_services.versionGate().presentedState();
    // The optional starts empty and equals no state, so the first notice gets through.
    if (m_lastPresentedVersionState == state)
        return;
    // Stored for every kind of state, not just for a block: a gate that opens and then blocks
    // again is logged a second time.
    m_lastPresentedVersionState = state;
    if (state.kind == VersionGate::State::Kind::blocked)
        m_services.log(u"version gate blocked: installed="_s + AppVersion::shortVersion() + u" minimum="_s + state.version);
}

void AppSystemWatch::handleSleep()
{
    m_services.log(u"system sleeping — recording active="_s + boolText(m_services.recording().hasActiveRecording()));
}

void AppSystemWatch::handleWake()
{
    m_services.log(u"system woke — recording active="_s + boolText(m_services.recording().hasActiveRecording()));
    // The task is not awaited. A QCoro coroutine runs on after its task object is dropped.
    AppServices::refreshVersionPolicy(&m_services.versionGate());
}

} // namespace orvane
