#pragma once

#include "OrvaneDesktopAppCore/StatusIndicator.h"

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPainterPath>
#include <QRectF>

class QPainter;

namespace orvane {

// The tray icon by recording state: the brand mark in white when idle, blue
// while working, red while recording, and yellow pause bars while paused.
//
// The panel the icon sits on is not the application's to know: an XEmbed
// tray paints it on the panel's own background and a status-notifier host
// draws it itself, and neither says which colour that is, nor does it follow
// the application's own light or dark scheme. So every glyph is outlined with
// a halo in the ink that contrasts with its fill, and one of the two stands
// out on light and dark panels alike.
struct StatusIcon {
    // The fill of a glyph and the outline around it.
    struct Ink {
        QColor fill;
        QColor halo;

        friend bool operator==(const Ink&, const Ink&) = default;
    };

    // The icon's design size in points; larger pixel sizes scale it.
    static constexpr qreal designSize = 18;
    static constexpr qreal markInset = 1.5;
    // The halo's width outside the glyph's edge at the design size.
    static constexpr qreal haloWidth = 1;

    // The mark's artwork box fitted into the rectangle, centred, keeping
    // its proportions.
    static QRectF fittedMarkBox(const QRectF& rect);
    static QPainterPath markPath(const QRectF& rect);
    static QPainterPath pausePath(const QRectF& rect);

    // The state's fill, and of the two halo inks (near black, white) the one
    // further from it in contrast.
    static Ink ink(StatusIndicator indicator);
    // The mark inset by markInset (y grows downwards as in every Qt image,
    // so the mark stands the right way up), or the pause bars, each with its
    // halo.
    static QImage image(StatusIndicator indicator, int pixels);
    static QIcon icon(StatusIndicator indicator);
};

} // namespace orvane
