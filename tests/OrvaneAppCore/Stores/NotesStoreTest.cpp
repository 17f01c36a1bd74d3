/*
 * Tests NotesStore through a real REST client against the stateful back-end peer. Calls go from
 * the store to the peer, and the tests then compare three records: the requests the peer saw, the
 * lines the store logged and the calls it made to local delivery tracking. Log lines and tracking
 * calls are expected after the server has accepted a change, so failure tests check that both stay
 * empty. The last tests combine the store with SessionTitleSaveQueue, which decides when a typed
 * title is sent.
 */
#include "OrvaneAppCore/Stores/NotesStore.h"

#include "OrvaneAppCore/Stores/SessionTitleSaveQueue.h"
#include "OrvaneClient/Api/DravikClient.h"
#include "OrvaneClient/Api/ErrorPresentation.h"
#include "OrvaneClient/Delivery/SessionDeliveryTracking.h"
#include "OrvanePlatform/SystemClock.h"

#include "NotesPeer.h"
#include "support/RunTask.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace orvane {
namespace {

// Local delivery as the notes store tells it, one readable line per call.
class RecordedTracking : public SessionDeliveryTracking {
public:
    // QMap iterates in key order, so the line is the same whatever order the names were added in.
    void mergeTemplateNames(const QMap<QString, QString>& names) override
    {
        QStringList pairs;
        for (auto it = names.cbegin(); it != names.cend(); ++it)
            pairs.append(it.key() + u'=' + it.value());
        calls.append(u"names "_s + pairs.join(u','));
    }
    // A missing title or folder is written as "-". The arg call with several strings fills the
    // places in one pass, so a title that contains "%1" is not expanded again; the count is turned
    // into a string first because that form takes strings only.
    void track(const QString& sessionID, const std::optional<QString>& title, const QDateTime& date, int expectedNotes,
               const std::optional<QString>& folderID) override
    {
        calls.append(u"track %1 title=%2 date=%3 expected=%4 folder=%5"_s.arg(
            sessionID, title.value_or(u"-"_s), date.toString(Qt::ISODate), QString::number(expectedNotes),
            folderID.value_or(u"-"_s)));
    }
    void untrack(const QString& sessionID) override { calls.append(u"untrack "_s + sessionID); }

