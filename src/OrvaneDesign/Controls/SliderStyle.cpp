/*
 * Maps the enabled flag and the palette's scheme to four colours. Nothing is cached: each colour
 * getter recomputes the look, and one changed signal, also raised by scheme switches, refreshes
 * every binding.
 */
#include "OrvaneDesign/Controls/SliderStyle.h"

#include "OrvaneDesign/QmlSupport.h"

namespace orvane {

SliderStyle::SliderStyle(QObject* parent) : QObject(parent)
{
    connect(&OrvaneColor::shared(), &OrvaneColor::schemeChanged, this, &SliderStyle::changed);
}

SliderStyle::Look SliderStyle::look(bool enabled, OrvaneColor::Scheme scheme)
{
    using Token = OrvaneColor::Token;
    const auto token = [scheme](Token t) { return OrvaneColor::resolve(t, scheme); };
    // Groove and progress get the same colour here, so a disabled slider shows no accent.
    if (!enabled)
        return {token(Token::border), token(Token::border), token(Token::surfaceMuted), token(Token::border)};
    return {token(Token::controlBorder), token(Token::accent), token(Token::knob), token(Token::controlBorder)};
}

SliderStyle::Look SliderStyle::currentLook() const
{
    return look(m_enabled, OrvaneColor::shared().scheme());
}

void SliderStyle::setEnabled(bool enabled)
{
    if (assignChanged(m_enabled, enabled))
        Q_EMIT changed();
}

} // namespace orvane
