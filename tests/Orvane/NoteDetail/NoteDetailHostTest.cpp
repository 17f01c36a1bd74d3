// The pane's own parts against the back-end peer: the title saving, the
// note area's buttons, the step between notes, the recording details form
// and a discard that did not happen.
#include "NoteDetail/NoteDetailPane.h"

#include "NoteDetailRig.h"
#include "support/SignalCount.h"

#include <gtest/gtest.h>

#include <array>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace orvane {
namespace {

using test::runTask;
using test::waitUntil;

// GoogleTest builds a new fixture for each test, so request counts, held requests and planted
// failures start afresh and the exact counts below hold whatever the test order.
class NoteDetailHostTest : public testing::Test {
protected:
    // Counts changes to the session whatever field they carry. Saving the recording details goes
    // to the same path, so the number means title saves only in tests that leave that form alone.
    qsizetype titlePatches(const QString& sessionID) const { return rig.requestCount(u"PATCH /api/sessions/"_s + sessionID); }

    // Reads the peer's own data and not the pane's, so it tells what has arrived there. A session
    // the peer does not hold gives an empty string.
    QString storedTitle(const QString& sessionID) const
    {
        return rig.peer.find(u"sessions"_s, sessionID).value(QLatin1String("title")).toString();
    }

    // On screen and loaded, counting its renames.
    static void showTitled(NoteDetailPane& pane, int& renamed)
    {
        // Connected before the pane appears, so a rename announced during loading would be counted
        // as well.
        QObject::connect(&pane, &NoteDetailPane::renamed, [&renamed] { ++renamed; });
        pane.appear();
        // A timeout ends this helper and not the test that called it; ASSERT also requires the
        // function to return void.
        ASSERT_TRUE(waitUntil([&] { return pane.inputsResolved(); }));
    }

    // Sets the growing prefixes of the word as a field would report them, for example "B", "Bu",
    // "Bud". The clock moves after the last letter as well, so on return the draft has already
    // rested for the given time.
    void typeLetters(NoteDetailPane& pane, const QString& word, std::chrono::milliseconds between)
    {
        for (qsizetype n = 1; n <= word.size(); ++n) {
            pane.header()->setTitleDraft(word.left(n));
            rig.continuous.advance(between);
        }
    }