    QStringList calls;
};

UserTemplate templateWith(const QString& id, const QString& name, const QList<SchemaFieldEntry>& schema = {})
{
    UserTemplate t;
    t.id = id;
    t.name = name;
    t.inputSchema = schema;
    return t;
}

SchemaFieldEntry field(const QString& key, SchemaField::FieldType type)
{
    SchemaFieldEntry entry;
    entry.key = key;
    entry.field.type = type;
    entry.field.label = key;
    return entry;
}

// Awaits an export and checks that it brought the peer's PDF of the note.
QCoro::Task<void> expectPDF(QCoro::Task<QByteArray> exporting, QString noteID)
{
    // Turns a task that yields bytes into one that yields nothing, so exports fit the same table
    // as the other changes. Both parameters are taken by value and live in the coroutine frame, so
    // they are still valid after a suspension.
    const QByteArray pdf = co_await std::move(exporting);
    EXPECT_EQ(pdf, "%PDF-1.4 " + noteID.toUtf8());
}

class NotesStoreTest : public testing::Test {
protected:
    // This clock belongs to the store and is separate from the peer's clock, which the client
    // uses. Fixing it makes the date in the tracking lines predictable.
    NotesStoreTest() { wallClock.advanceTo(1'767'225'600s); } // 2026-01-01T00:00:00Z

    // Take the request count just before the action; the rest of the list is then what the action
    // itself sent.
    QStringList requestsAfter(qsizetype before) const { return peer.requests().mid(before); }

    test::NotesPeer peer;
    ManualClock wallClock;
    RecordedTracking tracking;
    QStringList logged;
    // Declared last because it uses the peer's client, the tracking, the log and the clock above,
    // which must be built before it and destroyed after it.
    NotesStore store{*peer.client, &tracking, [this](const QString& line) { logged.append(line); }, wallClock};
};

TEST_F(NotesStoreTest, ReadsWithoutLoggingOrTelling)
{
    // One completed input with a single transcript segment and one note, so that each read below
    // has exactly one item to find.
    const auto planted = peer.plant(QJsonObject{
        {u"inputs"_s,
         QJsonArray{QJsonObject{{u"status"_s, u"completed"_s},
                                {u"transcript"_s, QJsonArray{QJsonObject{{u"id"_s, u"seg-1"_s}, {u"text"_s, u"Hei"_s}}}}}}},
        {u"notes"_s, QJsonArray{QJsonObject{}}}});
    const QString input = planted.inputs.first();
    const QString note = planted.notes.first();

    const QList<SessionInput> inputs = test::runTask(store.sessionInputs(planted.session));
    const SessionDetail detail = test::runTask(store.sessionDetail(planted.session));
    const QList<TranscriptSegment> transcript = test::runTask(store.transcript(input));
    // The same input is asked for twice, for playing and for saving. Only the saving address may
    // carry the attachment query.
    const QUrl playing = test::runTask(store.audioURL(input, false));
    const QUrl saving = test::runTask(store.audioURL(input, true));

    ASSERT_EQ(inputs.size(), 1);
    EXPECT_EQ(inputs.first().id, input);
    ASSERT_EQ(detail.notes.size(), 1);
    EXPECT_EQ(detail.notes.first().id, note);
    ASSERT_EQ(transcript.size(), 1);
    EXPECT_EQ(transcript.first().text, u"Hei"_s);
    EXPECT_FALSE(playing.hasQuery());
    EXPECT_EQ(saving.query(), u"disposition=attachment"_s);
    // The saving address was fetched last, so its request is the last one. This shows that the
    // query reached the server and was not merely added to the returned address.
    const QJsonObject saved = peer.state().value(u"requests"_s).toArray().last().toObject();
    EXPECT_EQ(saved.value(u"query"_s).toObject(), (QJsonObject{{u"disposition"_s, u"attachment"_s}}));
    EXPECT_TRUE(logged.isEmpty());
    EXPECT_TRUE(tracking.calls.isEmpty());
}

TEST_F(NotesStoreTest, LogsEachChangeOnceTheServerAcceptedIt)
{
    // The input and the note start out failed, and all rows below work on this one session, so
    // later rows see what earlier rows changed.
    const auto planted = peer.plant(QJsonObject{{u"title"_s, u"Møte"_s},
                                                {u"inputs"_s, QJsonArray{QJsonObject{{u"status"_s, u"failed"_s}}}},
                                                {u"notes"_s, QJsonArray{QJsonObject{{u"status"_s, u"failed"_s}}}}});
    const QString session = planted.session;
    const QString input = planted.inputs.first();
    const QString note = planted.notes.first();

    struct Case {
        const char* name;
        // A function and not a ready task, because a task made here would start sending before the
        // row had cleared the log and counted the requests.
        std::function<QCoro::Task<void>()> run;
        // The request the back-end saw.
        QString request;
        // Empty for the title and the fields, which change the session without a log line.
        std::optional<QString> logLine;
    };
    // The order matters. Deleting the note comes last because the rows before it need the note,
    // and finalizing follows the retry, which decides the status the input ends with.
    const std::vector<Case> cases{
        {"title", [&] { return store.setSessionTitle(session, u"Styremøte"_s); }, u"PATCH /api/sessions/"_s + session,
         std::nullopt},
        {"fields",
         [&] {
             return store.updateSessionFields(session, {{u"agenda"_s, FieldValue::string(u"Budsjett"_s)}});
         },
         u"PATCH /api/sessions/"_s + session, std::nullopt},
        {"retry transcription", [&] { return store.retryInput(input); }, u"POST /api/notes/inputs/%1/retry"_s.arg(input),
         u"retry transcription input="_s + input},
        {"finalize", [&] { return store.finalizeInput(input); }, u"POST /api/notes/inputs/%1/finalize"_s.arg(input),
         u"finalized input="_s + input},
        {"regenerate", [&] { return store.regenerateNote(note); }, u"POST /api/notes/%1/generate"_s.arg(note),
         u"retry note generation note="_s + note},
        {"status", [&] { return store.setNoteStatus(note, NoteStatus::finalized); }, u"PATCH /api/notes/"_s + note,
         u"set note=%1 status=finalized"_s.arg(note)},
        {"a status this client does not know", [&] { return store.setNoteStatus(note, NoteStatus::fromRawValue(u"archived"_s)); },
         u"PATCH /api/notes/"_s + note, u"set note=%1 status=archived"_s.arg(note)},
        {"export", [&] { return expectPDF(store.exportNotePDF(note), note); }, u"GET /api/notes/%1/export-pdf"_s.arg(note),
         u"export pdf note="_s + note},
        {"shared export", [&] { return expectPDF(store.exportSharedNotePDF(note), note); },
         u"GET /api/notes/shared/%1/export-pdf"_s.arg(note), u"export shared pdf note="_s + note},
        {"delete note", [&] { return store.deleteNote(note); }, u"DELETE /api/notes/"_s + note, u"deleted note="_s + note},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        logged.clear();
        const qsizetype before = peer.requests().size();

        test::runTask(c.run());

        // An exact list, so an extra request, such as a reload after the change, would fail the
        // row as well.
        EXPECT_EQ(requestsAfter(before), QStringList{c.request});
        EXPECT_EQ(logged, c.logLine ? QStringList{*c.logLine} : QStringList{});
    }

    // After all rows, the title and the fields must both be there: the two PATCH requests change
    // different parts of the session and must not overwrite each other.
    const QJsonObject held = peer.find(u"sessions"_s, session);
    EXPECT_EQ(held.value(u"title"_s).toString(), u"Styremøte"_s);
    EXPECT_EQ(held.value(u"fields"_s).toObject(), (QJsonObject{{u"agenda"_s, u"Budsjett"_s}}));
    EXPECT_EQ(peer.find(u"inputs"_s, input).value(u"status"_s).toString(), u"finalizing"_s);
    // find gives an empty object for an unknown id, which here means the note is gone.
    EXPECT_TRUE(peer.find(u"notes"_s, note).isEmpty());
    // None of these changes, deleting a note included, is told to local delivery. Deleting a whole
    // session is, as the next test shows.
    EXPECT_TRUE(tracking.calls.isEmpty());
}

TEST_F(NotesStoreTest, DeletesIntoTheTrashAndRestores)
{
    const QString session = peer.plant({}).session;

    test::runTask(store.deleteSession(session));

    // Deletion moves the session to the trash list, which is why it can be restored by the same
    // id.
    EXPECT_FALSE(peer.find(u"trash"_s, session).isEmpty());
    // Local delivery must stop following a deleted session.
    EXPECT_EQ(tracking.calls, QStringList{u"untrack "_s + session});
    EXPECT_EQ(logged, QStringList{u"deleted session="_s + session});

    test::runTask(store.restoreSession(session));

    EXPECT_FALSE(peer.find(u"sessions"_s, session).isEmpty());
    // The log was not cleared in between, so both lines are expected, in the order of the calls.
    EXPECT_EQ(logged, (QStringList{u"deleted session="_s + session, u"restored session="_s + session}));
}

TEST_F(NotesStoreTest, PassesAFailureOnUnchangedAndLogsNothing)
{
    const auto planted = peer.plant(QJsonObject{{u"notes"_s, QJsonArray{QJsonObject{}}}});
    struct Case {
        const char* name;
        std::function<QCoro::Task<void>()> run;
        int status;
    };
    // Unknown ids are answered 404; a scripted failure of a known one 503.
    const std::vector<Case> cases{
        {"delete an unknown session", [&] { return store.deleteSession(u"gone"_s); }, 404},
        {"restore an unknown session", [&] { return store.restoreSession(u"gone"_s); }, 404},
        {"delete an unknown note", [&] { return store.deleteNote(u"gone"_s); }, 404},
        {"templates for an unknown session",
         [&] { return store.applyTemplates(u"gone"_s, u"Møte"_s, {templateWith(u"t1"_s, u"Referat"_s)}, {}); }, 404},
        {"a refused note status",
         [&] {
             // Scripted inside the row, right before the request it is meant for. The refusal is
             // used up by one matching PATCH, so it cannot reach another row.
             peer.fail(u"PATCH"_s, u"^/api/notes/"_s, 503);
             return store.setNoteStatus(planted.notes.first(), NoteStatus::cancelled);
         },
         503},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            test::runTask(c.run());
            // Reached when the call ends without an error; without this line such a row would pass
            // unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const DravikClient::APIError& error) {
            EXPECT_EQ(error.kind(), DravikClient::APIError::Kind::http);
            EXPECT_EQ(error.status(), c.status);
        }
    }
    // Checked after all rows, so a single line or tracking call from any failed change is enough
    // to fail the test.
    EXPECT_TRUE(logged.isEmpty());
    EXPECT_TRUE(tracking.calls.isEmpty());
    // The note was planted without a status and the peer holds it as finalized. That it is not
    // cancelled shows the refused change left no trace.
    EXPECT_EQ(peer.find(u"notes"_s, planted.notes.first()).value(u"status"_s).toString(), u"finalized"_s);
}

TEST_F(NotesStoreTest, AttachesTemplatesInOrderWithTheFieldsOfTheirForms)
{
    const QString session = peer.plant({}).session;
    // The first form has a text field and a file field, the second a date field. Between them they
    // decide which of the values below may be sent.
    const QList<UserTemplate> templates{
        templateWith(u"t1"_s, u"Referat"_s,
                     {field(u"agenda"_s, SchemaField::FieldType::text), field(u"vedlegg"_s, SchemaField::FieldType::file)}),
        templateWith(u"t2"_s, u"Oppgaver"_s, {field(u"frist"_s, SchemaField::FieldType::date)}),
    };
    // Of the three values only agenda is sent: vedlegg belongs to a file field and ukjent to
    // neither form. The field frist has no value here and is simply left out.
    const QMap<QString, FieldValue> fields{{u"agenda"_s, FieldValue::string(u"Budsjett"_s)},
                                           {u"vedlegg"_s, FieldValue::string(u"fil.pdf"_s)},
                                           {u"ukjent"_s, FieldValue::string(u"x"_s)}};
    const qsizetype before = peer.requests().size();

    test::runTask(store.applyTemplates(session, u"Styremøte"_s, templates, fields));

    const QString path = u"/api/sessions/"_s + session;
    // The fields are saved once for all templates, before the first note is attached. Then one
    // POST per template follows, in list order.
    EXPECT_EQ(requestsAfter(before),
              (QStringList{u"PATCH "_s + path, u"POST "_s + path + u"/notes"_s, u"POST "_s + path + u"/notes"_s}));
    EXPECT_EQ(peer.find(u"sessions"_s, session).value(u"fields"_s).toObject(), (QJsonObject{{u"agenda"_s, u"Budsjett"_s}}));
    QStringList asked;
    // Template id and generation mode are joined into one string per note, so the comparison also
    // covers the order in which the notes were made.
    for (const QJsonValue note : peer.state().value(u"notes"_s).toArray()) {
        asked.append(note.toObject().value(u"user_template_id"_s).toString() + u'/' +
                     note.toObject().value(u"generation_mode"_s).toString());
    }
    EXPECT_EQ(asked, (QStringList{u"t1/auto_if_ready"_s, u"t2/auto_if_ready"_s}));
    // The names are told before the session is tracked. The expected count equals the number of
    // templates, and the date is that of the fixture's clock.
    EXPECT_EQ(tracking.calls,
              (QStringList{u"names t1=Referat,t2=Oppgaver"_s,
                           u"track %1 title=Styremøte date=2026-01-01T00:00:00Z expected=2 folder=-"_s.arg(session)}));
    EXPECT_EQ(logged, QStringList{u"assigned 2 template(s) to session="_s + session});
}

TEST_F(NotesStoreTest, SendsNoFieldsWhenNoneBelongToTheForms)
{
    const QString session = peer.plant({}).session;
    struct Case {
        const char* name;
        QMap<QString, FieldValue> fields;
    };
    // In all three rows no value is left to send: there is none, it matches no field of the form,
    // or it belongs to an audio field.
    const std::vector<Case> cases{
        {"no fields", {}},
        {"only fields of no form", {{u"ukjent"_s, FieldValue::string(u"x"_s)}}},
        {"only an attachment", {{u"lyd"_s, FieldValue::string(u"opptak.m4a"_s)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype before = peer.requests().size();

        test::runTask(store.applyTemplates(
            session, std::nullopt, {templateWith(u"t1"_s, u"Referat"_s, {field(u"lyd"_s, SchemaField::FieldType::audio)})},
            c.fields));

        // A lone POST shows that the PATCH is skipped entirely and not sent with an empty set of
        // fields.
        EXPECT_EQ(requestsAfter(before), QStringList{u"POST /api/sessions/%1/notes"_s.arg(session)});
    }
    // Each call tells the names and then tracks the session, so three rows give six lines.
    EXPECT_EQ(tracking.calls.size(), 2 * int(cases.size()));
}

TEST_F(NotesStoreTest, DoesNothingForNoTemplates)
{
    const QString session = peer.plant({}).session;
    const qsizetype before = peer.requests().size();

    // A field value is given on purpose: with no templates, not even the fields may be sent.
    test::runTask(store.applyTemplates(session, u"Møte"_s, {}, {{u"agenda"_s, FieldValue::string(u"x"_s)}}));

    EXPECT_EQ(requestsAfter(before), QStringList{});
    EXPECT_TRUE(logged.isEmpty());
    EXPECT_TRUE(tracking.calls.isEmpty());
}

TEST_F(NotesStoreTest, LeavesTheEarlierNotesWhenALaterAttachmentFails)
{
    const QString session = peer.plant({}).session;
    // One matching request passes, the next is answered 500, and later ones would pass again. So
    // the note for t1 is made, t2 fails, and t3 would succeed if the store went on.
    peer.fail(u"POST"_s, u"/notes$"_s, 500, 1, 1);

    EXPECT_THROW(test::runTask(store.applyTemplates(
                     session, u"Møte"_s,
                     {templateWith(u"t1"_s, u"A"_s), templateWith(u"t2"_s, u"B"_s), templateWith(u"t3"_s, u"C"_s)}, {})),
                 DravikClient::APIError);

    const QJsonArray notes = peer.state().value(u"notes"_s).toArray();
    // A single note proves two things: the store stopped at the failure without trying t3, and it
    // did not remove the note already made for t1.
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes.first().toObject().value(u"user_template_id"_s).toString(), u"t1"_s);
    // Tracking and logging wait until every template is attached, so a partial success tells
    // neither.
    EXPECT_TRUE(tracking.calls.isEmpty());
    EXPECT_TRUE(logged.isEmpty());
}

TEST_F(NotesStoreTest, AddsOneNoteFromATemplateAndKeepsTheTrackedTitle)
{
    const QString session = peer.plant({}).session;

    // The returned id is used to look the note up on the peer, which shows it is the server's id
    // for the new note.
    const QString noteID = test::runTask(store.addNoteFromTemplate(session, templateWith(u"t9"_s, u"Sammendrag"_s), {}));

    EXPECT_EQ(peer.find(u"notes"_s, noteID).value(u"user_template_id"_s).toString(), u"t9"_s);
    // No title is passed on, shown as "-", so that this call does not replace a title given
    // earlier. The expected count covers just the one added note.
    EXPECT_EQ(tracking.calls, (QStringList{u"names t9=Sammendrag"_s,
                                           u"track %1 title=- date=2026-01-01T00:00:00Z expected=1 folder=-"_s.arg(session)}));
    EXPECT_EQ(logged, QStringList{u"added note from template=t9 to session="_s + session});
}

TEST_F(NotesStoreTest, FinalizesThePrimaryRecordingOrSaysWhyNot)
{
    const QString input =
        peer.plant(QJsonObject{{u"inputs"_s, QJsonArray{QJsonObject{{u"status"_s, u"paused"_s}}}}}).inputs.first();
    // Builds a list row with or without a primary input. The optional starts empty, so it must be
    // filled with emplace before its id can be set.
    const auto row = [](std::optional<QString> inputID) {
        SessionListItem item;
        item.id = u"s"_s;
        if (inputID) {
            item.primaryInput.emplace();
            item.primaryInput->id = *inputID;
        }
        return item;
    };
    const qsizetype before = peer.requests().size();
    // Without a primary input there is no id to finalize, so the store answers with its own
    // message and sends nothing.
    EXPECT_EQ(test::runTask(store.finalizePrimaryRecording(row(std::nullopt))),
              FinalizeRecordingOutcome::failed(u"Fant ikke opptaket som skal avsluttes."_s));
    EXPECT_EQ(requestsAfter(before), QStringList{});

    // The expected text is taken from the same failure on the bare client, so the test does not
    // depend on the wording. If that call did not throw, the text would stay empty and the
    // assertion below would stop the test.
    QString missing;
    try {
        test::runTask(peer.client->finalizeInput(u"gone"_s));
    } catch (const std::exception& error) {
        missing = ErrorPresentation::message(error);
    }
    ASSERT_FALSE(missing.isEmpty());
    // The error comes back as an outcome with its message and is not thrown, unlike the failures
    // of the store's other changes. Nothing is logged for it.
    EXPECT_EQ(test::runTask(store.finalizePrimaryRecording(row(u"gone"_s))), FinalizeRecordingOutcome::failed(missing));
    EXPECT_TRUE(logged.isEmpty());

    // The store still works after the two failed attempts, and the log gains its one line only
    // now.
    EXPECT_EQ(test::runTask(store.finalizePrimaryRecording(row(input))), FinalizeRecordingOutcome::finalized());
    EXPECT_EQ(logged, QStringList{u"finalized input="_s + input});
}

// The view's part: start each save the queue asks for and report how it ended.
QCoro::Task<void> saveTitles(NotesStore& store, SessionTitleSaveQueue& queue, SessionTitleSaveQueue::Submission first)
{
    // Starts with the submission the caller got from the queue and goes on for as long as the
    // queue hands back another one, so saves run one after the other.
    std::optional<SessionTitleSaveQueue::Submission> next = first;
    while (next) {
        bool saved = true;
        try {
            co_await store.setSessionTitle(next->sessionID, next->title);
        } catch (const DravikClient::APIError&) {
            // Only API errors count as a failed save; any other exception ends the task and
            // reaches whoever awaits it.
            saved = false;
        }
        // The queue must hear of each outcome exactly once, with the submission that was sent. Its
        // answer holds the title that waited meanwhile, if there is one.
        next = (saved ? queue.succeeded(*next) : queue.failed(*next)).submission;
    }
}

TEST_F(NotesStoreTest, SavesTheNewestTitleTypedWhileASaveRuns)
{
    const QString session = peer.plant(QJsonObject{{u"title"_s, u"A"_s}}).session;
    const QString path = u"/api/sessions/"_s + session;
    SessionTitleSaveQueue queue(session, u"A"_s);
    // Keeps the first save waiting at the peer, so the later titles are certain to arrive while it
    // runs.
    peer.hold(path);

    const auto first = queue.request(u"B"_s);
    ASSERT_TRUE(first);
    auto saving = saveTitles(store, queue, *first);
    // Wait until the peer really holds the request; a release sent too early would find nothing to
    // let go.
    ASSERT_TRUE(test::waitUntil([&] { return peer.held() == 1; }));
    // An empty answer means that a save is running and no second one may start. The queue keeps
    // the newest title only, so D takes the place of C.
    EXPECT_FALSE(queue.request(u"C"_s));
    EXPECT_FALSE(queue.request(u"D"_s));
    // Must come before the task is awaited, since the held save cannot finish until it is
    // released.
    peer.release();
    test::runTask(std::move(saving));

    EXPECT_EQ(peer.find(u"sessions"_s, session).value(u"title"_s).toString(), u"D"_s);
    // Two requests, for B and for D. The title C was replaced before its turn and is never sent.
    EXPECT_EQ(peer.requests().count(u"PATCH "_s + path), 2);
    EXPECT_EQ(queue.persistedTitle, u"D"_s);
    EXPECT_FALSE(queue.hasInFlightSave());
}

TEST_F(NotesStoreTest, KeepsTheServersTitleWhenASaveFails)
{
    const QString session = peer.plant(QJsonObject{{u"title"_s, u"A"_s}}).session;
    SessionTitleSaveQueue queue(session, u"A"_s);
    // The failure applies to one request only, so the second attempt further down goes through.
    peer.fail(u"PATCH"_s, u"^/api/sessions/"_s, 500);

    // Awaiting the whole loop also shows that the queue offers no new submission after this
    // failure; the title is not retried by itself.
    test::runTask(saveTitles(store, queue, *queue.request(u"B"_s)));

    EXPECT_EQ(peer.find(u"sessions"_s, session).value(u"title"_s).toString(), u"A"_s);
    // The queue still takes A as the saved title. That is why asking for B again counts as a
    // change and gives a new submission.
    EXPECT_EQ(queue.persistedTitle, u"A"_s);
    // Committed again, the failed title is sent again.
    const auto again = queue.request(u"B"_s);
    ASSERT_TRUE(again);
    test::runTask(saveTitles(store, queue, *again));
    EXPECT_EQ(peer.find(u"sessions"_s, session).value(u"title"_s).toString(), u"B"_s);
}

} // namespace
} // namespace orvane
