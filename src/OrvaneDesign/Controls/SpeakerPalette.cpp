/*
 * Turns a slot number into a palette colour for the current scheme. The slot picks a token through
 * token(), color() resolves it on each read, and changed covers both slot and scheme changes.
 */
#include "OrvaneDesign/Controls/SpeakerPalette.h"

#include "OrvaneDesign/QmlSupport.h"
namespace orvane {

SpeakerPalette::SpeakerPalette(QObject* parent) : QObject(parent)
{
    connect(&OrvaneColor::shared(), &OrvaneColor::schemeChanged, this, &SpeakerPalette::changed);
}

const std::array<OrvaneColor::Token, 8>& SpeakerPalette::entries()
{
    using T = OrvaneColor::Token;
    static constexpr std::array<T, 8> palette{T::systemBlue, T::systemOrange, T::systemGreen,  T::systemPurple,
                                              T::systemPink, T::systemTeal,   T::systemIndigo, T::systemBrown};
    return palette;
}

OrvaneColor::Token SpeakerPalette::token(std::optional<int> slot)
{
    const int size = int(entries().size());
    if (!slot || *slot < 0)
        return entries().front();
    // Slots beyond the table wrap: slot 10 gives 10 % 8 = 2, systemGreen, the same as slot 2.
    return entries()[std::size_t(*slot % size)];
}

void SpeakerPalette::setSlot(int slot)
{
    if (assignChanged(m_slot, slot))
        Q_EMIT changed();
}

QColor SpeakerPalette::color() const
{
    return OrvaneColor::shared().color(token(m_slot >= 0 ? std::optional<int>(m_slot) : std::nullopt));
}

} // namespace orvane
