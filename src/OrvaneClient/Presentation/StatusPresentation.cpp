/*
 * Maps note and input statuses to the words, symbols and colour kinds the views show, and works
 * out from rows and inputs whether to keep refreshing, what a failure says and whether it can be
 * retried. The switches over a status kind keep their fallback after the switch, where unknown
 * kinds end up. Session states are not worded here: anyNonTerminal asks describe() for their tone.
 */
#include "OrvaneClient/Presentation/StatusPresentation.h"

#include "OrvaneClient/Presentation/VocabularyEntry.h"
#include "OrvaneClient/Wire/SessionInput.h"
#include "OrvaneClient/Wire/SessionListItem.h"
#include "OrvaneClient/Wire/WireText.h"

#include <algorithm>

#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace orvane {

const std::array<NoteStatus, 2>& StatusPresentation::userSelectableNoteStatuses()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::array<NoteStatus, 2> statuses{NoteStatus(NoteStatus::draft), NoteStatus(NoteStatus::finalized)};
    return statuses;
}

QString StatusPresentation::noteStatusMenuLabel(const NoteStatus& status)
{
    switch (status.kind()) {
    case NoteStatus::draft:
        return QCoreApplication::translate("StatusPresentation", "Utkast");
    case NoteStatus::generating:
        return QCoreApplication::translate("StatusPresentation", "Genereres");
    case NoteStatus::processing:
        return QCoreApplication::translate("StatusPresentation", "Prosesseres");
    case NoteStatus::queued:
        return QCoreApplication::translate("StatusPresentation", "I kø");
    case NoteStatus::finalized:
        return QCoreApplication::translate("StatusPresentation", "Ferdigstilt");
    case NoteStatus::failed:
        return QCoreApplication::translate("StatusPresentation", "Feilet");
    case NoteStatus::cancelled:
        return QCoreApplication::translate("StatusPresentation", "Avbrutt");
    // Listed by name instead of under a default label, so the compiler can warn here when a new
    // kind is left out.
    case NoteStatus::unknown:
        break;
    }
    return QCoreApplication::translate("StatusPresentation", "Ukjent");
}

QString StatusPresentation::noteStatusMenuSymbol(const NoteStatus& status)
{
    switch (status.kind()) {
    case NoteStatus::draft:
        return u"pencil.line"_s;
    case NoteStatus::generating:
    case NoteStatus::processing:
    case NoteStatus::queued:
        return u"arrow.triangle.2.circlepath"_s;
    case NoteStatus::finalized:
        return u"checkmark.circle"_s;
    // These three share the warning triangle, so only the label tells a failed note from a
    // cancelled or unknown one.
    case NoteStatus::failed:
    case NoteStatus::cancelled:
    case NoteStatus::unknown:
        break;
    }
    return u"exclamationmark.triangle"_s;
}

StatusBadge StatusPresentation::inputBadge(const InputStatus& status)
{
    // Each symbol serves two cases. The triangle is failed for a failed input but waiting for an
    // unrecoverable one; the two check marks differ only in their label.
    const QString warning = u"exclamationmark.triangle"_s;
    const QString check = u"checkmark.circle"_s;
    switch (status.kind()) {
    case InputStatus::active:
        return {QString(), StatusKind::inProgress, QCoreApplication::translate("StatusPresentation", "Tar opp\u2026")};
    case InputStatus::paused:
        return {u"pause.circle"_s, StatusKind::waiting, QCoreApplication::translate("StatusPresentation", "Pauset")};
    case InputStatus::processing:
        return {QString(), StatusKind::inProgress, u"Transkriberer\u2026"_s};
    case InputStatus::transcribed:
        return {check, StatusKind::done, QCoreApplication::translate("StatusPresentation", "Transkribert")};
    case InputStatus::completed:
        return {check, StatusKind::done, QCoreApplication::translate("StatusPresentation", "Ferdig")};
    case InputStatus::failed:
        return {warning, StatusKind::failed, QCoreApplication::translate("StatusPresentation", "Feilet")};
    // An empty symbol does not by itself mean work in progress: this case and the fallback leave
    // it empty too, with the neutral kind.
    case InputStatus::cancelled:
        return {QString(), StatusKind::neutral, QCoreApplication::translate("StatusPresentation", "Avbrutt")};
    case InputStatus::purged:
        return {u"trash"_s, StatusKind::neutral, QCoreApplication::translate("StatusPresentation", "Slettet")};
    case InputStatus::unrecoverable:
        return {warning, StatusKind::waiting, QCoreApplication::translate("StatusPresentation", "Ufullstendig")};
    case InputStatus::unknown:
        break;
    }
    // An unknown status shows its raw text untranslated, or an en dash when that text is empty, so
    // the badge is not left blank.
    const QString raw = status.rawValue();
    return {QString(), StatusKind::neutral, raw.isEmpty() ? u"\u2013"_s : raw};
}

bool StatusPresentation::anyNonTerminal(const QList<SessionListItem>& rows)
{
    return std::any_of(rows.begin(), rows.end(), [](const SessionListItem& row) {
        // A row without a known state does not count, and neither does a paused one, whose tone is
        // waiting. An empty list gives false.
        const auto& state = row.presentation.state;
        return state && describe(*state).tone == Tone::live;
    });
}

QString StatusPresentation::failureMessage(const std::optional<QString>& reason, bool canRetry)
{
    // A reason made only of whitespace trims to nothing and is treated like a missing one, so it
    // cannot show as a blank message.
    const QString trimmed = reason ? WireText::trimmedWhitespaceAndNewlines(*reason) : QString();
    if (!trimmed.isEmpty())
        return trimmed;
    if (canRetry)
        return QCoreApplication::translate("StatusPresentation",
                                           "Kilden kunne ikke behandles. Du kan prøve på nytt, eller slette den.");
    return QCoreApplication::translate("StatusPresentation",
                                       "Kilden kunne ikke behandles, og kan ikke prøves på nytt. Du kan slette den.");
}

bool StatusPresentation::canRetry(const std::optional<SessionPrimaryInput>& primary)
{
    return primary && primary->retryable == true;
}

bool StatusPresentation::canRetry(const std::optional<SessionInput>& failed, const std::optional<SessionPrimaryInput>& primary)
{
    // Tests whether the flag is present, not whether it is true, so an explicit false on the
    // failed input wins over a retryable primary. With no flag on the failed input, the same
    // primary gives true.
    if (failed && failed->retryable)
        return *failed->retryable;
    return canRetry(primary);
}

} // namespace orvane
