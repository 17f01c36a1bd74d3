/*
 * Decides whether a note can be made for a session row and, if not, gives the sentence to show and
 * whether waiting can help. A row with a primary input is judged by forInput alone; the session
 * status is read only when there is no input. On both paths nullopt means nothing blocks the note,
 * and both use the same text helpers, so one situation reads alike either way. A status that
 * breaks out of its switch ends in a waiting block, not a terminal one.
 */
#include "OrvaneClient/Presentation/GenerationBlock.h"

#include "OrvaneClient/Wire/SessionListItem.h"

#include <QCoreApplication>

namespace orvane {

namespace {

QString recordingRuns()
{
    return QCoreApplication::translate("GenerationBlock", "Opptaket pågår fortsatt. Notatet kan lages når det er ferdig.");
}
QString documentReads()
{
    return QCoreApplication::translate("GenerationBlock", "Dokumentet leses fortsatt. Notatet kan lages når det er ferdig.");
}
QString sourceTranscribes()
{
    return QCoreApplication::translate("GenerationBlock",
                                       "Kilden transkriberes fortsatt. Notatet kan lages når transkripsjonen er ferdig.");
}
QString sourceFailed()
{
    return QCoreApplication::translate("GenerationBlock", "Kilden feilet, så det er ingenting å lage notat fra.");
}
QString notReady()
{
    return QCoreApplication::translate("GenerationBlock", "Kilden er ikke klar ennå.");
}

std::optional<GenerationBlock> forInput(const SessionPrimaryInput& input)
{
    const auto kind = input.kind().kind();
    switch (input.status.kind()) {
    // While the input is active its kind picks only the wording, since the block is a waiting one
    // in each case. A kind that is neither recording nor document gets the transcription sentence.
    case InputStatus::active:
        if (kind == PrimaryInputKind::recording)
            return GenerationBlock::waiting(recordingRuns());
        if (kind == PrimaryInputKind::document)
            return GenerationBlock::waiting(documentReads());
        return GenerationBlock::waiting(sourceTranscribes());
    case InputStatus::paused:
        return GenerationBlock::waiting(
            QCoreApplication::translate("GenerationBlock", "Opptaket er pauset. Fullfør det før du lager notat."));
    case InputStatus::processing:
        if (kind == PrimaryInputKind::document)
            return GenerationBlock::waiting(documentReads());
        return GenerationBlock::waiting(sourceTranscribes());
    // These four give no block, purged and unrecoverable just like transcribed, so the caller has
    // no reason text to show for them.
    case InputStatus::transcribed:
    case InputStatus::completed:
    case InputStatus::purged:
    case InputStatus::unrecoverable:
        return std::nullopt;
    case InputStatus::failed:
        return GenerationBlock::terminal(sourceFailed());
    case InputStatus::cancelled:
        return GenerationBlock::terminal(
            QCoreApplication::translate("GenerationBlock", "Opptaket ble avbrutt, så det er ingenting å lage notat fra."));
    case InputStatus::unknown:
        break;
    }
    return GenerationBlock::waiting(notReady());
}

} // namespace

std::optional<GenerationBlock> GenerationBlock::forSession(const SessionListItem& session)
{
    // This returns even when forInput finds no block, so a failed session status cannot override a
    // transcribed input.
    if (session.primaryInput)
        return forInput(*session.primaryInput);
    switch (session.status.kind()) {
    case SessionStatus::recording:
        return waiting(recordingRuns());
    case SessionStatus::processing:
        return waiting(sourceTranscribes());
    case SessionStatus::failed:
        return terminal(sourceFailed());
    case SessionStatus::transcribed:
        return std::nullopt;
    case SessionStatus::empty:
        return terminal(QCoreApplication::translate("GenerationBlock", "Det er ingen kilde å lage notat fra."));
    case SessionStatus::done:
    case SessionStatus::unknown:
        break;
    }
    return waiting(notReady());
}

} // namespace orvane
