#pragma once

#include <QColor>
#include <QPainterPath>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace orvane {

// The brand mark: two slanted bands, filled with `color`, drawn in the largest
// square that fits the item, centred.
class OrvaneMark : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    explicit OrvaneMark(QQuickItem* parent = nullptr);

    // The mark's outline in a rectangle, on a grid of 96 by 96 units.
    static QPainterPath path(const QRectF& rect);

    QColor color() const { return m_color; }
    void setColor(const QColor& color);

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void colorChanged();

private:
    QColor m_color = Qt::black;
};

} // namespace orvane
