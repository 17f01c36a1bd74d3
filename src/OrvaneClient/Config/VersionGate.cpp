/*
 * Decides whether the installed version may run, from a launch override, the cached policy and a
 * flag set when the server demands an upgrade. Each change of input ends in reevaluate, which
 * computes a state and normally presents it. The constructor loads the cached policy first, so
 * there is a verdict before any fetch.
 */
#include "OrvaneClient/Config/VersionGate.h"

#include "OrvanePlatform/UserDefaults.h"

#include <QPointer>

#include <chrono>

namespace orvane {

using namespace std::chrono_literals;

VersionGate::VersionGate(ClientPlatform platform, const QString& installedVersion, bool isDebugBuild, FetchPolicy fetchPolicy,
                         std::function<bool()> isRecordingActive, UserDefaults& defaults, const QStringList& launchArguments,
                         Clock& clock, QObject* parent)
    : QObject(parent),
      m_platform(platform),
      m_installedVersion(SemanticVersion::parse(installedVersion)),
      m_isDebugBuild(isDebugBuild),
      m_fetchPolicy(std::move(fetchPolicy)),
      m_isRecordingActive(std::move(isRecordingActive)),
      m_defaults(&defaults),
      m_clock(&clock)
{
    // The value is the argument after the flag; a flag in last place is ignored.
    const qsizetype at = launchArguments.indexOf(QLatin1String(minimumOverrideArgument));
    if (at >= 0 && at + 1 < launchArguments.size())
        m_minimumOverride = launchArguments[at + 1];
    if (const auto cached = m_defaults->bytesValue(QLatin1String(policyCacheKey)))
        m_cachedPolicy = VersionPolicy::fromJson(*cached);
    // No receiver can be connected yet, so views have to read presentedState once themselves. This
    // may already call isRecordingActive.
    reevaluate();
}

VersionGate::State VersionGate::computeState() const
{
    // The override outranks the debug exemption, the policy and the server flag: installed 1.2.0
    // with override 1.3.0 is blocked even in a debug build.
    if (m_minimumOverride) {
        if (!m_installedVersion)
            return State::ok();
        const auto minimum = SemanticVersion::parse(*m_minimumOverride);
        if (!minimum)
            return State::ok();
        return *m_installedVersion < *minimum ? State::blocked(*m_minimumOverride) : State::ok();
    }
    if (m_isDebugBuild || !m_installedVersion)
        return State::ok();
    // Without a policy the minimum is unknown, so a server block carries an empty version.
    if (!m_cachedPolicy)
        return m_serverSaysUpgradeRequired ? State::blocked(QString()) : State::ok();
    const VersionPolicy::PlatformPolicy& policy = m_cachedPolicy->policy(m_platform);
    if (m_serverSaysUpgradeRequired)
        return State::blocked(policy.minimum);
    // A minimum that does not parse blocks nothing, and the check for a newer version still runs.
    if (const auto minimum = SemanticVersion::parse(policy.minimum); minimum && *m_installedVersion < *minimum)
        return State::blocked(policy.minimum);
    if (const auto latest = SemanticVersion::parse(policy.latest); latest && *m_installedVersion < *latest) {
        // The dismissal covers one exact text: after dismissing 2.1.0, a published 2.2.0 is
        // offered again.
        if (m_defaults->stringValue(QLatin1String(dismissedLatestKey)) == policy.latest)
            return State::ok();
        return State::updateAvailable(policy.latest);
    }
    return State::ok();
}

void VersionGate::reevaluate()
{
    const State state = computeState();
    // Nothing here notices the end of a recording, so reevaluate has to be called then for the
    // block to appear.
    if (state.kind == State::Kind::blocked && m_isRecordingActive && m_isRecordingActive()) {
        // A block never interrupts a recording; it comes back afterwards.
        if (m_presentedState.kind == State::Kind::blocked)
            present(State::ok());
        return;
    }
    present(state);
}

QCoro::Task<void> VersionGate::refreshPolicyIfStale()
{
    if (m_lastFetch && m_clock->now() - *m_lastFetch < std::chrono::duration_cast<Clock::duration>(3600s)) {
        reevaluate();
        co_return;
    }
    // The gate may be destroyed while the fetch is suspended; the pointer then turns null and no
    // member may be touched.
    QPointer<VersionGate> self(this);
    std::optional<VersionPolicy> fetched;
    try {
        fetched = co_await m_fetchPolicy();
    } catch (const std::exception&) {
        // Silent: the cached policy stays in force and the next call fetches again.
    }
    if (!self)
        co_return;
    if (fetched) {
        m_cachedPolicy = *fetched;
        m_lastFetch = m_clock->now();
        m_defaults->setValue(QLatin1String(policyCacheKey), fetched->toJson());
    }
    reevaluate();
}

void VersionGate::markUpgradeRequiredByServer()
{
    // Nothing in this class clears the flag, so it holds for the lifetime of the gate.
    m_serverSaysUpgradeRequired = true;
    reevaluate();
}

void VersionGate::dismissUpdate()
{
    // Storing the offered version makes the following reevaluate find it dismissed.
    if (m_presentedState.kind == State::Kind::updateAvailable)
        m_defaults->setValue(QLatin1String(dismissedLatestKey), m_presentedState.version);
    reevaluate();
}

void VersionGate::present(State state)
{
    // Assigned before the signal, so a slot that reads presentedState gets the new state.
    m_presentedState = std::move(state);
    Q_EMIT presentedStateChanged();
}

} // namespace orvane
