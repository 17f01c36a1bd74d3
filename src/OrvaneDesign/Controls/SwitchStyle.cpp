#include "OrvaneDesign/Controls/SwitchStyle.h"

#include "OrvaneDesign/QmlSupport.h"

namespace orvane {

SwitchStyle::SwitchStyle(QObject* parent) : QObject(parent)
{
    connect(&OrvaneColor::shared(), &OrvaneColor::schemeChanged, this, &SwitchStyle::changed);
}

SwitchStyle::Look SwitchStyle::look(const State& state, OrvaneColor::Scheme scheme)
{
    using Token = OrvaneColor::Token;
    const auto token = [scheme](Token t) { return OrvaneColor::resolve(t, scheme); };
    // A switch that cannot be changed keeps its knob where its value is, on
    // a track that no longer shows the value's colour.
    if (!state.enabled)
        return {token(Token::border), token(Token::knob)};
    if (state.checked)
        return {token(Token::accent), token(Token::onAccent)};
    return {token(Token::controlBorder), token(Token::knob)};
}

SwitchStyle::Look SwitchStyle::currentLook() const
{
    return look(m_state, OrvaneColor::shared().scheme());
}

void SwitchStyle::setChecked(bool checked)
{
    if (assignChanged(m_state.checked, checked))
        Q_EMIT changed();
}

void SwitchStyle::setEnabled(bool enabled)
{
    if (assignChanged(m_state.enabled, enabled))
        Q_EMIT changed();
}

} // namespace orvane
