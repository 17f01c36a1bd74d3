#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>

class QWindow;

namespace orvane {

// The one way windows are opened and the application brought forward. Code
// without a view (the delegate, the model) opens windows through
// openMain; the views that open windows themselves call activateApp
// 0.1 s after. Each activation leaves the application "regular"; it turns
// "accessory" again when its last window closes.
//
// The desktop has no activation policy or Dock: the policy is this
// object's own state, shown in the diagnostic line, and a "bounce" (the
// application was accessory) activates a second time 0.2 s later. Main
// thread only.
class MainWindowOpener : public QObject {
    Q_OBJECT

public:
    enum class ActivationPolicy { regular = 0, accessory = 1, prohibited = 2 };

    // Runs an action after a delay on the main thread, unless the context
    // is gone by then; tests run the actions by hand.
    using Schedule = std::function<void(std::chrono::milliseconds delay, QObject* context, std::function<void()> action)>;

    // What the opener asks of the desktop.
    struct Desktop {
        // The application's windows in their stacking order, front first.
        std::function<QList<QWindow*>()> windows;
        // Raises the window and asks the window manager for the focus.
        std::function<void(QWindow*)> activate;
        std::function<bool()> isActive;
        std::function<bool()> hasKeyWindow;
        // The application's identifier when it is in front.
        QString bundleIdentifier;
    };

    static constexpr std::chrono::milliseconds openDelay{100};
    static constexpr std::chrono::milliseconds bounceDelay{200};
    static constexpr std::chrono::milliseconds diagnosticDelay{150};

    // The desktop's own windows and main-thread timers.
    static Desktop systemDesktop();
    static Schedule mainThreadTimers();

    explicit MainWindowOpener(Desktop desktop = systemDesktop(), Schedule schedule = mainThreadTimers(),
                              QObject* parent = nullptr);

    // Opens a window by id ("main", "setup", "settings"); empty until the
    // application's windows exist.
    std::function<void(const QString& windowID)> openWindow;
    // Appends a line to the application log; empty until the model is attached.
    std::function<void(const QString& line)> log;

    ActivationPolicy activationPolicy() const { return m_policy; }
    void setActivationPolicy(ActivationPolicy policy) { m_policy = policy; }

    // Switches to regular, opens the window and brings the application
    // forward 0.1 s later.
    void openMain(const QString& windowID);
    // The pattern every window-opening path follows around its own
    // opening: returns the bounce flag for activateApp.
    bool becomeRegular();
    void activateAfterOpening(bool bounce);
    // The user opened a surface of their own (the tray panel) since: the
    // activations still due for earlier openings are dropped, or they would
    // take the keyboard from it.
    void dropPendingActivations() { ++m_round; }

    static void activateApp(bool bounce, QPointer<MainWindowOpener> opener);
    void logActivationState(bool bounced);

    // The first visible window with a title bar, front first.
    QWindow* frontTitledWindow() const;

private:
    void activateOnce();

    Desktop m_desktop;
    Schedule m_schedule;
    ActivationPolicy m_policy = ActivationPolicy::accessory;
    // Counts the drops; a delayed activation runs only in the round it was
    // scheduled in.
    quint64 m_round = 0;
};

} // namespace orvane
