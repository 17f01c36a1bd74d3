/*
 * Checks NoteContentState::choose with one table: a row gives the load result, the note, the
 * session's state and its inputs, then the kind, icon, texts, action and tint that must come out.
 * Small builders fill in the notes and inputs with defaults for what a row does not vary, and one
 * loop feeds the rows to choose and compares the result field by field. The rows share constants
 * but no state, so their order carries no meaning and a new rule is covered by adding a row.
 */
#include "NoteDetail/NoteContentState.h"

#include <gtest/gtest.h>

#include <array>

using namespace Qt::StringLiterals;

namespace orvane {
namespace {

using Kind = NoteContentState::Kind;
using Action = NoteContentState::Action;
using Tint = NoteContentState::Tint;

// The defaults stand for a note with no text, no error and no earlier attempt, so a row names
// little beyond what it is about. A missing aiError and a blank one are different inputs: the row
// with three spaces passes an error that is there but has nothing to show. A single retry is
// enough to turn a note from queued into queuedRetry.
NoteContent note(NoteStatus status, QString markdown = {}, std::optional<QString> aiError = {}, qint64 retries = 0)
{
    NoteContent content;
    content.id = u"note-1"_s;
    content.status = status;
    content.markdown = std::move(markdown);
    content.aiError = std::move(aiError);
    content.retryCount = retries;
    return content;
}

// The retryable flag can be true, false or absent. Absent leaves the answer to the session's
// primary input, which is how in-failed in completedAndFailed comes to offer a retry. The row that
// passes false, with no primary input beside it, expects no action.
SessionInput input(QString id, InputStatus status, std::optional<bool> retryable = {}, std::optional<QString> error = {})
{
    SessionInput made;
    made.id = std::move(id);
    made.status = status;
    made.retryable = retryable;
    made.error = std::move(error);
    return made;
}

// Carries the id of the failed input in completedAndFailed, so both describe the same source. The
// id must also stay equal to the one the loop expects in retryInputID.
SessionPrimaryInput primaryRetryable(bool retryable)
{
    SessionPrimaryInput primary;
    primary.id = u"in-failed"_s;
    primary.retryable = retryable;
    return primary;
}

// With the completed input first, a choice that simply took the head of the list would hand back
// in-done and fail the retryInputID check. Neither input has a retryable flag of its own, so the
// primary input given in the row decides whether a retry is offered.
const QList<SessionInput> completedAndFailed{input(u"in-done"_s, InputStatus::completed),
                                             input(u"in-failed"_s, InputStatus::failed)};

// The rows settle which fact wins when several hold. A failed load beats a finalized note with
// text. A failed note shows its own failure when the session's state is noteFailed or absent, but
// gives way to a session still transcribing and to a failed input under captureFailed. A queued
// note shows as queued while the state is generating, yet the session's state takes its place
// during recording or transcribing.
TEST(NoteContentState, ChoosesTheStateTheNoteAndItsSessionCallFor)
{
    struct Case {
        const char* name;
        // Filled by position: load failed, note, session state, inputs, primary input, recorded by
        // this application, and stopped here with the server yet to catch up. A row may drop
        // trailing members but not skip one, which is why the last flag is reached through {},
        // std::nullopt, false, true. Reordering the members of Input would silently shift the two
        // neighbouring flags.
        NoteContentState::Input input;
        Kind kind;
        QString icon;
        QString title;
        // Absent means no message line, and an empty string would not compare equal to it. A blank
        // error must therefore come out as std::nullopt and not as trimmed empty text.
        std::optional<QString> message;
        Action action;
        // Compared apart from the action because an action can come without a label: the queued
        // and generating rows expect retryGeneration with an empty label, while the
        // ready-to-generate row expects the same action labelled "Generer".
        QString actionLabel;
        // Rows that leave this out still have their tint checked, against none. Blue goes with a
        // first queueing and with writing, orange with a queueing after a retry.
        Tint tint = Tint::none;
    };
    // Shared by the rows where the session is recording elsewhere or transcribing, so the note
    // will follow without the user doing anything. The rows titled "Lagrer" and "Klar" expect no
    // message instead.
    const QString live = u"Notatet kommer av seg selv når dette er ferdig."_s;
    // The array's size is deduced, so a row can be added without a count to update. Near-identical
    // rows show what tips the choice: a queued note under recording gives "Tar opp", with the
    // sixth input true it becomes recordingNow, and with the seventh true instead it becomes
    // "Lagrer". Text counts by content too: "\n\n" is treated as an empty note, and an unknown
    // status is a document with text but generating without.
    const std::array cases{
        Case{"a failed load wins over the note still held",
             {true, note(NoteStatus::finalized, u"# Tekst"_s), PresentationState::ready},
             Kind::loadFailed,
             u"wifi.exclamationmark"_s,
             u"Kunne ikke hente notatet"_s,
             u"Sjekk nettforbindelsen og prøv igjen."_s,
             Action::reloadNote,
             u"Prøv igjen"_s},
        Case{"no note yet",
             {false, std::nullopt, PresentationState::ready},
             Kind::loading,
             {},
             u"Laster notat…"_s,
             std::nullopt,
             Action::none,
             {}},
        Case{"a failure without text has no message line",
             {false, note(NoteStatus::failed, {}, u"   "_s), PresentationState::noteFailed},
             Kind::noteFailed,
             u"exclamationmark.triangle"_s,
             u"Notatet feilet"_s,
             std::nullopt,
             Action::retryGeneration,
             u"Generer på nytt"_s},
        Case{"a failure with text shows it trimmed",
             {false, note(NoteStatus::failed, {}, u" Modellen svarte ikke.\n"_s), std::nullopt},
             Kind::noteFailed,
             u"exclamationmark.triangle"_s,
             u"Notatet feilet"_s,
             u"Modellen svarte ikke."_s,
             Action::retryGeneration,
             u"Generer på nytt"_s},
        Case{"a failed note of a session still transcribing waits",
             {false, note(NoteStatus::failed), PresentationState::transcribing},
             Kind::sessionState,
             u"waveform"_s,
             u"Skriver ut lyden"_s,
             live,
             Action::none,
             {}},
        Case{"a failed source that cannot be retried",
             {false,
              note(NoteStatus::failed),
              PresentationState::captureFailed,
              {input(u"in-done"_s, InputStatus::completed), input(u"in-failed"_s, InputStatus::failed, false)}},
             Kind::failedSource,
             u"exclamationmark.triangle"_s,
             u"Opptaket feilet"_s,
             u"Kilden kunne ikke behandles, og kan ikke prøves på nytt. Du kan slette den."_s,
             Action::none,
             {}},
        Case{"a failed source retryable through the session's primary input",
             {false, note(NoteStatus::failed), PresentationState::captureFailed, completedAndFailed, primaryRetryable(true)},
             Kind::failedSource,
             u"exclamationmark.triangle"_s,
             u"Opptaket feilet"_s,
             u"Kilden kunne ikke behandles. Du kan prøve på nytt, eller slette den."_s,
             Action::retryTranscription,
             u"Prøv igjen"_s},
        Case{"a failed input outside a failed capture or transcription is the note's failure",
             {false, note(NoteStatus::failed), PresentationState::noteFailed, completedAndFailed, primaryRetryable(true)},
             Kind::noteFailed,
             u"exclamationmark.triangle"_s,
             u"Notatet feilet"_s,
             std::nullopt,
             Action::retryGeneration,
             u"Generer på nytt"_s},
        Case{"queued for the first time",
             {false, note(NoteStatus::queued), PresentationState::generating},
             Kind::queued,
             u"sparkles"_s,
             u"Klar for generering"_s,
             u"Notatet er klart og venter på en ledig generator. Det starter helt snart."_s,
             Action::retryGeneration,
             {},
             Tint::blue},
        Case{"queued again after a retry",
             {false, note(NoteStatus::queued, {}, {}, 1), PresentationState::generating},
             Kind::queuedRetry,
             u"clock.arrow.circlepath"_s,
             u"Vi jobber på den — prøver igjen…"_s,
             std::nullopt,
             Action::retryGeneration,
             {},
             Tint::orange},
        Case{"queued while another device records: the session's state, nothing ready",
             {false, note(NoteStatus::queued), PresentationState::recording},
             Kind::sessionState,
             u"record.circle.fill"_s,
             u"Tar opp"_s,
             live,
             Action::none,
             {}},
        Case{"queued again while the sound is written out",
             {false, note(NoteStatus::queued, {}, {}, 1), PresentationState::transcribing},
             Kind::sessionState,
             u"waveform"_s,
             u"Skriver ut lyden"_s,
             live,
             Action::none,
             {}},
        Case{"queued while this application records it",
             {false, note(NoteStatus::queued), PresentationState::recording, {}, std::nullopt, true},
             Kind::recordingNow,
             u"waveform"_s,
             u"Tar opp…"_s,
             u"Notatet lages når du stopper opptaket."_s,
             Action::none,
             {}},
        Case{"being written",
             {false, note(NoteStatus::generating), PresentationState::generating},
             Kind::generating,
             u"sparkles"_s,
             u"Lager notat"_s,
             u"Vi bruker AI til å lage notatet fra transkripsjonen. Dette tar vanligvis under et minutt."_s,
             Action::retryGeneration,
             {},
             Tint::blue},
        Case{"a status unknown to the client without text is still being written",
             {false, note(NoteStatus::fromRawValue(u"rewriting"_s)), PresentationState::generating},
             Kind::generating,
             u"sparkles"_s,
             u"Lager notat"_s,
             u"Vi bruker AI til å lage notatet fra transkripsjonen. Dette tar vanligvis under et minutt."_s,
             Action::retryGeneration,
             {},
             Tint::blue},
        Case{"a status unknown to the client with text is the document",
             {false, note(NoteStatus::fromRawValue(u"rewriting"_s), u"# Notat"_s), PresentationState::ready},
             Kind::document,
             {},
             {},
             std::nullopt,
             Action::none,
             {}},
        Case{"line breaks only are an empty note",
             {false, note(NoteStatus::finalized, u"\n\n"_s), PresentationState::ready},
             Kind::sessionState,
             u"checkmark.circle"_s,
             u"Klar"_s,
             std::nullopt,
             Action::none,
             {}},
        Case{"an empty note of the session this application records",
             {false, note(NoteStatus::draft), PresentationState::recording, {}, std::nullopt, true},
             Kind::recordingNow,
             u"waveform"_s,
             u"Tar opp…"_s,
             u"Notatet lages når du stopper opptaket."_s,
             Action::none,
             {}},
        Case{"an empty note of a recording stopped here that the server still reports live",
             {false, note(NoteStatus::draft), PresentationState::recording, {}, std::nullopt, false, true},
             Kind::sessionState,
             u"arrow.down.circle"_s,
             u"Lagrer"_s,
             std::nullopt,
             Action::none,
             {}},
        Case{"queued while a stop here is on its way to the server",
             {false, note(NoteStatus::queued), PresentationState::paused, {}, std::nullopt, false, true},
             Kind::sessionState,
             u"arrow.down.circle"_s,
             u"Lagrer"_s,
             std::nullopt,
             Action::none,
             {}},
        Case{"an empty note of a session recorded elsewhere",
             {false, note(NoteStatus::draft), PresentationState::recording},
             Kind::sessionState,
             u"record.circle.fill"_s,
             u"Tar opp"_s,
             live,
             Action::none,
             {}},
        Case{"an empty note ready to generate offers it",
             {false, note(NoteStatus::draft), PresentationState::readyToGenerate},
             Kind::sessionState,
             u"sparkles.rectangle.stack"_s,
             u"Klar til å generere"_s,
             std::nullopt,
             Action::retryGeneration,
             u"Generer"_s},
        Case{"an empty note of a session without a state",
             {false, note(NoteStatus::finalized), std::nullopt},
             Kind::stateMissing,
             u"doc.text"_s,
             u"Ukjent"_s,
             std::nullopt,
             Action::none,
             {}},
    };
    for (const Case& c : cases) {
        // Adds the row's name to a failure, since the failing line is the same for the whole
        // table. The checks are EXPECT, so one wrong row does not hide the rows after it.
        SCOPED_TRACE(c.name);
        const NoteContentState state = NoteContentState::choose(c.input);
        EXPECT_EQ(state.kind, c.kind);
        EXPECT_EQ(state.icon, c.icon);
        EXPECT_EQ(state.title, c.title);
        EXPECT_EQ(state.message, c.message);
        EXPECT_EQ(state.action, c.action);
        EXPECT_EQ(state.actionLabel, c.actionLabel);
        EXPECT_EQ(state.tint, c.tint);
        // Retrying a transcription has to say which source to retry, and the failed input must be
        // picked over the completed one. For other actions the id is left unchecked.
        if (c.action == Action::retryTranscription) {
            EXPECT_EQ(state.retryInputID, u"in-failed"_s);
        }
    }
}

} // namespace
} // namespace orvane
