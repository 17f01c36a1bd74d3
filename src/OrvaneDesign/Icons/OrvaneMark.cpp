/*
 * Fills a mark of two slanted bands in one colour. Each paint rebuilds the outline from the item's
 * current size through the static path(), so a resize needs no cached shape to be dropped, and
 * setColor asks for a repaint only when the colour differs.
 */
#include "OrvaneDesign/Icons/OrvaneMark.h"

#include <QPainter>

#include <algorithm>

namespace orvane {

OrvaneMark::OrvaneMark(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

QPainterPath OrvaneMark::path(const QRectF& rect)
{
    const qreal side = std::min(rect.width(), rect.height());
    const qreal unit = side / 96;
    const qreal x0 = rect.left() + (rect.width() - side) * 0.5;
    const qreal y0 = rect.top() + (rect.height() - side) * 0.5;
    const auto at = [&](qreal x, qreal y) { return QPointF(x0 + x * unit, y0 + y * unit); };

    QPainterPath mark;
    // The second band is the first moved down by 32 units.
    for (const qreal dy : {0.0, 32.0}) {
        // The bands reach from x 17 to 79 and from y 18.5 to 77.5, centred on 48, the middle of
        // the grid.
        mark.moveTo(at(17, 45.5 + dy));
        mark.cubicTo(at(20.25, 29.25 + dy), at(33.75, 18.5 + dy), at(51.25, 18.5 + dy));
        mark.lineTo(at(79, 18.5 + dy));
        mark.cubicTo(at(75.75, 34.75 + dy), at(62.25, 45.5 + dy), at(44.75, 45.5 + dy));
        mark.closeSubpath();
    }
    return mark;
}

void OrvaneMark::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    Q_EMIT colorChanged();
    update();
}

void OrvaneMark::paint(QPainter* painter)
{
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(path(QRectF(0, 0, width(), height())), m_color);
}

} // namespace orvane
