#include "MainWindowOpener.h"

#include <QGuiApplication>
#include <QTimer>
#include <QWindow>
#include <QtGui/private/qtx11extras_p.h>

namespace orvane {

using namespace Qt::StringLiterals;

MainWindowOpener::Desktop MainWindowOpener::systemDesktop()
{
    Desktop desktop;
    // Qt keeps no stacking order: the window with the focus counts as the
    // front one, the others follow in the order they were made.
    desktop.windows = [] {
        QList<QWindow*> windows = QGuiApplication::topLevelWindows();
        if (QWindow* focused = QGuiApplication::focusWindow(); focused && windows.removeOne(focused))
            windows.prepend(focused);
        return windows;
    };
    desktop.activate = [](QWindow* window) {
        // A window manager that prevents focus stealing weighs the request's
        // time against the user's last input in other windows. The
        // application comes forward because the user asked (a click in the
        // tray, a second start from the menu), so the request carries the
        // server's time of now, not that of the last event it received.
        if (QX11Info::isPlatformX11())
            QX11Info::setAppUserTime(QX11Info::getTimestamp());
        window->raise();
        window->requestActivate();
    };
    desktop.isActive = [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; };
    desktop.hasKeyWindow = [] { return QGuiApplication::focusWindow() != nullptr; };
    desktop.bundleIdentifier = QGuiApplication::desktopFileName();
    return desktop;
}

MainWindowOpener::Schedule MainWindowOpener::mainThreadTimers()
{
    return [](std::chrono::milliseconds delay, QObject* context, std::function<void()> action) {
        QTimer::singleShot(delay, context, std::move(action));
    };
}

MainWindowOpener::MainWindowOpener(Desktop desktop, Schedule schedule, QObject* parent)
    : QObject(parent),
      m_desktop(std::move(desktop)),
      m_schedule(std::move(schedule))
{
}

bool MainWindowOpener::becomeRegular()
{
    const bool bounce = m_policy != ActivationPolicy::regular;
    m_policy = ActivationPolicy::regular;
    return bounce;
}

void MainWindowOpener::activateAfterOpening(bool bounce)
{
    const QPointer<MainWindowOpener> self(this);
    const quint64 round = m_round;
    // The activation runs even when the opener is gone by then; only its
    // diagnostic line needs the opener.
    m_schedule(openDelay, QCoreApplication::instance(), [self, bounce, round] {
        if (self && self->m_round != round)
            return;
        activateApp(bounce, self);
    });
}

void MainWindowOpener::openMain(const QString& windowID)
{
    const auto open = openWindow;
    const bool bounce = becomeRegular();
    if (open)
        open(windowID);
    activateAfterOpening(bounce);
}

QWindow* MainWindowOpener::frontTitledWindow() const
{
    const QList<QWindow*> windows = m_desktop.windows ? m_desktop.windows() : QList<QWindow*>();
    for (QWindow* window : windows) {
        const Qt::WindowFlags flags = window->flags();
        const Qt::WindowType type = window->type();
        const bool titled = !flags.testFlag(Qt::FramelessWindowHint) && type != Qt::Popup && type != Qt::ToolTip &&
                            type != Qt::SplashScreen && type != Qt::Tool;
        if (titled && window->isVisible())
            return window;
    }
    return nullptr;
}

void MainWindowOpener::activateOnce()
{
    if (QWindow* window = frontTitledWindow(); window && m_desktop.activate)
        m_desktop.activate(window);
}

void MainWindowOpener::activateApp(bool bounce, QPointer<MainWindowOpener> opener)
{
    if (opener)
        opener->activateOnce();
    if (!bounce) {
        if (opener)
            opener->logActivationState(false);
        return;
    }
    // No Dock to hand the focus to first: the second activation alone
    // wins the focus back from the window manager's focus-stealing guard.
    const quint64 round = opener ? opener->m_round : 0;
    const auto again = [opener, round] {
        if (!opener || opener->m_round != round)
            return;
        opener->m_policy = ActivationPolicy::regular;
        opener->activateOnce();
        opener->logActivationState(true);
    };
    if (opener)
        opener->m_schedule(bounceDelay, QCoreApplication::instance(), again);
}

void MainWindowOpener::logActivationState(bool bounced)
{
    const auto write = log;
    if (!write)
        return;
    const QPointer<MainWindowOpener> self(this);
    m_schedule(diagnosticDelay, QCoreApplication::instance(), [self, write, bounced] {
        if (!self)
            return;
        const Desktop& desktop = self->m_desktop;
        const bool active = desktop.isActive && desktop.isActive();
        const bool key = desktop.hasKeyWindow && desktop.hasKeyWindow();
        const QString frontmost = active && !desktop.bundleIdentifier.isEmpty() ? desktop.bundleIdentifier : u"?"_s;
        // No application menu exists here: -1.
        write(u"activation: bounced=%1 policy=%2 active=%3 key=%4 menu=-1 frontmost=%5"_s.arg(
            bounced ? u"true"_s : u"false"_s, QString::number(int(self->m_policy)), active ? u"true"_s : u"false"_s,
            key ? u"true"_s : u"false"_s, frontmost));
    });
}

} // namespace orvane
