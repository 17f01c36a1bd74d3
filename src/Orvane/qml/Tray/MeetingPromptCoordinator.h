#pragma once

#include "OrvaneAppCore/Application/FloatingPanel.h"
#include "Tray/RecordingPillModel.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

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
// windows (X11); on Wayland the compositor decides where the panel opens.
class MeetingPromptCoordinator : public QObject, public FloatingPanel {
    Q_OBJECT

public:
    static constexpr Qt::WindowFlags windowFlags =
        Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus;

    // The window's top-left corner on a screen (y growing downwards) for a
    // content size: the placement with the rules of the pill's origin, the
    // notch kept only for the recording pill.
    static QPoint placedAt(PillPlacement placement, std::optional<Mode> mode, QSize size, QRect screenGeometry,
                           QRect availableGeometry);

    explicit MeetingPromptCoordinator(QObject* parent = nullptr);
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

    // The panel's window while one exists, and the model of what it shows.
    QQuickView* window() const { return m_view.get(); }
    QObject* content() const { return m_content; }
    QSize lastContentSize() const { return m_lastContentSize; }

Q_SIGNALS:
    // A new content is on the panel.
    void presented();

private:
    void show(const QUrl& source, QObject* model);
    void applyContentSize();
    QScreen* targetScreen() const;
    void watchScreens();

    Callbacks m_callbacks;
    std::optional<std::int32_t> m_pid;
    std::optional<Mode> m_mode;
    DismissalTracker m_dismissals;
    std::unique_ptr<QQuickView> m_view;
    QPointer<QObject> m_content;
    QSize m_lastContentSize;
    std::function<QScreen*()> m_screen;
};

} // namespace orvane
