/*
 * Turns recording and note states into status badges, each made of a symbol, a colour kind and a
 * label. A live recording goes through its own mapping from the recording status. A finished one
 * enters through the post-stop word, which either reads as still saving or falls through to the
 * general state badge. That badge takes its symbol from the state itself, but its colour and label
 * from the vocabulary entry, so wording and tone are decided in one place.
 */
#include "OrvaneDesktopAppCore/DesktopPresentationStyle.h"

#include "OrvaneClient/Presentation/VocabularyEntry.h"

#include <QCoreApplication>

namespace orvane {

std::optional<StatusBadge> DesktopPresentationStyle::liveRecordingBadge(RecordingStatus status)
{
    switch (status) {
    case RecordingStatus::idle:
        return std::nullopt;
    case RecordingStatus::starting:
    case RecordingStatus::finishing:
        // The empty symbol makes the badge show a spinner; starting and finishing differ only in
        // the label.
        return StatusBadge{QString(), StatusKind::inProgress, liveLabel(status)};
    case RecordingStatus::recording:
        return StatusBadge{QStringLiteral("record.circle.fill"), StatusKind::inProgress, liveLabel(status)};
    case RecordingStatus::paused:
        return StatusBadge{QStringLiteral("pause.fill"), StatusKind::waiting, liveLabel(status)};
    }
    // Reached only by a value that no case names. Without a default label, a compiler that checks
    // enum switches can point out a status added later.
    return std::nullopt;
}

StatusBadge DesktopPresentationStyle::badge(const std::optional<PresentationState>& state)
{
    if (!state)
        return StatusBadge{QStringLiteral("questionmark.circle"), StatusKind::neutral,
                           QCoreApplication::translate("DesktopPresentationStyle", "Ukjent")};
    const VocabularyEntry entry = describe(*state);
    return StatusBadge{symbolName(*state), kind(entry.tone), entry.label};
}

StatusBadge DesktopPresentationStyle::postStopBadge(const PostStopWord& word)
{
    // Tested before the state is looked at, so a settling word reads "Lagrer" whatever its state
    // holds.
    if (word.isSettling())
        return StatusBadge{QStringLiteral("arrow.down.circle"), StatusKind::inProgress,
                           QCoreApplication::translate("DesktopPresentationStyle", "Lagrer")};
    return badge(word.state);
}

QString DesktopPresentationStyle::symbolName(PresentationState state)
{
    switch (state) {
    case PresentationState::recording:
        return QStringLiteral("record.circle.fill");
    case PresentationState::paused:
        return QStringLiteral("pause.circle");
    case PresentationState::transcribing:
        return QStringLiteral("waveform");
    case PresentationState::chooseTemplate:
        return QStringLiteral("doc.badge.plus");
    case PresentationState::needsDetails:
        return QStringLiteral("square.and.pencil");
    case PresentationState::generating:
        return QStringLiteral("sparkles");
    case PresentationState::readyToGenerate:
        return QStringLiteral("sparkles.rectangle.stack");
    case PresentationState::ready:
        return QStringLiteral("checkmark.circle");
    // The three failures share one symbol, so the symbol alone does not tell which step failed.
    case PresentationState::captureFailed:
    case PresentationState::transcriptionFailed:
    case PresentationState::noteFailed:
        return QStringLiteral("exclamationmark.triangle");
    case PresentationState::cancelled:
        return QStringLiteral("xmark.circle");
    case PresentationState::audioDeleted:
        return QStringLiteral("speaker.slash");
    // Leaves the switch for the tray symbol, which also serves any value without a case.
    case PresentationState::empty:
        break;
    }
    return QStringLiteral("tray");
}

StatusKind DesktopPresentationStyle::kind(Tone tone)
{
    switch (tone) {
    case Tone::live:
        return StatusKind::inProgress;
    case Tone::waiting:
        return StatusKind::waiting;
    case Tone::done:
        return StatusKind::done;
    case Tone::failed:
        return StatusKind::failed;
    // Muted shares the neutral kind with any tone that has no case.
    case Tone::muted:
        break;
    }
    return StatusKind::neutral;
}

} // namespace orvane