    // Its continuous clock moves only when a test advances it, so the 0.8 s rest is tested to the
    // millisecond without waiting, while the peer's answers still need waitUntil.
    test::NoteDetailRig rig;
};

TEST_F(NoteDetailHostTest, TypingSavesTheWholeTitleOnceAfterItRestsAndReturnSavesAtOnce)
{
    const auto planted = rig.plantCitedSession();
    NoteDetailPane pane(rig.services(), rig.item(planted));
    int renamed = 0;
    showTitled(pane, renamed);

    // Each letter within 0.8 s of the last: nothing until the typing rests.
    typeLetters(pane, u"Budsjett"_s, 700ms);
    // Lets queued work run first, so a save started too early would have a chance to show before
    // the zero is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(titlePatches(planted.session), 0);
    EXPECT_EQ(pane.header()->titleStatus(), NoteDetailHeader::TitleStatus::Idle);
    // The last letter has already rested 700 ms, and these 100 ms bring it to the 800 ms that
    // start the save. Saving shows straight away, while Saved has to wait for the peer's answer.
    rig.continuous.advance(100ms);
    EXPECT_EQ(pane.header()->titleStatus(), NoteDetailHeader::TitleStatus::Saving);
    ASSERT_TRUE(waitUntil([&] { return pane.header()->titleStatus() == NoteDetailHeader::TitleStatus::Saved; }));
    EXPECT_EQ(titlePatches(planted.session), 1);
    EXPECT_EQ(storedTitle(planted.session), u"Budsjett"_s);
    EXPECT_EQ(renamed, 1);

    // Return saves at once; the rest that follows finds it in flight or
    // stored and sends nothing more.
    pane.header()->setTitleDraft(u"Budsjett 2025"_s);
    pane.header()->submitTitle();
    // Passes the 0.8 s rest of the same draft right after it was submitted. A timer that did not
    // compare with the title in flight would send it a second time and make the count 3.
    rig.continuous.advance(1s);
    ASSERT_TRUE(waitUntil([&] { return pane.header()->titleStatus() == NoteDetailHeader::TitleStatus::Saved; }));
    rig.continuous.advance(1s);
    EXPECT_EQ(titlePatches(planted.session), 2);

    // Typed back to the stored title before it rests: nothing is sent.
    pane.header()->setTitleDraft(u"Budsjett 2026"_s);
    // The draft is compared with the stored title when the rest ends, not with the draft before
    // it. The detour over 2026 therefore leaves both the two requests and the two renames as they
    // were.
    pane.header()->setTitleDraft(u"Budsjett 2025"_s);
    rig.continuous.advance(1s);
    QCoreApplication::processEvents();
    EXPECT_EQ(titlePatches(planted.session), 2);
    EXPECT_EQ(pane.header()->titleStatus(), NoteDetailHeader::TitleStatus::Idle);
    EXPECT_EQ(renamed, 2);
}

TEST_F(NoteDetailHostTest, ATitleTypedWhileOneIsInFlightFollowsItAndLeavingSavesWhatIsLeft)
{
    const auto planted = rig.plantCitedSession();
    NoteDetailPane pane(rig.services(), rig.item(planted));
    int renamed = 0;
    showTitled(pane, renamed);

    // Holding the answer keeps "A" in flight for as long as the test needs, so "B" can be typed
    // and come to rest in the meantime.
    rig.peer.hold(u"/api/sessions/"_s + planted.session);
    pane.header()->setTitleDraft(u"A"_s);
    pane.header()->submitTitle();
    // Without this wait "B" could be typed before the request for "A" had reached the peer, and
    // the overlap would not be tested.
    ASSERT_TRUE(waitUntil([&] { return rig.peer.held() == 1; }));
    pane.header()->setTitleDraft(u"B"_s);
    rig.continuous.advance(800ms);
    EXPECT_EQ(pane.header()->titleStatus(), NoteDetailHeader::TitleStatus::Saving);
    rig.peer.release();
    ASSERT_TRUE(waitUntil([&] { return storedTitle(planted.session) == u"B"_s; }));
    ASSERT_TRUE(waitUntil([&] { return pane.header()->titleStatus() == NoteDetailHeader::TitleStatus::Saved; }));
    // One request for "A" and one for "B": the newer title follows the one in flight and is
    // neither dropped nor merged into it.
    EXPECT_EQ(titlePatches(planted.session), 2);
    // Two titles were stored but one rename is announced, because "A" was already overtaken by "B"
    // when its answer came.
    EXPECT_EQ(renamed, 1);

    // A title typed and not yet rested is saved as the pane leaves.
    pane.header()->setTitleDraft(u"C"_s);
    // The clock is not advanced after "C" is typed, so the rest cannot have ended and the save
    // must come from leaving. The pane object lives on while the request completes.
    pane.disappear();
    ASSERT_TRUE(waitUntil([&] { return storedTitle(planted.session) == u"C"_s; }));
    EXPECT_EQ(titlePatches(planted.session), 3);
}

TEST_F(NoteDetailHostTest, RetryingGenerationShowsItAtOnceThenWhatTheServerHolds)
{
    const auto planted = rig.peer.plant(QJsonObject{
        {u"notes"_s, QJsonArray{QJsonObject{{u"status"_s, u"failed"_s}, {u"ai_error"_s, u"Modellen svarte ikke."_s}}}}});
    NoteDetailPane pane(rig.services(), rig.item(planted));
    pane.appear();
    ASSERT_TRUE(waitUntil([&] { return pane.content()->bodyKind() == NoteDetailContent::BodyKind::NoteFailed; }));
    EXPECT_EQ(pane.content()->bodyMessage(), u"Modellen svarte ikke."_s);
    EXPECT_EQ(pane.content()->bodyAction(), u"Generer på nytt"_s);

    // Keeps the peer from answering, so what the pane shows next cannot come from the server.
    rig.peer.hold(u"/api/notes/"_s + planted.notes.first() + u"/generate"_s);
    pane.content()->triggerBodyAction();
    // Read with no event loop turn in between: the switch to Generating has to happen inside
    // triggerBodyAction itself, ahead of the reply.
    EXPECT_EQ(pane.content()->bodyKind(), NoteDetailContent::BodyKind::Generating);
    EXPECT_EQ(pane.content()->bodyTitle(), u"Lager notat"_s);
    ASSERT_TRUE(waitUntil([&] { return rig.peer.held() == 1; }));
    rig.peer.release();
    // The first GET was the initial load and the second is the reload after the request to
    // generate. At least two is enough, so a further reload would not break the test.
    ASSERT_TRUE(waitUntil([&] { return rig.requestCount(u"GET /api/notes/"_s + planted.notes.first()) >= 2; }));
    EXPECT_EQ(rig.requestCount(u"POST /api/notes/"_s + planted.notes.first() + u"/generate"_s), 1);
    EXPECT_EQ(pane.content()->bodyKind(), NoteDetailContent::BodyKind::Generating);

    // No note selected: nothing is asked.
    const auto noteless = rig.peer.plant(QJsonObject{});
    NoteDetailPane empty(rig.services(), rig.item(noteless));
    empty.appear();
    empty.content()->retryGeneration();
    QCoreApplication::processEvents();
    // The filter spans the requests of both panes, so the 1 is the earlier retry and the pane
    // without a note has added nothing.
    EXPECT_EQ(rig.peer.requests().filter(u"/generate"_s).size(), 1);
}

TEST_F(NoteDetailHostTest, AFailedSourceRetriesItsTranscriptionAndReloadsTheInputs)
{
    // The input and the note have both failed, so either could explain the empty note area. The
    // transcription_failed state given to the list item below makes the failed source win.
    const auto planted =
        rig.peer.plant(QJsonObject{{u"inputs"_s, QJsonArray{QJsonObject{{u"status"_s, u"failed"_s}, {u"retryable"_s, true}}}},
                                   {u"notes"_s, QJsonArray{QJsonObject{{u"status"_s, u"failed"_s}}}}});
    const SessionListItem item = rig.item(
        planted, QJsonObject{{u"presentation"_s, QJsonObject{{u"state"_s, u"transcription_failed"_s}, {u"needs_you"_s, true}}}});
    NoteDetailPane pane(rig.services(), item);
    pane.appear();
    ASSERT_TRUE(waitUntil([&] { return pane.content()->bodyKind() == NoteDetailContent::BodyKind::FailedSource; }));
    EXPECT_EQ(pane.content()->bodyTitle(), u"Utskriften feilet"_s);
    EXPECT_EQ(pane.content()->bodyMessage(), u"Kilden kunne ikke behandles. Du kan prøve på nytt, eller slette den."_s);
    EXPECT_EQ(pane.content()->bodyAction(), u"Prøv igjen"_s);
    // Loading the pane has already fetched the inputs, so the reload is recognised by the count
    // rising above this number and not by a fixed total.
    const qsizetype inputLoads = rig.requestCount(u"GET /api/notes/inputs"_s);

    pane.content()->triggerBodyAction();
    ASSERT_TRUE(waitUntil([&] { return rig.requestCount(u"GET /api/notes/inputs"_s) > inputLoads; }));
    // The retry is addressed to the failed input's own id, not to the note or the session.
    EXPECT_EQ(rig.requestCount(u"POST /api/notes/inputs/"_s + planted.inputs.first() + u"/retry"_s), 1);
    // The input is processing now, so the note's own failure shows.
    ASSERT_TRUE(waitUntil([&] { return pane.content()->bodyKind() == NoteDetailContent::BodyKind::NoteFailed; }));
}

TEST_F(NoteDetailHostTest, TheBarStepsBetweenTheSessionsNotes)
{
    // The first two notes share a title, so stepping has to go by position or id and not by name.
    // The third has no title of its own and is listed as "Notat".
    const auto planted = rig.peer.plant(QJsonObject{
        {u"notes"_s,
         QJsonArray{QJsonObject{{u"status"_s, u"generating"_s}, {u"custom_title"_s, u"Referat"_s}},
                    QJsonObject{{u"status"_s, u"draft"_s}, {u"custom_title"_s, u"Referat"_s}, {u"draft_content"_s, u"To"_s}},
                    QJsonObject{{u"status"_s, u"draft"_s}, {u"draft_content"_s, u"Tre"_s}}}}});
    NoteDetailPane pane(rig.services(), rig.item(planted));
    pane.appear();
    // The first note that is not still being written.
    EXPECT_EQ(pane.selectedNoteID(), planted.notes.at(1));
    EXPECT_TRUE(pane.header()->showsNavigation());
    // The text counts from one while selectedNoteIndexValue counts from zero: index 1 of three
    // notes reads "2 av 3".
    EXPECT_EQ(pane.header()->navigationText(), u"2 av 3"_s);
    EXPECT_TRUE(pane.header()->canSelectPrevious());
    EXPECT_TRUE(pane.header()->canSelectNext());
    EXPECT_EQ(pane.header()->noteTitles(), (QStringList{u"Referat"_s, u"Referat"_s, u"Notat"_s}));
    EXPECT_EQ(pane.header()->selectedNoteIndexValue(), 1);

    pane.header()->selectNext();
    EXPECT_EQ(pane.selectedNoteID(), planted.notes.at(2));
    EXPECT_FALSE(pane.header()->canSelectNext());
    EXPECT_EQ(pane.header()->selectedNoteTitle(), u"Notat"_s);
    pane.header()->selectNoteAt(0);
    EXPECT_FALSE(pane.header()->canSelectPrevious());
    EXPECT_EQ(pane.header()->navigationText(), u"1 av 3"_s);
    // Index 7 is outside the three notes and is ignored, so the selection stays on the first one.
    pane.header()->selectNoteAt(7);
    EXPECT_EQ(pane.selectedNoteID(), planted.notes.at(0));

    // A selection that is no longer among the notes shows no bar.
    pane.selectNote(u"gone"_s);
    EXPECT_FALSE(pane.header()->showsNavigation());

    const auto single = rig.peer.plant(QJsonObject{{u"notes"_s, QJsonArray{QJsonObject{{u"status"_s, u"failed"_s}}}}});
    NoteDetailPane alone(rig.services(), rig.item(single));
    alone.appear();
    // Skipping notes still being written does not skip a failed one: it is selected and its
    // failure can be shown.
    EXPECT_EQ(alone.selectedNoteID(), single.notes.first());
    // With a single note there is nothing to step to, so the bar stays away although the selection
    // is valid.
    EXPECT_FALSE(alone.header()->showsNavigation());
}

TEST_F(NoteDetailHostTest, RecordingDetailsLoadWhileRecordingSaveOnceAndKeepEditsOverAReload)
{
    // Two templates are planted so the right one must be found by its id: taking the first would
    // give the field agenda. The meeting template also has an audio field, which the form is
    // expected to leave out.
    rig.peer.server.controlPost(
        u"/__lists"_s,
        QJsonDocument(QJsonObject{
            {u"org"_s, test::NotesPeer::org},
            {u"userTemplates"_s,
             QJsonArray{
                 QJsonObject{{u"id"_s, u"t-unused"_s},
                             {u"name"_s, u"Ubrukt"_s},
                             {u"input_schema"_s,
                              QJsonObject{{u"agenda"_s, QJsonObject{{u"type"_s, u"text"_s}, {u"label"_s, u"Agenda"_s}}}}}},
                 QJsonObject{{u"id"_s, u"t-meeting"_s},
                             {u"name"_s, u"Møte"_s},
                             {u"input_schema"_s,
                              QJsonObject{{u"kunde"_s, QJsonObject{{u"type"_s, u"string"_s}, {u"label"_s, u"Kunde"_s}}},
                                          {u"opptak"_s, QJsonObject{{u"type"_s, u"audio"_s}, {u"label"_s, u"Opptak"_s}}},
                                          {u"sted"_s, QJsonObject{{u"type"_s, u"string"_s}, {u"label"_s, u"Sted"_s}}}}}}}}}));
    // The note points to the template through user_template_id, and the session already holds a
    // value for kunde but none for sted. That gives the form one filled and one empty field.
    const auto planted = rig.peer.plant(
        QJsonObject{{u"fields"_s, QJsonObject{{u"kunde"_s, u"Fjordkraft"_s}}},
                    {u"notes"_s, QJsonArray{QJsonObject{{u"status"_s, u"draft"_s}, {u"user_template_id"_s, u"t-meeting"_s}}}}});
    RecordingDetailsForm* form = nullptr;
    {
        // Not recording this session: no form.
        NoteDetailPane other(rig.services(), rig.item(planted));
        other.appear();
        ASSERT_TRUE(waitUntil([&] { return other.inputsResolved(); }));
        EXPECT_FALSE(other.recordingDetails()->shown());
        EXPECT_FALSE(other.showsRecordingDetails());
    }
    // The pane above loaded fully without asking for templates: they are fetched only when the
    // form is needed.
    EXPECT_EQ(rig.requestCount(u"GET /api/user-templates"_s), 0);

    rig.recordingSessionID = planted.session;
    NoteDetailPane pane(rig.services(), rig.item(planted));
    form = pane.recordingDetails();
    // Created before the session loads, because the single change from hidden to shown happens
    // during that load.
    test::SignalCount detailsShown(&pane, &NoteDetailPane::showsRecordingDetailsChanged);
    runTask(pane.loadSession());
    ASSERT_TRUE(form->shown());
    EXPECT_TRUE(pane.showsRecordingDetails());
    EXPECT_EQ(detailsShown.count(), 1);
    QStringList keys;
    for (const SchemaFieldEntry& entry : form->schema())
        keys.append(entry.key);
    EXPECT_EQ(keys, (QStringList{u"kunde"_s, u"sted"_s}));
    EXPECT_EQ(form->values().value(u"kunde"_s), FieldValue::string(u"Fjordkraft"_s));
    EXPECT_FALSE(form->hasUnsavedChanges());

    // Edited and edited back: nothing to save.
    form->setText(u"sted"_s, u"Bergen"_s);
    EXPECT_TRUE(form->hasUnsavedChanges());
    // Sted had no stored value, and clearing the text counts as being back at that state. An empty
    // text that differed from a missing value would leave the form unsaved here.
    form->setText(u"sted"_s, QString());
    EXPECT_FALSE(form->hasUnsavedChanges());
    form->setValue(u"sted"_s, FieldValue::string(u"Oslo"_s));
    EXPECT_TRUE(form->hasUnsavedChanges());

    // Someone else changes the session meanwhile: a reload takes their value
    // and keeps the edit.
    runTask(rig.store.updateSessionFields(planted.session, {{u"kunde"_s, FieldValue::string(u"Statkraft"_s)}}));
    // The reload merges field by field: kunde was untouched in the form and becomes "Statkraft",
    // while the edited sted keeps "Oslo" over the server's missing value.
    runTask(pane.loadSession());
    EXPECT_EQ(form->values().value(u"sted"_s), FieldValue::string(u"Oslo"_s));
    EXPECT_EQ(form->values().value(u"kunde"_s), FieldValue::string(u"Statkraft"_s));
    EXPECT_TRUE(form->hasUnsavedChanges());

    // A failed save keeps the edit and the button, and says why until the
    // next edit.
    rig.peer.fail(u"PATCH"_s, u"^/api/sessions/"_s, 500, 1);
    runTask(form->saveValues(form->values()));
    EXPECT_TRUE(form->hasUnsavedChanges());
    EXPECT_FALSE(form->saving());
    EXPECT_EQ(form->saveError(), u"Tjenesten kunne ikke fullføre forespørselen."_s);
    // The trailing space makes this a real edit, which is enough to clear the error. The next line
    // but one puts "Oslo" back, so the following save has a known value.
    form->setText(u"sted"_s, u"Oslo "_s);
    EXPECT_TRUE(form->saveError().isEmpty());
    form->setText(u"sted"_s, u"Oslo"_s);

    // An edit while the save runs still needs saving after it.
    rig.peer.hold(u"/api/sessions/"_s + planted.session);
    form->save();
    EXPECT_TRUE(form->saving());
    ASSERT_TRUE(waitUntil([&] { return rig.peer.held() == 1; }));
    form->setText(u"sted"_s, u"Oslo sentrum"_s);
    rig.peer.release();
    ASSERT_TRUE(waitUntil([&] { return !form->saving(); }));
    // The save carries the values as they were when it started, so the peer holds "Oslo" and not
    // the "Oslo sentrum" typed meanwhile. The form then compares its values with what was saved,
    // and that is why it still counts as unsaved.
    EXPECT_EQ(
        rig.peer.find(u"sessions"_s, planted.session).value(QLatin1String("fields")).toObject().value(QLatin1String("sted")),
        QJsonValue(u"Oslo"_s));
    EXPECT_TRUE(form->hasUnsavedChanges());

    // Leaving the session saves what is unsaved, once; with nothing unsaved
    // it sends nothing.
    const auto patches = [&] { return rig.requestCount(u"PATCH /api/sessions/"_s + planted.session); };
    // Earlier saves, the refused one included, have already added to this count, so the checks
    // below look at the difference.
    const qsizetype before = patches();
    form->saveBeforeLeaving();
    ASSERT_TRUE(waitUntil([&] { return !form->saving(); }));
    EXPECT_EQ(patches(), before + 1);
    EXPECT_FALSE(form->hasUnsavedChanges());
    // Saving would be true at once if a request had started, as it was after save() above, so no
    // wait is needed to see that nothing was sent.
    form->saveBeforeLeaving();
    EXPECT_FALSE(form->saving());
    EXPECT_EQ(patches(), before + 1);

    // "Detaljer" goes with the recording of this very session, while the
    // form still holds its fields.
    struct Phase {
        const char* name;
        std::optional<QString> recording;
        bool shows;
    };
    // The phases go from hidden to shown and back, so the answer has to follow the recording both
    // ways and cannot be kept from an earlier phase.
    for (const Phase& phase : std::array{Phase{"another session recording", u"other"_s, false},
                                         Phase{"this session recording", planted.session, true},
                                         Phase{"no recording", std::nullopt, false}}) {
        SCOPED_TRACE(phase.name);
        rig.recordingSessionID = phase.recording;
        // Assigning the rig's field tells the pane nothing, so its signal is raised by hand before
        // the two answers are read.
        Q_EMIT pane.changed();
        EXPECT_TRUE(form->shown());
        EXPECT_EQ(pane.showsRecordingDetails(), phase.shows);
    }
}

TEST_F(NoteDetailHostTest, ADiscardThatDidNotHappenKeepsThePaneAndSaysSo)
{
    const auto planted = rig.peer.plant(QJsonObject{{u"notes"_s, QJsonArray{QJsonObject{{u"status"_s, u"draft"_s}}}}});
    // Because this session is the one being recorded, deleteDocument goes through the discard,
    // whose outcome the rig decides below.
    rig.recordingSessionID = planted.session;
    NoteDetailPane pane(rig.services(), rig.item(planted));
    int deleted = 0;
    QObject::connect(&pane, &NoteDetailPane::deleted, [&] { ++deleted; });

    // A refused discard must neither announce the deletion nor pass unnoticed: the pane stays and
    // carries a message asking the user to try again.
    rig.discardOutcome = RecordingActionOutcome::refused(u"stopping"_s);
    runTask(pane.actions()->deleteDocument());
    EXPECT_EQ(deleted, 0);
    EXPECT_EQ(pane.actions()->discardErrorText(), u"Kunne ikke forkaste opptaket. Prøv igjen."_s);

    rig.discardOutcome = RecordingActionOutcome::ok();
    runTask(pane.actions()->deleteDocument());
    EXPECT_EQ(deleted, 1);
    // Counts attempts and not successes: the refused discard and the accepted one make two, while
    // deleted was emitted once.
    EXPECT_EQ(rig.discards, 2);
}

} // namespace
} // namespace orvane
