/*
 * Picks the fill, edge and mark colours of a check box from its two flags and the colour scheme.
 * Colours are worked out at each read, so the changed signal, sent by the setters and by a scheme
 * switch, is what refreshes bindings.
 */
#include "OrvaneDesign/Controls/CheckStyle.h"

#include "OrvaneDesign/QmlSupport.h"

namespace orvane {

CheckStyle::CheckStyle(QObject* parent) : QObject(parent)
{
    connect(&OrvaneColor::shared(), &OrvaneColor::schemeChanged, this, &CheckStyle::changed);
}

CheckStyle::Look CheckStyle::look(const State& state, OrvaneColor::Scheme scheme)
{
    using Token = OrvaneColor::Token;
    const auto token = [scheme](Token t) { return OrvaneColor::resolve(t, scheme); };
    // Disabled wins over checked, so the checked flag does not affect these colours.
    if (!state.enabled)
        return {token(Token::surfaceMuted), token(Token::border), token(Token::textSecondary)};
    if (state.checked)
        return {token(Token::accent), token(Token::accent), token(Token::onAccent)};
    // Transparent is still a valid colour, so the mark is there but shows nothing.
    return {token(Token::surface), token(Token::controlBorder), QColor(Qt::transparent)};
}

CheckStyle::Look CheckStyle::currentLook() const
{
    return look(m_state, OrvaneColor::shared().scheme());
}

void CheckStyle::setChecked(bool checked)
{
    if (assignChanged(m_state.checked, checked))
        Q_EMIT changed();
}

void CheckStyle::setEnabled(bool enabled)
{
    if (assignChanged(m_state.enabled, enabled))
        Q_EMIT changed();
}

} // namespace orvane
