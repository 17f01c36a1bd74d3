/*
 * Wraps the children into rows with two static functions, one for the total size and one for the
 * positions. Both must break rows by the same rule, or the implicit height would not fit the rows
 * as placed. Changes of children, spacing or width only call polish(); Qt Quick then runs
 * updatePolish() before the next frame, so several changes share one layout pass.
 */
#include "Tray/FlowLayout.h"

#include <algorithm>
#include <cmath>

namespace orvane {

QSizeF FlowLayout::size(const QList<QSizeF>& items, double proposedWidth, double spacing)
{
    double x = 0;
    double rowHeight = 0;
    double y = 0;
    double widest = 0;
    for (const QSizeF& item : items) {
        // x already includes the spacing after the previous item. With width 100, spacing 10 and
        // items 40, 50 and 30 wide, the second ends at exactly 100 and stays; the third would
        // start at 110 and wraps.
        if (x > 0 && x + item.width() > proposedWidth) {
            y += rowHeight + spacing;
            widest = std::max(widest, x - spacing);
            x = 0;
            rowHeight = 0;
        }
        x += item.width() + spacing;
        rowHeight = std::max(rowHeight, item.height());
    }
    // A finite proposal is the width even if an item is wider. Otherwise the longest row counts,
    // less its trailing spacing; without items x - spacing drops below 0 and the outer max
    // restores 0.
    const double width = std::isfinite(proposedWidth) ? proposedWidth : std::max(0.0, std::max(widest, x - spacing));
    return QSizeF(width, y + rowHeight);
}

QList<QPointF> FlowLayout::placements(const QList<QSizeF>& items, double minX, double minY, double maxX, double spacing)
{
    QList<QPointF> out;
    double x = minX;
    double y = minY;
    double rowHeight = 0;
    for (const QSizeF& item : items) {
        // The x > minX test keeps an item wider than the bounds from leaving an empty row above
        // it.
        if (x + item.width() > maxX && x > minX) {
            x = minX;
            y += rowHeight + spacing;
            rowHeight = 0;
        }
        out << QPointF(x, y);
        x += item.width() + spacing;
        rowHeight = std::max(rowHeight, item.height());
    }
    return out;
}

FlowLayout::FlowLayout(QQuickItem* parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents, false);
}

void FlowLayout::setSpacing(qreal spacing)
{
    if (m_spacing == spacing)
        return;
    m_spacing = spacing;
    polish();
    Q_EMIT spacingChanged();
}

QList<QQuickItem*> FlowLayout::laidOutChildren() const
{
    QList<QQuickItem*> children;
    for (QQuickItem* child : childItems())
        if (child->isVisible())
            children << child;
    return children;
}

void FlowLayout::itemChange(ItemChange change, const ItemChangeData& value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemChildAddedChange && value.item) {
        connect(value.item, &QQuickItem::implicitWidthChanged, this, &QQuickItem::polish);
        connect(value.item, &QQuickItem::implicitHeightChanged, this, &QQuickItem::polish);
        connect(value.item, &QQuickItem::visibleChanged, this, &QQuickItem::polish);
    }
    if (change == ItemChildAddedChange || change == ItemChildRemovedChange)
        polish();
}

void FlowLayout::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // Only the width moves the row breaks. The height usually follows from the implicit size set
    // in updatePolish(), so reacting to it would only repeat the pass.
    if (newGeometry.width() != oldGeometry.width())
        polish();
}

void FlowLayout::updatePolish()
{
    const QList<QQuickItem*> children = laidOutChildren();
    QList<QSizeF> sizes;
    for (QQuickItem* child : children)
        sizes << QSizeF(child->implicitWidth(), child->implicitHeight());
    // Without an explicit width, width() merely reflects the implicit width set at the end of this
    // method. Reading it would feed the last result back in, so infinity asks for a single row
    // instead.
    const bool widthGiven = widthValid();
    const double proposed = widthGiven ? width() : unspecified;
    const QList<QPointF> points = placements(sizes, 0, 0, widthGiven ? width() : unspecified, m_spacing);
    for (qsizetype i = 0; i < children.size(); ++i) {
        children[i]->setPosition(points[i]);
        children[i]->setSize(sizes[i]);
    }
    const QSizeF total = size(sizes, proposed, m_spacing);
    setImplicitSize(total.width(), total.height());
}

} // namespace orvane
