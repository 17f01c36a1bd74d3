#pragma once

#include <QPointF>
#include <QRectF>

#include <optional>

namespace orvane {

// Where the popover that shows a citation's source is anchored.
struct CitationPopoverAnchor {
    // A point converted into a view, turned to a top-left origin: unchanged
    // when the view's coordinates already grow downwards, else mirrored in
    // the view's height.
    static QPointF topLeftPoint(QPointF converted, qreal boundsHeight, bool isFlipped);

    // A 1 × 1 rectangle at the click, relative to the citation's rectangle
    // (both in the same coordinates). None without a click, for an empty
    // rectangle (zero or negative width or height), or for a click outside
    // it. The edges count as inside, as QRectF::contains counts them, so a
    // click on the right or bottom edge still anchors.
    static std::optional<QRectF> anchorRect(const std::optional<QPointF>& clickTopLeft, const QRectF& documentFrame);
};

} // namespace orvane
