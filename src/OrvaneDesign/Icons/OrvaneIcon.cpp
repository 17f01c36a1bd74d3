#include "OrvaneDesign/Icons/OrvaneIcon.h"

#include "OrvaneDesign/DesignLogging.h"
#include "OrvaneDesign/Icons/IconSet.h"
#include "OrvaneDesign/Icons/IconTint.h"

#include <QPainter>
#include <QQuickWindow>
#include <QSet>

#include <cmath>

namespace orvane {

namespace {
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
        m_image = IconTint::render(m_file, pixels, m_color);
    if (m_image.isNull())
        return;
    const QRectF target((width() - side) / 2, (height() - side) / 2, side, side);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(target, m_image);
}

} // namespace orvane
