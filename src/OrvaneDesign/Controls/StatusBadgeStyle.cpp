/*
 * Derives a badge's colours from its kind and holds the texts that decide which parts show.
 * Results are computed on read from the stored fields and the shared palette, so the setters and
 * the scheme connection need only raise the one changed signal that every property names.
 */
#include "OrvaneDesign/Controls/StatusBadgeStyle.h"

#include "OrvaneDesign/QmlSupport.h"

namespace orvane {

StatusBadgeStyle::StatusBadgeStyle(QObject* parent) : QObject(parent)
{
    connect(&OrvaneColor::shared(), &OrvaneColor::schemeChanged, this, &StatusBadgeStyle::changed);
}

OrvaneColor::Token StatusBadgeStyle::token(Kind kind)
{
    switch (kind) {
    case Kind::Neutral:
        // Leaves the switch for the fallback below, secondaryLabel.
        break;
    case Kind::InProgress:
        return OrvaneColor::Token::statusLive;
    case Kind::Waiting:
        return OrvaneColor::Token::warning;
    case Kind::Failed:
        return OrvaneColor::Token::danger;
    case Kind::Done:
        return OrvaneColor::Token::success;
    }
    return OrvaneColor::Token::secondaryLabel;
}

void StatusBadgeStyle::setKind(Kind kind)
{
    if (assignChanged(m_kind, kind))
        Q_EMIT changed();
}

void StatusBadgeStyle::setSymbol(const QString& symbol)
{
    if (assignChanged(m_symbol, symbol))
        Q_EMIT changed();
}

void StatusBadgeStyle::setOriginLabel(const QString& label)
{
    if (assignChanged(m_originLabel, label))
        Q_EMIT changed();
}

void StatusBadgeStyle::setOriginSymbol(const QString& symbol)
{
    if (assignChanged(m_originSymbol, symbol))
        Q_EMIT changed();
}

QColor StatusBadgeStyle::color() const
{
    return OrvaneColor::shared().color(token(m_kind));
}

QColor StatusBadgeStyle::capsule() const
{
    // Built from color(), so the capsule follows kind and scheme by itself: Failed gives danger at
    // opacity 0.14.
    return OrvaneColor::withOpacity(color(), capsuleOpacity);
}

} // namespace orvane
