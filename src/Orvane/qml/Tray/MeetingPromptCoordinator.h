#pragma once

#include "OrvaneAppCore/Application/FloatingPanel.h"
#include "Tray/FloatingWindowAbilities.h"
#include "Tray/RecordingPillModel.h"

#include <QObject>
#include <QPointer>
#include <QList>
#include <QRect>
#include <QSize>
#include <QUrl>
#include <QWindow>

#include <functional>
#include <memory>
#include <optional>

class QQmlEngine;
class QQuickView;
class QScreen;

namespace orvane {

// The one small window over every other: the meeting offer, the recording
// pill, the finishing pill or the meeting-ended prompt, one at a time. It is
// frameless, stays on top and never takes the keyboard focus from the
// application the user works in. The window is made on the first
// presentation after a hide and reused until the next hide; it sizes itself
// to its content in whole pixels and sits at the top or bottom centre of the
// screen under the pointer, as the placement setting says. Desktops without
// a camera housing treat the notch placement as top. Main thread only.
//
// Placement needs a window system that lets an application place its own
// windows, keep one above the others and show one without the focus (X11).
// Under Wayland none of these holds (FloatingWindowAbilities): a top-level
// window of its own would open where the compositor likes, below other
// applications' windows, and take the keyboard focus (weston gives every
// new top-level window the focus, whatever Qt's flags say). There the panel
// is a popup of the window the user works in (Qt::ToolTip with that window
// as its transient parent: a Wayland popup without a grab, which the
// compositor never gives the focus), at the bottom centre of that window.
// With no window of the application open it waits for one to get the
// focus; when its window goes, so does the popup, until another comes.
class MeetingPromptCoordinator : public QObject, public FloatingPanel {
    Q_OBJECT

public:
    // The window never takes the keyboard from the application the user
    // works in; a screen reader presses its buttons without the focus.
    static constexpr Qt::WindowFlags windowFlags =
        Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus;
    // Qt's X11 plugin asks the window manager not to focus a window with
    // this property when it maps it (a user time of 0).
    static constexpr const char* shownWithoutActivating = "_q_showWithoutActivating";
    // The panel as a popup of one of the application's windows, where a
    // window of its own cannot appear without the focus.
    static constexpr Qt::WindowFlags popupFlags = Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus;

    // The window's top-left corner on a screen (y growing downwards) for a
    // content size: the placement with the rules of the pill's origin, the
    // notch kept only for the recording pill.
    static QPoint placedAt(PillPlacement placement, std::optional<Mode> mode, QSize size, QRect screenGeometry,
                           QRect availableGeometry);

    // The popup's top-left corner for a content size, in the coordinates of
    // the window that holds it: at the bottom centre of that window.
    static QPoint placedInWindow(QSize size, QSize window);
    // The window the popup hangs from: the focus window, or else any shown
    // ordinary window of the application (not the panel itself, not a tool
    // window or a menu); none when there is no such window.
    static QWindow* holderAmong(QWindow* focusWindow, const QList<QWindow*>& windows, const QWindow* panel);

    explicit MeetingPromptCoordinator(QObject* parent = nullptr);
    MeetingPromptCoordinator(FloatingWindowAbilities abilities, QObject* parent = nullptr);
    ~MeetingPromptCoordinator() override;

    Callbacks& callbacks() override { return m_callbacks; }
    bool hasPanel() const override { return m_view != nullptr; }
    std::optional<std::int32_t> currentPid() const override { return m_pid; }
    std::optional<Mode> currentMode() const override { return m_mode; }
    void setCurrent(std::optional<std::int32_t> pid, std::optional<Mode> mode) override;
    DismissalTracker& dismissals() override { return m_dismissals; }
    void offer(const MeetingDetection& detection) override;
    void hide() override;
    void position() override;
    void present(const RecordingPill& pill) override;
    void present(const FinishingPill& pill) override;
    void present(const MeetingEndedPrompt& prompt) override;

    // The pill's notch layout: none on every screen without a camera
    // housing, which is every screen a desktop reports here.
    std::function<std::optional<NotchPillSpec>()> notchLayoutProvider();

    // Where the panel is placed; none: the screen under the pointer.
    void setScreenProvider(std::function<QScreen*()> screen);

    // The engine that makes the panel's views, shared with the application's
    // windows; none: each view brings an engine of its own. A view made by
    // the engine given before goes at once, so that engine may be destroyed
    // right after the call; a shown view with an engine of its own stays.
    void setViewEngine(QQmlEngine* engine);

    // The panel's window while one exists, and the model of what it shows.
    QQuickView* window() const { return m_view.get(); }
    QObject* content() const { return m_content; }
    QSize lastContentSize() const { return m_lastContentSize; }
    // What the window system lets the panel do.
    FloatingWindowAbilities abilities() const { return m_abilities; }
    // The window the panel is a popup of; none where it is a window of its
    // own, or while it waits for one.
    QWindow* holder() const { return m_holder; }

Q_SIGNALS:
    // A new content is on the panel.
    void presented();

private:
    void show(const QUrl& source, QObject* model, const QString& title);
    void applyContentSize();
    QScreen* targetScreen() const;
    void watchScreens();
    bool asPopup() const { return !m_abilities.showsWithoutFocus; }
    // Shows the panel's window: at once where it is a window of its own; as
    // a popup of the window the user works in, if there is one.
    void showWindow();
    QWindow* findHolder() const;

    Callbacks m_callbacks;
    std::optional<std::int32_t> m_pid;
    std::optional<Mode> m_mode;
    DismissalTracker m_dismissals;
    QPointer<QQmlEngine> m_engine;
    std::unique_ptr<QQuickView> m_view;
    // Views hidden and waiting for the event loop to delete them.
    QList<QPointer<QQuickView>> m_leaving;
    QPointer<QObject> m_content;
    QSize m_lastContentSize;
    std::function<QScreen*()> m_screen;
    FloatingWindowAbilities m_abilities;
    QPointer<QWindow> m_holder;
    QMetaObject::Connection m_holderVisibility;
};

} // namespace orvane
