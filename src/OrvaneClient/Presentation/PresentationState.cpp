/*
 * The two conversions between a session state and its raw text share one table, where a state's
 * numeric value is its index.
 */
#include "OrvaneClient/Presentation/PresentationState.h"

#include <array>

namespace orvane {

namespace {
// Must follow the enum's declaration order: index 3 holds "choose_template" because chooseTemplate
// has value 3.
constexpr std::array<QStringView, 14> rawValues{
    u"recording",         u"paused", u"transcribing",   u"choose_template",      u"needs_details", u"generating",
    u"ready_to_generate", u"ready",  u"capture_failed", u"transcription_failed", u"note_failed",   u"cancelled",
    u"audio_deleted",     u"empty",
};
}

std::optional<PresentationState> PresentationStates::fromRawValue(const QString& text)
{
    for (std::size_t i = 0; i < rawValues.size(); ++i) {
        if (text == rawValues[i])
            return static_cast<PresentationState>(i);
    }
    return std::nullopt;
}

QString PresentationStates::rawValue(PresentationState state)
{
    return rawValues[static_cast<std::size_t>(state)].toString();
}

} // namespace orvane
