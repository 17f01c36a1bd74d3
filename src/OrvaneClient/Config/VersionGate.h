#pragma once

#include "OrvaneClient/Config/SemanticVersion.h"
#include "OrvaneClient/Config/VersionPolicy.h"
#include "OrvanePlatform/Clock.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

namespace orvane {

class UserDefaults;

// Compares the installed version with the published policy and tells the
// views whether everything is fine, an update is available, or this version
// is blocked. Lives on the main thread.
class VersionGate : public QObject {
    Q_OBJECT

public:
    struct State {
        enum class Kind { ok, updateAvailable, blocked };
        Kind kind = Kind::ok;
        // The newest version for updateAvailable, the minimum for blocked.
        QString version;

        static State ok() { return {}; }
        static State updateAvailable(QString latest) { return {Kind::updateAvailable, std::move(latest)}; }
        static State blocked(QString minimum) { return {Kind::blocked, std::move(minimum)}; }
        friend bool operator==(const State&, const State&) = default;
    };

    using FetchPolicy = std::function<QCoro::Task<VersionPolicy>()>;

    static constexpr auto policyCacheKey = "versionGate.policyCache";
    static constexpr auto dismissedLatestKey = "versionGate.dismissedLatest";
    static constexpr auto minimumOverrideArgument = "-versionGateMinimumOverride";

    // clock: the wall clock.
    VersionGate(ClientPlatform platform, const QString& installedVersion, bool isDebugBuild, FetchPolicy fetchPolicy,
                std::function<bool()> isRecordingActive, UserDefaults& defaults, const QStringList& launchArguments, Clock& clock,
                QObject* parent = nullptr);

    State presentedState() const { return m_presentedState; }
    std::optional<VersionPolicy> cachedPolicy() const { return m_cachedPolicy; }
    std::optional<QString> minimumOverride() const { return m_minimumOverride; }

    State computeState() const;
    void reevaluate();
    // Fetches when no fetch succeeded in this process or the last one is at
    // least an hour old; a failed fetch is dropped silently.
    QCoro::Task<void> refreshPolicyIfStale();
    void markUpgradeRequiredByServer();
    void dismissUpdate();

Q_SIGNALS:
    // Emitted on every assignment, also of an equal state.
    void presentedStateChanged();

private:
    void present(State state);

    State m_presentedState;
    ClientPlatform m_platform;
    std::optional<SemanticVersion> m_installedVersion;
    bool m_isDebugBuild;
    FetchPolicy m_fetchPolicy;
    std::function<bool()> m_isRecordingActive;
    UserDefaults* m_defaults;
    std::optional<QString> m_minimumOverride;
    Clock* m_clock;
    std::optional<VersionPolicy> m_cachedPolicy;
    std::optional<Clock::duration> m_lastFetch;
    bool m_serverSaysUpgradeRequired = false;
};

} // namespace orvane
