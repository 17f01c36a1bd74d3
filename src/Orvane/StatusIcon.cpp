#include "StatusIcon.h"

#include "OrvaneDesign/Icons/OrvaneMark.h"

#include <QPainter>
#include <QTransform>

#include <array>

namespace orvane {

namespace {
// The mark's artwork box (79.25 by 76.5 units), centred on the outline
// that OrvaneMark::path draws on its grid of 96 units, so the bands sit in
// the middle of the box.
constexpr qreal outlineGrid = 96;
constexpr qreal artworkWidth = 79.25;
constexpr qreal artworkHeight = 76.5;
constexpr qreal artworkLeft = (outlineGrid - artworkWidth) / 2;
constexpr qreal artworkTop = (outlineGrid - artworkHeight) / 2;

// The desktop's usual yellow, readable on light and dark panels alike.
const QColor pausedYellow(0xFF, 0xCC, 0x00);
const QColor workingBlue(0x0A, 0x84, 0xFF);
const QColor recordingRed(0xFF, 0x3B, 0x30);
} // namespace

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
    fit.translate(box.left(), box.top());
    fit.scale(box.width() / artworkWidth, box.height() / artworkHeight);
    fit.translate(-artworkLeft, -artworkTop);
    return fit.map(OrvaneMark::path(QRectF(0, 0, outlineGrid, outlineGrid)));
}

bool StatusIcon::drawMark(QPainter& painter, const QRectF& rect, const QColor& color)
{
    const qreal inset = markInset * rect.width() / designSize;
    painter.fillPath(markPath(rect.adjusted(inset, inset, -inset, -inset)), color);
    return true;
}

void StatusIcon::drawPauseGlyph(QPainter& painter, const QRectF& rect, const QColor& color)
{
    const qreal barWidth = 0.14 * rect.width();
    const qreal barHeight = 0.56 * rect.height();
    const qreal gap = 0.09 * rect.width();
    const qreal left = rect.left() + (rect.width() - (2 * barWidth + gap)) / 2;
    const qreal top = rect.top() + (rect.height() - barHeight) / 2;
    QPainterPath bars;
    bars.addRoundedRect(QRectF(left, top, barWidth, barHeight), barWidth / 2, barWidth / 2);
    bars.addRoundedRect(QRectF(left + barWidth + gap, top, barWidth, barHeight), barWidth / 2, barWidth / 2);
    painter.fillPath(bars, color);
}

QColor StatusIcon::color(StatusIndicator indicator, const QColor& idle)
{
    switch (indicator) {
    case StatusIndicator::idle:
        return idle;
    case StatusIndicator::working:
        return workingBlue;
    case StatusIndicator::recording:
        return recordingRed;
    case StatusIndicator::paused:
        return pausedYellow;
    }
    return idle;
}

QImage StatusIcon::image(StatusIndicator indicator, int pixels, const QColor& idle)
{
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF rect(0, 0, pixels, pixels);
    if (indicator == StatusIndicator::paused)
        drawPauseGlyph(painter, rect, color(indicator, idle));
    else
        drawMark(painter, rect, color(indicator, idle));
    return image;
}

QIcon StatusIcon::icon(StatusIndicator indicator, const QColor& idle)
{
    QIcon icon;
    // The panels' usual icon sizes, each drawn at its own size rather than scaled.
    for (const int pixels : std::array{16, 18, 22, 24, 32, 36, 44, 48, 64})
        icon.addPixmap(QPixmap::fromImage(image(indicator, pixels, idle)));
    return icon;
}

} // namespace orvane
