#pragma once

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

namespace orvane {

// Draws a bundled icon in one colour, the way a monochrome symbol is drawn.
struct IconTint {
    // The SVG file rendered at the pixel size and tinted; a null image when
    // the file cannot be read.
    static QImage render(const QString& file, QSize pixelSize, const QColor& color);
    // Every pixel becomes the colour at the pixel's coverage. The theme's
    // icons draw details in white on a coloured shape (the "!" in a warning
    // triangle); near-white pixels become holes, so the detail stays visible
    // in one colour.
    static void tint(QImage& image, const QColor& color);
};

} // namespace orvane
