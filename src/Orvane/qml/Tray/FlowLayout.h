#pragma once

#include <QList>
#include <QPointF>
#include <QQuickItem>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

#include <limits>

namespace orvane {

// Places its children from left to right at their implicit size and wraps
// them into further rows, like words in a paragraph. Rows are left-aligned,
// the items of a row share their top edge, and the same spacing separates
// items and rows. An item moves to a new row only when the row already holds
// one and the item's right edge would pass the width.
class FlowLayout : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal spacing READ spacing WRITE setSpacing NOTIFY spacingChanged)

public:
    static constexpr double unspecified = std::numeric_limits<double>::infinity();

    // The container's size for a proposed width (unspecified: one row).
    static QSizeF size(const QList<QSizeF>& items, double proposedWidth, double spacing);
    // Each item's top-left corner within bounds that start at (minX, minY).
    static QList<QPointF> placements(const QList<QSizeF>& items, double minX, double minY, double maxX, double spacing);

    explicit FlowLayout(QQuickItem* parent = nullptr);

    qreal spacing() const { return m_spacing; }
    void setSpacing(qreal spacing);

Q_SIGNALS:
    void spacingChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void updatePolish() override;

private:
    QList<QQuickItem*> laidOutChildren() const;

    qreal m_spacing = 0;
};

} // namespace orvane
