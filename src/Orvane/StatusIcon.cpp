/*
 * Draws the tray glyphs in code, at the exact pixel size asked for. icon() calls image() once per
 * size; image() picks a path and an ink pair, then strokes the halo and fills the glyph over it.
 * The geometry scales from an 18-point design, and the halo is chosen by computed contrast.
 */
#include "StatusIcon.h"

#include "OrvaneDesign/Icons/OrvaneMark.h"

#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <array>
#include <cmath>

namespace orvane {

namespace {
// The mark's artwork box (79.25 by 76.5 units), centred on the outline
// that OrvaneMark::path draws on its grid of 96 units, so the bands sit in
// the middle of the box.
constexpr qreal outlineGrid = 96;
constexpr qreal artworkWidth = 79.25;
constexpr qreal artworkHeight = 76.5;
// Gives a left margin of 8.375 units and a top margin of 9.75 on the 96-unit grid.
constexpr qreal artworkLeft = (outlineGrid - artworkWidth) / 2;
constexpr qreal artworkTop = (outlineGrid - artworkHeight) / 2;

const QColor idleWhite(0xFF, 0xFF, 0xFF);
const QColor pausedYellow(0xFF, 0xCC, 0x00);
const QColor workingBlue(0x0A, 0x84, 0xFF);
const QColor recordingRed(0xFF, 0x3B, 0x30);
const QColor darkHalo(0x1C, 0x1C, 0x1E);
const QColor lightHalo(0xFF, 0xFF, 0xFF);

// Undoes the sRGB transfer curve for a channel in 0 to 1; very dark values use the curve's linear
// part.
qreal channel(qreal value)
{
    return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

qreal luminance(const QColor& colour)
{
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

// Ratio from 1 (same luminance) to 21 (black on white), whatever the order of the arguments. The
// 0.05 also keeps the divisor above zero for black.
qreal contrast(const QColor& a, const QColor& b)
{
    const qreal first = luminance(a);
    const qreal second = luminance(b);
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}
} // namespace

// Tries the full width first and falls back to the full height if that is too tall. A 15 by 15
// rectangle gives a box 15 wide and about 14.48 high, centred vertically.
QRectF StatusIcon::fittedMarkBox(const QRectF& rect)
{
    const qreal ratio = artworkWidth / artworkHeight;
    qreal width = rect.width();
    qreal height = width / ratio;
    if (rect.height() < height) {
        height = rect.height();
        width = ratio * height;
    }
    return {rect.center().x() - width / 2, rect.center().y() - height / 2, width, height};
}

QPainterPath StatusIcon::markPath(const QRectF& rect)
{
    const QRectF box = fittedMarkBox(rect);
    QTransform fit;
    // QTransform applies the last call first: a point is moved so the artwork's corner is at the
    // origin, then scaled, then moved to the box. Reordering these calls misplaces the mark.
    fit.translate(box.left(), box.top());
    fit.scale(box.width() / artworkWidth, box.height() / artworkHeight);
    fit.translate(-artworkLeft, -artworkTop);
    return fit.map(OrvaneMark::path(QRectF(0, 0, outlineGrid, outlineGrid)));
}

QPainterPath StatusIcon::pausePath(const QRectF& rect)
{
    // In an 18-pixel square the bars are 2.52 wide and 10.08 high with a gap of 1.62, starting at
    // x 5.67 and y 3.96.
    const qreal barWidth = 0.14 * rect.width();
    const qreal barHeight = 0.56 * rect.height();
    const qreal gap = 0.09 * rect.width();
    const qreal left = rect.left() + (rect.width() - (2 * barWidth + gap)) / 2;
    const qreal top = rect.top() + (rect.height() - barHeight) / 2;
    QPainterPath bars;
    bars.addRoundedRect(QRectF(left, top, barWidth, barHeight), barWidth / 2, barWidth / 2);
    bars.addRoundedRect(QRectF(left + barWidth + gap, top, barWidth, barHeight), barWidth / 2, barWidth / 2);
    return bars;
}

StatusIcon::Ink StatusIcon::ink(StatusIndicator indicator)
{
    QColor fill = idleWhite;
    switch (indicator) {
    case StatusIndicator::idle:
        break;
    case StatusIndicator::working:
        fill = workingBlue;
        break;
    case StatusIndicator::recording:
        fill = recordingRed;
        break;
    case StatusIndicator::paused:
        fill = pausedYellow;
        break;
    }
    // A tie goes to the dark halo. Recording red scores about 4.8 against dark and 3.5 against
    // white, so it gets dark; so do the other three fills.
    return {fill, contrast(fill, darkHalo) >= contrast(fill, lightHalo) ? darkHalo : lightHalo};
}

QImage StatusIcon::image(StatusIndicator indicator, int pixels)
{
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so it must be cleared before painting.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF rect(0, 0, pixels, pixels);
    const qreal scale = pixels / designSize;
    // At 36 pixels the scale is 2: the inset is 3 pixels and the halo reaches 2 beyond the edge,
    // so it stays inside the image. The pause bars have margins of their own and take no inset.
    const qreal inset = markInset * scale;
    const QPainterPath glyph = indicator == StatusIndicator::paused
                                   ? pausePath(rect)
                                   : markPath(rect.adjusted(inset, inset, -inset, -inset));
    const Ink colours = ink(indicator);
    // The stroke straddles the edge; the fill covers its inner half.
    painter.strokePath(glyph, QPen(colours.halo, 2 * haloWidth * scale, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.fillPath(glyph, colours.fill);
    return image;
}

QIcon StatusIcon::icon(StatusIndicator indicator)
{
    QIcon icon;
    // The panels' usual icon sizes, each drawn at its own size rather than scaled.
    for (const int pixels : std::array{16, 18, 22, 24, 32, 36, 44, 48, 64})
        icon.addPixmap(QPixmap::fromImage(image(indicator, pixels)));
    return icon;
}

} // namespace orvane
