#pragma once

#include "OrvaneDesktopAppCore/StatusIndicator.h"

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPainterPath>
#include <QRectF>

class QPainter;

namespace orvane {

// The tray icon by recording state: the brand mark in the panel's text
// colour when idle, blue while working, red while recording, and yellow
// pause bars while paused.
struct StatusIcon {
    // The icon's design size in points; larger pixel sizes scale it.
    static constexpr qreal designSize = 18;
    static constexpr qreal markInset = 1.5;

    // The mark's artwork box fitted into the rectangle, centred, keeping
    // its proportions.
    static QRectF fittedMarkBox(const QRectF& rect);
    static QPainterPath markPath(const QRectF& rect);
    // Fills the mark into the rectangle inset by markInset; y grows downwards
    // as in every Qt image, so the mark stands the right way up.
    static bool drawMark(QPainter& painter, const QRectF& rect, const QColor& color);
    static void drawPauseGlyph(QPainter& painter, const QRectF& rect, const QColor& color);

    // The colour of the state; the idle colour is the panel's text colour.
    static QColor color(StatusIndicator indicator, const QColor& idle);
    static QImage image(StatusIndicator indicator, int pixels, const QColor& idle);
    static QIcon icon(StatusIndicator indicator, const QColor& idle);
};

} // namespace orvane
