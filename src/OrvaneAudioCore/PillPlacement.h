#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <array>
#include <optional>

namespace orvane {

// Where the floating recording pill sits on its screen.
enum class PillPlacement { notch, top, bottom };

inline constexpr std::array<PillPlacement, 3> allPillPlacements{PillPlacement::notch, PillPlacement::top, PillPlacement::bottom};

QString rawValue(PillPlacement placement);
std::optional<PillPlacement> pillPlacementFromRawValue(const QString& raw);

// The geometry below uses screen coordinates with the origin at the bottom
// left and y growing upwards: a rect's minY is y() and its maxY is
// y() + height(). A panel on a top-left system flips y itself.

// The pill's lower-left corner. visibleFrame excludes panels and docks;
// screenFrame is the whole screen. A notch placement on a screen without a
// notch falls back to top.
QPointF pillOrigin(PillPlacement placement, bool hasNotch, const QSizeF& pillSize, const QRectF& visibleFrame,
                   const QRectF& screenFrame);

// The camera housing between the two top areas beside it, or none when the
// screen has no housing.
std::optional<QSizeF> notchSize(const std::optional<QRectF>& leftArea, const std::optional<QRectF>& rightArea, double topInset);

} // namespace orvane
