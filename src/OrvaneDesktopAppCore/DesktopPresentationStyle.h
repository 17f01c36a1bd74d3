#pragma once

#include "OrvaneClient/Presentation/PostStopWord.h"
#include "OrvaneClient/Presentation/PresentationState.h"
#include "OrvaneClient/Presentation/StatusBadge.h"
#include "OrvaneClient/Presentation/Tone.h"
#include "OrvaneRecordingCore/Status/RecordingStatus.h"

#include <QString>

#include <optional>

namespace orvane {

// Symbol, colour kind and label of the desktop status badges. An empty symbol
// asks the badge for a progress spinner instead of an icon.
struct DesktopPresentationStyle {
    // None while idle; the labels are those of the recording status.
    static std::optional<StatusBadge> liveRecordingBadge(RecordingStatus status);
    // An absent state (one this client does not know) reads "Ukjent".
    static StatusBadge badge(const std::optional<PresentationState>& state);
    static StatusBadge postStopBadge(const PostStopWord& word);
    static QString symbolName(PresentationState state);
    static StatusKind kind(Tone tone);
};

} // namespace orvane
