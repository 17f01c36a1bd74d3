#pragma once

#include <QQuickView>
#include <QStringList>

#include <memory>

class QQuickItem;

namespace orvane::test {

// A QML snippet in a real, shown and active window, for tests that drive the
// controls with key and mouse events as a person would.
class ViewWindow {
public:
    explicit ViewWindow(const QByteArray& qml, QSize size = QSize(480, 360));
    ~ViewWindow();

    // Empty when the snippet loaded and the window became active.
    QString failure() const { return m_failure; }
    QQuickView& window() { return *m_view; }
    QQuickItem* root() const;
    QQuickItem* item(const QString& objectName) const;
    // The first button (an AbstractButton) with this text.
    QQuickItem* button(const QString& text) const;
    // The texts of every visible Text item, in item order.
    QStringList visibleTexts() const;

    void click(QQuickItem* item, QPointF at = QPointF(-1, -1));
    // Key presses for each character of an ASCII text.
    void type(const QString& text);

private:
    std::unique_ptr<QQuickView> m_view;
    QString m_failure;
};

} // namespace orvane::test
