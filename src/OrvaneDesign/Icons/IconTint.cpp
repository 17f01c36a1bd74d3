#include "OrvaneDesign/Icons/IconTint.h"

#include <QPainter>
#include <QSvgRenderer>

namespace orvane {

namespace {
// Lightness from which a pixel starts to count as a white detail, and from
// which it is a hole entirely; the ramp keeps the detail's edges smooth.
constexpr float detailFrom = 0.75f;
constexpr float holeFrom = 0.95f;

float coverage(const QColor& pixel)
{
    const float lightness = pixel.lightnessF();
    if (lightness <= detailFrom)
        return pixel.alphaF();
    if (lightness >= holeFrom)
        return 0;
    return pixel.alphaF() * (holeFrom - lightness) / (holeFrom - detailFrom);
}
} // namespace

QImage IconTint::render(const QString& file, QSize pixelSize, const QColor& color)
{
    QSvgRenderer renderer(file);
    if (!renderer.isValid() || pixelSize.isEmpty())
        return QImage();
    QImage image(pixelSize, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(pixelSize)));
    }
    tint(image, color);
    return image;
}

void IconTint::tint(QImage& image, const QColor& color)
{
    if (image.format() != QImage::Format_ARGB32)
        image.convertTo(QImage::Format_ARGB32);
    const float alpha = color.alphaF();
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            QColor pixel = color;
            pixel.setAlphaF(coverage(QColor::fromRgba(line[x])) * alpha);
            line[x] = pixel.rgba();
        }
    }
}

} // namespace orvane
