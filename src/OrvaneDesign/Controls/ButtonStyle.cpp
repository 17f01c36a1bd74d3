#include "OrvaneDesign/Controls/ButtonStyle.h"

#include "OrvaneDesign/QmlSupport.h"

namespace orvane {

ButtonStyle::ButtonStyle(QObject* parent) : QObject(parent)
{
    connect(&OrvaneColor::shared(), &OrvaneColor::schemeChanged, this, &ButtonStyle::changed);
}

ButtonStyle::Look ButtonStyle::look(const State& state, OrvaneColor::Scheme scheme)
{
    using Token = OrvaneColor::Token;
    const auto token = [scheme](Token t) { return OrvaneColor::resolve(t, scheme); };
    const QColor border = token(Token::border);
    if (!state.enabled) {
        // The label colours are translucent, so the muted look holds on any
        // surface the button stands on.
        const QColor mutedText = token(Token::tertiaryLabel);
        if (state.prominent)
            return {token(Token::quaternaryLabel), mutedText, QColor()};
        return {token(Token::surface), mutedText, border};
    }
    if (state.prominent) {
        const QColor base = token(state.destructive ? Token::danger : Token::accent);
        return {state.down ? base.darker(115) : base, token(Token::onAccent), QColor()};
    }
    return {token(state.down ? Token::surfaceMuted : Token::surface),
            token(state.destructive ? Token::danger : Token::textPrimary), border};
}

ButtonStyle::Look ButtonStyle::currentLook() const
{
    return look(m_state, OrvaneColor::shared().scheme());
}

void ButtonStyle::assign(bool State::*member, bool value)
{
    if (assignChanged(m_state.*member, value))
        Q_EMIT changed();
}

void ButtonStyle::setProminent(bool prominent)
{
    assign(&State::prominent, prominent);
}

void ButtonStyle::setDestructive(bool destructive)
{
    assign(&State::destructive, destructive);
}

void ButtonStyle::setEnabled(bool enabled)
{
    assign(&State::enabled, enabled);
}

void ButtonStyle::setDown(bool down)
{
    assign(&State::down, down);
}

} // namespace orvane
