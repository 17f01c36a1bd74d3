/*
 * Turns a click's position into top-left coordinates, and into a small rectangle relative to the
 * citation's own frame.
 */
#include "OrvaneDesktopAppCore/CitationPopoverAnchor.h"

namespace orvane {

QPointF CitationPopoverAnchor::topLeftPoint(QPointF converted, qreal boundsHeight, bool isFlipped)
{
    if (isFlipped)
        return converted;
    // In a view 100 high, y 30 becomes 70.
    return {converted.x(), boundsHeight - converted.y()};
}

std::optional<QRectF> CitationPopoverAnchor::anchorRect(const std::optional<QPointF>& clickTopLeft, const QRectF& documentFrame)
{
    if (!clickTopLeft || documentFrame.isEmpty() || !documentFrame.contains(*clickTopLeft))
        return std::nullopt;
    // A click at (110, 55) in a frame starting at (100, 50) gives (10, 5).
    return QRectF(clickTopLeft->x() - documentFrame.left(), clickTopLeft->y() - documentFrame.top(), 1, 1);
}

} // namespace orvane
