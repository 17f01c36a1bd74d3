#pragma once

#include "OrvaneClient/Config/Configuration.h"
#include "OrvaneClient/Config/OrvaneEnvironment.h"
#include "OrvanePlatform/Clock.h"

#include <QDBusConnection>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace orvane {

class AuthWebSession;
class FloatingPanel;
class InterruptedRecordingAnnouncing;
class NoteReadyAnnouncing;
class OfflineSimulation;
class RecordingCaptureProviding;
class ScreenCaptureAPI;
class UserDefaults;

// What the process gives the application model; the application takes the
// defaults, the crash driver and the tests point it at the peers and at
// folders of their own.
struct AppPlatform {
    // The back-end of an environment.
    std::function<Configuration(OrvaneEnvironment)> configuration = &Configuration::forEnvironment;
    // None: the process-wide store.
    UserDefaults* defaults = nullptr;
    // The keyring service of the credentials and the database keys;
    // empty: the bundle identifier.
    QString keyringService;
    // The application's support folder, holding "cache", "queue" and
    // "Logs"; empty: the application's data location.
    QString supportFolder;
    // None: the system clocks (wall, uptime, continuous).
    Clock* wallClock = nullptr;
    Clock* uptimeClock = nullptr;
    Clock* continuousClock = nullptr;
    // None: the process-wide switch.
    OfflineSimulation* offlineSimulation = nullptr;
    // None: a network access manager of the model's own.
    QNetworkAccessManager* urlSession = nullptr;
    // The identity provider's pages; must be given and outlive the model.
    AuthWebSession* webSession = nullptr;
    // The process's arguments, read by the version gate.
    QStringList launchArguments;
    // Where logind announces sleep and wake; none: the system bus.
    std::optional<QDBusConnection> sleepBus;
    // None: the desktop capture over the model's microphone store.
    std::shared_ptr<RecordingCaptureProviding> captureProvider;
    // Tells the user that notes are ready (the desktop notifier); none:
    // nobody is told.
    NoteReadyAnnouncing* noteReadyAnnouncer = nullptr;
    // Tells the user of a recording the last run's death interrupted (the
    // desktop notifier); none: only the tray panel tells.
    InterruptedRecordingAnnouncing* interruptedRecordingAnnouncer = nullptr;
    // Follow the system's reachability (off in tests with no network backend).
    bool watchNetworkPath = true;
    // The views' floating panel; none: a panel that shows nothing.
    FloatingPanel* floatingPanel = nullptr;
    // None: the sound server's own check.
    ScreenCaptureAPI* screenCapture = nullptr;
};

} // namespace orvane
