/*
 * Turns a button's flags into its fill, label and border colours. The static look() depends on
 * nothing but the flags and the scheme passed in, and currentLook() runs it again at every read,
 * so no colour is cached. A flag that changes and a switch of the colour scheme both end in the
 * same changed signal, at which bindings read the colours anew.
 */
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
    // Tested before any role, so a disabled button looks the same whether it is destructive,
    // prominent or held down.
    if (!state.enabled)
        return {token(Token::surfaceMuted), token(Token::textSecondary), token(Token::border)};
    const auto filled = [&](Token fill) {
        const QColor base = token(fill);
        // A press moves the fill away from its label: darker under the light
        // scheme's white label, lighter under the dark scheme's dark one.
        const QColor pressed = scheme == OrvaneColor::Scheme::Dark ? base.lighter(112) : base.darker(115);
        // The default QColor is invalid, which showsBorder() reads as no border.
        return Look{state.down ? pressed : base, token(Token::onAccent), QColor()};
    };
    // Danger outranks prominence: with both flags set the fill is danger, not the accent.
    if (state.destructive)
        return filled(Token::danger);
    // The record flag counts only here; on a button that is not prominent it changes nothing.
    if (state.prominent)
        return filled(state.record ? Token::systemRed : Token::accent);
    const QColor plainFill = token(state.down ? Token::surfaceMuted : Token::surface);
    if (state.destructiveCommand)
        return {plainFill, token(Token::danger), token(Token::danger)};
    return {plainFill, token(Token::textPrimary), token(Token::controlBorder)};
}

ButtonStyle::Look ButtonStyle::currentLook() const
{
    return look(m_state, OrvaneColor::shared().scheme());
}

// The pointer to member lets all six setters share one rule: changed is emitted only when
// assignChanged returns true.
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

void ButtonStyle::setDestructiveCommand(bool destructiveCommand)
{
    assign(&State::destructiveCommand, destructiveCommand);
}

void ButtonStyle::setRecord(bool record)
{
    assign(&State::record, record);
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
