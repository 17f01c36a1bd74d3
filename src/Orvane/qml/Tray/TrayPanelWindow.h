#pragma once

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <memory>

class QQuickView;

namespace orvane {

class AppViewModel;
class TrayPanelModel;

// The tray icon's panel: a frameless window opened beside the icon (or at
// the pointer when the tray reports no geometry) and closed as soon as it
// loses the focus. Its height follows its content. Main thread only.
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

    explicit TrayPanelWindow(AppViewModel& model, QObject* parent = nullptr);
    ~TrayPanelWindow() override;

    void showNear(QRect iconGeometry);
    void close();

    QQuickView* window() const { return m_view.get(); }
    TrayPanelModel* panel() const { return m_panel; }

private:
    void fitContent();

    TrayPanelModel* m_panel;
    std::unique_ptr<QQuickView> m_view;
    QRect m_anchor;
};

} // namespace orvane
