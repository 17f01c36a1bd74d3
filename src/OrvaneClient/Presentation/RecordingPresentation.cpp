/*
 * Decides whether a session's recording runs on another device, and names that device with a label
 * and a symbol. Anything that cannot be placed elsewhere falls back to standard(), which offers
 * the template picker but no finalization.
 */
#include "OrvaneClient/Presentation/RecordingPresentation.h"

#include "OrvaneClient/Presentation/OriginPresentation.h"

using namespace Qt::StringLiterals;

namespace orvane {

RecordingPresentation RecordingPresentation::forSession(const std::optional<PresentationState>& state,
                                                        const std::optional<QString>& origin, const QString& viewingOrigin,
                                                        bool needsYou)
{
    if (!origin || *origin == viewingOrigin)
        return standard();
    const std::optional<QString> label = OriginPresentation::label(origin);
    // An origin without a label cannot be named to the user, so it counts as standard even while
    // recording.
    if (!label)
        return standard();
    if (state == PresentationState::recording)
        return remoteLive(*label, false, false);
    // Only a paused remote recording can offer finalization, and only when the session needs the
    // user.
    if (state == PresentationState::paused)
        return remotePaused(*label, needsYou, false);
    return standard();
}

std::optional<QString> RecordingPresentation::originLabel() const
{
    if (m_kind == Kind::standard)
        return std::nullopt;
    return m_originLabel;
}

std::optional<QString> RecordingPresentation::originSymbol() const
{
    // Goes through originLabel() so that standard yields no symbol; the texts must match the
    // labels OriginPresentation gives.
    const std::optional<QString> label = originLabel();
    if (label == u"Mac")
        return u"laptopcomputer"_s;
    if (label == u"iPhone")
        return u"iphone"_s;
    if (label == u"Web")
        return u"globe"_s;
    return std::nullopt;
}

} // namespace orvane
