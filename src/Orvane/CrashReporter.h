#pragma once

#include <QString>
#include <QUrl>

#include <optional>
#include <string_view>

namespace orvane {

class AppLogger;

// Leaves two breadcrumbs beside the daily log files so that the next launch
// can say in the log how this run ended: ".session-state" reads "running"
// from launch on and "clean" once the application quits as it should, and
// ".crash-marker" receives one line for each fatal signal or uncaught
// exception, written from inside the dying process. Nothing is shown and
// nothing is sent: the only output is log lines.
//
// install() and markCleanExit() run on the main thread. The handlers run on
// whatever thread faults; they only read a descriptor opened at launch and
// write bytes prepared before any crash.
class CrashReporter {
public:
    // The one reporter of the process; the crash handlers are process-wide.
    static CrashReporter& shared();

    CrashReporter() = default;
    CrashReporter(const CrashReporter&) = delete;
    CrashReporter& operator=(const CrashReporter&) = delete;

    // Runs once: reports and clears the previous run's breadcrumbs, marks
    // this run "running" and arms the handlers. Without a folder nothing
    // is armed. The logger must outlive the reporter.
    void install(const std::optional<QUrl>& logsFolder, AppLogger& logger);
    // Marks the run as ended cleanly, each time it is called: a quit reaches
    // it more than once (the quit request, then the application's last
    // breath), and each call writes the mark and says so in the log.
    void markCleanExit();

    // The launch steps, each on its own. Whether a crash was reported.
    static bool reportPreviousCrash(const QString& markerPath, AppLogger& logger);
    static void checkSessionState(const QString& statePath, bool previousCrashReported, AppLogger& logger);
    // Opens the marker for the rest of the process and installs the
    // handlers; false (and no handler) when the marker cannot be opened.
    static bool armCrashMarker(const QString& markerPath, AppLogger& logger);

    // The marker line of a signal, line feed included.
    static std::string_view signalLine(int signalNumber);

    static constexpr const char* markerFileName = ".crash-marker";
    static constexpr const char* sessionStateFileName = ".session-state";

private:
    AppLogger* m_logger = nullptr;
    bool m_installed = false;
    std::optional<QString> m_sessionStatePath;
};

} // namespace orvane
