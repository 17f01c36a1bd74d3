#include "OrvaneDesign/Icons/OrvaneIcon.h"

#include "OrvaneDesign/DesignLogging.h"
#include "OrvaneDesign/Icons/IconSet.h"
#include "OrvaneDesign/Icons/IconTint.h"

#include <QCache>
#include <QMutex>
#include <QPainter>
#include <QQuickWindow>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace orvane {

namespace {
// Windows draw the same few symbols in the same few sizes and colours, and
// reading an SVG costs about as much as building a list row: a window that
// opens again finds its symbols drawn. Items paint on the render threads of
// their windows, which may be several.
QImage drawn(const QString& file, QSize pixels, const QColor& color)
{
    static QMutex lock;
    static QCache<QString, QImage> images(4 * 1024 * 1024);
    const QString key = file + u'|' + QString::number(pixels.width()) + u'x' + QString::number(pixels.height()) + u'|' +
                        color.name(QColor::HexArgb);
    QMutexLocker locked(&lock);
    if (const QImage* image = images.object(key))
        return *image;
    locked.unlock();
    const QImage image = IconTint::render(file, pixels, color);
    locked.relock();
    images.insert(key, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes()));
    return image;
}

void reportUnknown(const QString& name)
{
    static QSet<QString> reported;
    if (name.isEmpty() || reported.contains(name))
        return;
    reported.insert(name);
    qCWarning(lcDesign).noquote() << QStringLiteral("No icon for the symbol \"%1\"").arg(name);
}
} // namespace

OrvaneIcon::OrvaneIcon(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setImplicitSize(16, 16);
    setAntialiasing(true);
}

void OrvaneIcon::setName(const QString& name)
{
    if (name == m_name)
        return;
    m_name = name;
    m_file = IconSet::resourcePath(name);
    if (m_file.isEmpty())
        reportUnknown(name);
    m_image = QImage();
    Q_EMIT nameChanged();
    update();
}

void OrvaneIcon::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    m_image = QImage();
    Q_EMIT colorChanged();
    update();
}

void OrvaneIcon::paint(QPainter* painter)
{
    if (m_file.isEmpty())
        return;
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // Square, centred: a symbol keeps its proportions in any box.
    const qreal side = std::min(width(), height());
    const QSize pixels(int(std::ceil(side * ratio)), int(std::ceil(side * ratio)));
    if (m_image.size() != pixels)
        m_image = drawn(m_file, pixels, m_color);
    if (m_image.isNull())
        return;
    const QRectF target((width() - side) / 2, (height() - side) / 2, side, side);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(target, m_image);
}

} // namespace orvane
