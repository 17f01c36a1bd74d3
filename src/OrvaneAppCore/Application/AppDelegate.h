#pragma once

#include "OrvanePlatform/Clock.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>

namespace orvane {

// The application's answers to the desktop: quitting while a recording is
// live pauses its input on the server first (but never waits on the server
// for more than a few seconds) and records a clean exit; closing the last
// window keeps the application in the tray; a reopen shows the right
// window; deep links open what they name. It reaches the application model
// only while one is attached, and the shell through its hooks. Main thread
// only.
class AppDelegate : public QObject {
    Q_OBJECT

public:
    // What the delegate uses of the application model.
    struct Model {
        std::function<bool()> hasActiveRecording;
        // Stops the capture and pauses the live input on the server.
        std::function<QCoro::Task<void>()> pauseForTermination;
        std::function<void(const QString&)> log;
        // The main window's section by its raw value.
        std::function<QString()> mainWindowSection;
        std::function<void(const QString&)> setMainWindowSection;
    };

    // What the delegate uses of the application shell.
    struct Shell {
        // Writes the clean-exit marker.
        std::function<void()> markCleanExit;
        // Lets the application terminate after a deferred quit.
        std::function<void()> terminate;
        // Opens the window with that id ("main" or "setup") and brings the
        // application forward.
        std::function<void(const QString& windowID)> openMain;
        // Whether the window opener can open windows yet.
        std::function<bool()> openerReady;
        std::function<void()> openSettings;
        // The application stays in the tray without a window.
        std::function<void()> becomeAccessory;
        std::function<bool()> onboardingCompleted;
        // The application's URL scheme.
        QString urlScheme;
    };

    enum class TerminateReply { now, later };

    // The longest a quit waits for the capture to stop and the server to
    // take the pause. The whole quit, the teardown after it included, ends
    // within the desktop's own shutdown delay of 5 s.
    static constexpr std::chrono::seconds pauseBound{3};

    // The clock paces the bound; it must outlive the delegate.
    AppDelegate(Shell shell, Clock& clock, QObject* parent = nullptr);
    ~AppDelegate() override;

    // The model is held weakly: once it is destroyed the delegate behaves as
    // before it was attached.
    void attachModel(QObject* model, Model access);
    bool hasModel() const { return !m_model.isNull(); }

    // The desktop asks whether the application may quit now.
    TerminateReply shouldTerminate();
    void willTerminate();
    // Always false: the application stays alive in the tray.
    bool shouldTerminateAfterLastWindowClosed();
    void openURLs(const QList<QUrl>& urls);
    bool shouldHandleReopen(bool hasVisibleWindows);

    // Every way of quitting (the menu, SIGTERM, the session's logout, a
    // shutdown) runs this: the shell terminates now or once the pause is done.
    void requestQuit();
    bool quitPending() const { return m_quitPending; }

Q_SIGNALS:
    // The deferred quit is done and the shell was told to terminate.
    void deferredQuitFinished();

private:
    static QCoro::Task<void> deferredQuit(QPointer<AppDelegate> self);
    void log(const QString& line) const;
    void openURL(const QUrl& url);

    Shell m_shell;
    Clock& m_clock;
    QPointer<QObject> m_model;
    Model m_access;
    bool m_quitPending = false;
};

} // namespace orvane
