/*
 * Works out an input frame's fill, edge colour and edge width from its flags and the colour
 * scheme. Nothing is cached: setters and scheme switches emit changed, and the getters then
 * compute the look afresh.
 */
#include "OrvaneDesign/Controls/FieldStyle.h"

#include "OrvaneDesign/QmlSupport.h"

namespace orvane {

FieldStyle::FieldStyle(QObject* parent) : QObject(parent)
{
    connect(&OrvaneColor::shared(), &OrvaneColor::schemeChanged, this, &FieldStyle::changed);
}

FieldStyle::Look FieldStyle::look(const State& state, OrvaneColor::Scheme scheme)
{
    using Token = OrvaneColor::Token;
    const auto token = [scheme](Token t) { return OrvaneColor::resolve(t, scheme); };
    // A field that cannot be edited reads as set aside, as a disabled
    // button does.
    if (!state.enabled)
        return {token(Token::surfaceMuted), token(Token::border), 1};
    // Focus is tested before hover, so a field that is both keeps the plain surface fill and the
    // edge of 2.
    if (state.focused)
        return {token(Token::surface), token(Token::accent), 2};
    return {token(state.hovered ? Token::surfaceSubtle : Token::surface), token(Token::controlBorder), 1};
}

FieldStyle::Look FieldStyle::currentLook() const
{
    return look(m_state, OrvaneColor::shared().scheme());
}

// Shared by the three setters; emits only when assignChanged returns true, so bindings are not
// woken for nothing.
void FieldStyle::assign(bool State::*member, bool value)
{
    if (assignChanged(m_state.*member, value))
        Q_EMIT changed();
}

void FieldStyle::setFocused(bool focused)
{
    assign(&State::focused, focused);
}

void FieldStyle::setEnabled(bool enabled)
{
    assign(&State::enabled, enabled);
}

void FieldStyle::setHovered(bool hovered)
{
    assign(&State::hovered, hovered);
}

} // namespace orvane
