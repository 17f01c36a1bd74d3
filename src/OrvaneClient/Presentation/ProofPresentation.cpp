/*
 * Turns the trial note into what the onboarding step shows and decides when the step may stop
 * polling. state() reduces the fetched content to a ProofNoteState through NoteDetailState, and
 * badge() turns that result into a symbol, a status kind and a Norwegian text. A ready or failed
 * note settles the step, as does a trial without a template.
 */
#include "OrvaneClient/Presentation/ProofPresentation.h"

#include "OrvaneClient/Presentation/NoteDetailState.h"
#include "OrvaneClient/Wire/NoteContent.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace orvane {

ProofState ProofPresentation::state(bool usedTemplate, const std::optional<NoteContent>& content)
{
    if (!usedTemplate)
        return {ProofNoteState::none(), true};
    // Nothing fetched yet counts as working and unsettled, so polling goes on until a first fetch
    // arrives.
    if (!content)
        return {ProofNoteState::working(), false};
    const NoteDetailState detail = NoteDetailState::forNote(*content);
    switch (detail.kind) {
    case NoteDetailState::Kind::ready:
        return {ProofNoteState::ready(detail.markdown), true};
    case NoteDetailState::Kind::failed:
        return {ProofNoteState::failed(detail.message), true};
    case NoteDetailState::Kind::generating:
    case NoteDetailState::Kind::queued:
    case NoteDetailState::Kind::queuedRetry:
    // An empty note is treated like a queued one: still awaited, not failed.
    case NoteDetailState::Kind::empty:
        break;
    }
    return {ProofNoteState::working(), false};
}

StatusBadge ProofPresentation::badge(const ProofNoteState& note)
{
    switch (note.kind) {
    case ProofNoteState::Kind::ready:
        return {u"checkmark.circle"_s, StatusKind::done, QCoreApplication::translate("ProofPresentation", "Notatet er klart")};
    case ProofNoteState::Kind::failed:
        return {u"exclamationmark.triangle"_s, StatusKind::failed,
                QCoreApplication::translate("ProofPresentation", "Notatet feilet")};
    case ProofNoteState::Kind::working:
        return {QString(), StatusKind::inProgress, QCoreApplication::translate("ProofPresentation", "Lager notat \u2026")};
    case ProofNoteState::Kind::none:
        break;
    }
    // Without an expected note the badge still reads as done, and its text points to the recording
    // instead.
    return {u"checkmark.circle"_s, StatusKind::done,
            QCoreApplication::translate("ProofPresentation", "Opptaket ligger i Notater")};
}

} // namespace orvane
