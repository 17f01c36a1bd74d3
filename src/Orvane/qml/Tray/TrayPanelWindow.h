#pragma once

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QSize>

#include <memory>

class QQmlEngine;
class QQuickView;

namespace orvane {

class AppViewModel;
class TrayPanelModel;

// The tray icon's panel: a frameless window opened beside the icon (or at
// the pointer when the tray reports no geometry) and closed as soon as it
// loses the focus. Its height follows its content. Its account menu is a
// popup window of its own, placed on the screen beside the account button:
// a menu drawn inside the panel would be cut off by a short panel. Main
// thread only.
class TrayPanelWindow : public QObject {
    Q_OBJECT

public:
    static constexpr Qt::WindowFlags windowFlags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
    // The gap between the icon and the panel.
    static constexpr int gap = 4;

    // The panel's top-left corner: below an anchor in the upper half of the
    // screen, above one in the lower half, centred on it and kept inside
    // the available area. The anchor is the icon, or the pointer when the
    // icon's geometry is empty.
    static QPoint placedNear(QRect iconGeometry, QPoint pointer, QSize size, QRect available);
    // The account menu's top-left corner: below the button with its right
    // edge under the button's, or above the button when the screen has no
    // room below; kept inside the available area.
    static QPoint menuPlacedAt(QRect button, QSize size, QRect available);

    // The panel's views are made by `engine`, which must outlive this
    // object; none: by an engine of their own.
    explicit TrayPanelWindow(AppViewModel& model, QQmlEngine* engine = nullptr, QObject* parent = nullptr);
    ~TrayPanelWindow() override;

    void showNear(QRect iconGeometry);
    // A click on the tray icon: opens the panel, or closes an open one.
    void toggleNear(QRect iconGeometry);
    void close();

    QQuickView* window() const { return m_view.get(); }
    // The account menu's window once it has been opened.
    QQuickView* accountMenu() const { return m_menu.get(); }
    TrayPanelModel* panel() const { return m_panel; }

private:
    void fitContent();
    void openAccountMenu(const QRectF& button);
    void closeAccountMenu();

    QQmlEngine* m_engine;
    TrayPanelModel* m_panel;
    std::unique_ptr<QQuickView> m_view;
    std::unique_ptr<QQuickView> m_menu;
    QRect m_anchor;
    // The account menu closed with the keyboard, which goes back to the
    // panel next.
    bool m_focusReturning = false;
    // The panel or its menu had the keyboard since the panel was shown.
    bool m_hadFocus = false;
};

} // namespace orvane
