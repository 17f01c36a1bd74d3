/*
 * Converts placements to and from their text form and computes where the pill sits and how large
 * the notch is. The functions keep no state; all geometry comes in as arguments, with y growing
 * upwards.
 */
#include "OrvaneAudioCore/PillPlacement.h"

namespace orvane {

namespace {
double minX(const QRectF& r)
{
    return r.x();
}
double maxX(const QRectF& r)
{
    return r.x() + r.width();
}
double midX(const QRectF& r)
{
    return r.x() + r.width() / 2.0;
}
double minY(const QRectF& r)
{
    return r.y();
}
double maxY(const QRectF& r)
{
    return r.y() + r.height();
}
} // namespace

QString rawValue(PillPlacement placement)
{
    switch (placement) {
    case PillPlacement::notch:
        return QStringLiteral("notch");
    case PillPlacement::top:
        return QStringLiteral("top");
    case PillPlacement::bottom:
        return QStringLiteral("bottom");
    }
    // Reached only for a value outside the enumerators, which gives a null string.
    return {};
}

std::optional<PillPlacement> pillPlacementFromRawValue(const QString& raw)
{
    for (const PillPlacement placement : allPillPlacements) {
        // Comparing against rawValue() keeps both directions in step. The match is case-sensitive,
        // so "Top" gives none.
        if (rawValue(placement) == raw)
            return placement;
    }
    return std::nullopt;
}

QPointF pillOrigin(PillPlacement placement, bool hasNotch, const QSizeF& pillSize, const QRectF& visibleFrame,
                   const QRectF& screenFrame)
{
    const double w = pillSize.width();
    const double h = pillSize.height();
    switch (placement) {
    case PillPlacement::notch:
        // Flush with the top of the whole screen, because the notch lies at the screen's edge and
        // not below a menu bar.
        if (hasNotch)
            return {midX(screenFrame) - w / 2.0, maxY(screenFrame) - h};
        [[fallthrough]];
    case PillPlacement::top:
        // A visible frame from y 0 to 800 and a pill 40 high give y = 754, a gap of 6 below the
        // top edge.
        return {midX(visibleFrame) - w / 2.0, maxY(visibleFrame) - h - 6.0};
    case PillPlacement::bottom:
        return {midX(visibleFrame) - w / 2.0, minY(visibleFrame) + 12.0};
    }
    return {};
}

std::optional<QSizeF> notchSize(const std::optional<QRectF>& leftArea, const std::optional<QRectF>& rightArea, double topInset)
{
    if (!leftArea || !rightArea || !(topInset > 0))
        return std::nullopt;
    // A left area ending at 600 and a right one starting at 800 give a width of 216: the gap of
    // 200 plus 16.
    return QSizeF(minX(*rightArea) - maxX(*leftArea) + 16.0, topInset);
}

} // namespace orvane
