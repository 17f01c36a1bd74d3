/*
 * Chooses a card's fill and border and decides which points belong to its rounded shape. The
 * setters store inputs and raise changed; fill, borderColor and showsBorder each recompute the
 * look from those inputs and the shared palette, so no stored result can go stale.
 */
#include "OrvaneDesign/Controls/SurfaceCardStyle.h"

#include "OrvaneDesign/QmlSupport.h"
#include "OrvaneDesign/Tokens/OrvaneColor.h"
#include "OrvaneDesign/Tokens/OrvaneRadius.h"

#include <QPainterPath>

namespace orvane {

SurfaceCardStyle::SurfaceCardStyle(QObject* parent) : QObject(parent)
{
    connect(&OrvaneColor::shared(), &OrvaneColor::schemeChanged, this, &SurfaceCardStyle::changed);
}

SurfaceCardStyle::Look SurfaceCardStyle::look(bool selected, const QColor& tint, bool hovering, const QColor& accent,
                                              const QColor& quaternary)
{
    // Selection outranks tint and hovering: a selected, tinted card shows neither its tint nor a
    // hover change.
    if (selected)
        return {OrvaneColor::withOpacity(accent, 0.12), OrvaneColor::withOpacity(accent, 0.65)};
    // The invalid QColor() returned here and below is what makes showsBorder false.
    if (tint.isValid())
        return {OrvaneColor::withOpacity(tint, hovering ? 0.14 : 0.08), QColor()};
    return {OrvaneColor::withOpacity(quaternary, hovering ? 0.8 : 0.5), QColor()};
}

bool SurfaceCardStyle::contains(const QPointF& point, const QSizeF& size)
{
    QPainterPath card;
    card.addRoundedRect(QRectF(QPointF(0, 0), size), OrvaneRadius::medium, OrvaneRadius::medium);
    return card.contains(point);
}

// Hovering counts only on an interactive card, so the flag may stay set on others without effect.
SurfaceCardStyle::Look SurfaceCardStyle::currentLook() const
{
    const OrvaneColor& palette = OrvaneColor::shared();
    // Linux has no system accent colour; the palette's accent stands in.
    return look(m_selected, m_tint, m_interactive && m_hovering, palette.accent(), palette.quaternaryLabel());
}

void SurfaceCardStyle::setSelected(bool selected)
{
    if (assignChanged(m_selected, selected))
        Q_EMIT changed();
}

void SurfaceCardStyle::setTint(const QColor& tint)
{
    if (assignChanged(m_tint, tint))
        Q_EMIT changed();
}

void SurfaceCardStyle::setInteractive(bool interactive)
{
    if (assignChanged(m_interactive, interactive))
        Q_EMIT changed();
}

void SurfaceCardStyle::setHovering(bool hovering)
{
    if (assignChanged(m_hovering, hovering))
        Q_EMIT changed();
}

void SurfaceCardStyle::setSize(const QSizeF& size)
{
    // Size plays no part in the colours; contains reads it.
    if (assignChanged(m_size, size))
        Q_EMIT changed();
}

} // namespace orvane
