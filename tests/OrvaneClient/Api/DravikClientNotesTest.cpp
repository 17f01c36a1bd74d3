/*
 * Runs the note calls of DravikClient against a scripted HTTP peer and checks both ends of each
 * call: the method, path, query and body that left the client, and the value or error that came
 * back. A test queues its answers with script or scriptRaw, lets run or failure finish the call,
 * and then reads the recorded requests. An answer has to be queued before the request that needs
 * it. Resetting the peer drops both the queued answers and the record, so a test that resets has
 * to script again.
 */
#include "OrvaneClient/Api/DravikClient.h"
#include "OrvaneClient/Api/ErrorPresentation.h"
#include "OrvaneClient/Api/NoteFetching.h"

#include "BackendFixture.h"

#include <array>

using namespace Qt::StringLiterals;

using namespace orvane;
using namespace orvane::test;
using Kind = DravikClient::APIError::Kind;

namespace {
class DravikClientNotes : public BackendFixture {};
} // namespace

TEST_F(DravikClientNotes, GenerationCountsAConflictAsSuccess)
{
    struct Case {
        int status;
        bool succeeds;
    };
    // 409 stands among the successes, so a conflict reported for a generation reaches the caller
    // as a normal return. 404 and 500 become http errors that keep their status.
    const std::array cases{Case{200, true}, Case{202, true}, Case{409, true}, Case{404, false}, Case{500, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // Without the reset the answer of the previous case would still be queued for the same
        // path, and onlyRequest would find more than one request.
        s_peer->controlPost(QStringLiteral("/__reset"), QJsonDocument(QJsonObject{}));
        script(QStringLiteral("POST"), QStringLiteral("/api/notes/n1/generate"), c.status, QJsonObject{{u"x"_s, 1}});
        if (c.succeeds) {
            run(client->generateNote(QStringLiteral("n1")));
        } else {
            const auto error = failure(client->generateNote(QStringLiteral("n1")));
            ASSERT_TRUE(error);
            EXPECT_EQ(error->kind(), Kind::http);
            EXPECT_EQ(error->status(), c.status);
        }
        expectRequest(onlyRequest(), {QStringLiteral("POST"), QStringLiteral("/api/notes/n1/generate"), {}, QJsonObject{}});
        // The call has nothing to tell the back-end, yet it sends the two characters {} rather
        // than an empty body.
        EXPECT_EQ(onlyRequest().value(u"body"_s).toString(), QStringLiteral("{}"));
    }
    // Comes last because the client stays offline from here on. No answer is involved: the error
    // arises on the client side and is shown as a network failure.
    offline.setOffline(true);
    const auto offlineError = failure(client->generateNote(QStringLiteral("n1")));
    ASSERT_TRUE(offlineError);
    EXPECT_EQ(ErrorPresentation::message(*offlineError), QStringLiteral("Nettverksfeil. Sjekk tilkoblingen og prøv igjen."));
}

TEST_F(DravikClientNotes, ChangesStatusTitleAndDeletesWithTheirOwnPaths)
{
    // This one answer serves both status changes below, since a script without a "times" option
    // keeps answering.
    script(QStringLiteral("PATCH"), QStringLiteral("/api/notes/n1"), 200, QJsonObject{});
    script(QStringLiteral("PATCH"), QStringLiteral("/api/sessions/s1/notes/n%3F1"), 204);
    script(QStringLiteral("DELETE"), QStringLiteral("/api/notes/n1"), 204);

    run(client->updateNoteStatus(QStringLiteral("n1"), NoteStatus(NoteStatus::finalized)));
    // A raw value is lowered on the way in, so "Archived" goes out as "archived" in the second
    // request.
    run(client->updateNoteStatus(QStringLiteral("n1"), NoteStatus::fromRawValue(QStringLiteral("Archived"))));
    // The question mark in the id has to be sent as %3F. Left as it is, it would end the path at
    // "n" and turn the "1" into a query.
    run(client->renameNote(QStringLiteral("s1"), QStringLiteral("n?1"), QStringLiteral("Referat")));
    run(client->deleteNote(QStringLiteral("n1")));

    const QJsonArray all = requests();
    ASSERT_EQ(all.size(), 4);
    expectRequest(all[0].toObject(),
                  {QStringLiteral("PATCH"), QStringLiteral("/api/notes/n1"), {}, QJsonObject{{u"status"_s, u"finalized"_s}}});
    expectRequest(all[1].toObject(),
                  {QStringLiteral("PATCH"), QStringLiteral("/api/notes/n1"), {}, QJsonObject{{u"status"_s, u"archived"_s}}});
    expectRequest(all[2].toObject(), {QStringLiteral("PATCH"),
                                      QStringLiteral("/api/sessions/s1/notes/n%3F1"),
                                      {},
                                      QJsonObject{{u"custom_title"_s, u"Referat"_s}}});
    expectRequest(all[3].toObject(), {QStringLiteral("DELETE"), QStringLiteral("/api/notes/n1")});
}

TEST_F(DravikClientNotes, ExportsPdfsFromTheirOwnPathsWithoutLookingAtThem)
{
    // The length is given because the data holds a NUL byte: 12 visible characters, then 0x00 and
    // 0xff, make 14. Without it the array would end at 12 bytes, and the test could not show that
    // binary data comes through whole.
    const QByteArray own("%PDF-1.7 own\x00\xff", 14);
    const QByteArray notPdf("<html>surprise</html>");
    scriptRaw(QStringLiteral("GET"), QStringLiteral("/api/notes/n1/export-pdf"), 200, own);
    scriptRaw(QStringLiteral("GET"), QStringLiteral("/api/notes/shared/n1/export-pdf"), 200, notPdf);

    // Both calls return the bytes as they came, so the HTML page below passes just like the PDF; a
    // caller that needs a real PDF has to check for itself.
    EXPECT_EQ(run(client->exportNotePDF(QStringLiteral("n1"))), own);
    EXPECT_EQ(run(client->exportSharedNotePDF(QStringLiteral("n1"))), notPdf);

    const QJsonArray all = requests();
    ASSERT_EQ(all.size(), 2);
    expectRequest(all[0].toObject(), {QStringLiteral("GET"), QStringLiteral("/api/notes/n1/export-pdf")});
    expectRequest(all[1].toObject(), {QStringLiteral("GET"), QStringLiteral("/api/notes/shared/n1/export-pdf")});
    for (const QJsonValue& request : all)
        EXPECT_EQ(header(request.toObject(), "accept"), QStringLiteral("application/pdf"));

    s_peer->controlPost(QStringLiteral("/__reset"), QJsonDocument(QJsonObject{}));
    script(QStringLiteral("GET"), QStringLiteral("/api/notes/n2/export-pdf"), 403, QJsonObject{{u"error"_s, u"no"_s}});
    const auto error = failure(client->exportNotePDF(QStringLiteral("n2")));
    ASSERT_TRUE(error);
    // The error keeps the answer's body as text, while the message for a 403 is a fixed sentence
    // that does not use the body's "error" value.
    EXPECT_EQ(error->body(), QStringLiteral("{\"error\":\"no\"}"));
    EXPECT_EQ(ErrorPresentation::message(*error),
              QStringLiteral("Ingen tilgang. Sjekk at du er på et nettverk som har tilgang til dette miljøet."));
}

TEST_F(DravikClientNotes, ReadsTranscriptSegmentsInTheAnswersOrder)
{
    // The later segment (5000 ms) is put before the earlier one (0 ms), so sorting by start time
    // would swap the ids checked below. The first also has no speaker, which must not stop the
    // list from being read.
    script(
        QStringLiteral("GET"), QStringLiteral("/api/notes/inputs/i1/transcripts"), 200,
        QJsonArray{QJsonObject{{u"id"_s, u"b"_s}, {u"text"_s, u"Senere"_s}, {u"start_time_ms"_s, 5000}, {u"end_time_ms"_s, 6000}},
                   QJsonObject{{u"id"_s, u"a"_s},
                               {u"text"_s, u"Først"_s},
                               {u"start_time_ms"_s, 0},
                               {u"end_time_ms"_s, 900},
                               {u"speaker"_s, u"Kari"_s}}});
    const QList<TranscriptSegment> segments = run(client->listTranscriptSegments(QStringLiteral("i1")));
    ASSERT_EQ(segments.size(), 2);
    EXPECT_EQ(segments[0].id, QStringLiteral("b"));
    EXPECT_EQ(segments[1].speaker, QStringLiteral("Kari"));
    expectRequest(onlyRequest(), {QStringLiteral("GET"), QStringLiteral("/api/notes/inputs/i1/transcripts")});
}

TEST_F(DravikClientNotes, AsksForAnAttachmentAddressOnlyWhenToldTo)
{
    script(QStringLiteral("GET"), QStringLiteral("/api/notes/inputs/i1/download-url"), 200,
           QJsonObject{{u"url"_s, u"https://files.example/a.m4a?sig=1"_s}, {u"expires_in"_s, 900}});
    const AudioDownloadURL play = run(client->fetchAudioDownloadURL(QStringLiteral("i1"), false));
    const AudioDownloadURL save = run(client->fetchAudioDownloadURL(QStringLiteral("i1"), true));
    EXPECT_EQ(play.url, QUrl(QStringLiteral("https://files.example/a.m4a?sig=1")));
    EXPECT_EQ(save.expiresIn, 900);

    const QJsonArray all = requests();
    ASSERT_EQ(all.size(), 2);
    expectRequest(all[0].toObject(), {QStringLiteral("GET"), QStringLiteral("/api/notes/inputs/i1/download-url")});
    // With the flag false no disposition parameter is sent, not even one with another value.
    EXPECT_EQ(all[0].toObject().value(u"rawQuery"_s).toString(), QString());
    expectRequest(all[1].toObject(), {QStringLiteral("GET"),
                                      QStringLiteral("/api/notes/inputs/i1/download-url"),
                                      {{QStringLiteral("disposition"), QStringLiteral("attachment")}}});
}

TEST_F(DravikClientNotes, TheNoteFetchingInterfaceReachesTheSameEndpoints)
{
    script(QStringLiteral("GET"), QStringLiteral("/api/notes/n1"), 200,
           QJsonObject{{u"id"_s, u"n1"_s},
                       {u"custom_title"_s, u"Referat"_s},
                       {u"draft_content"_s, u"# Hei"_s},
                       {u"status"_s, u"finalized"_s}});
    script(QStringLiteral("GET"), QStringLiteral("/api/sessions/s1"), 200, QJsonObject{{u"notes"_s, QJsonArray{}}});
    script(QStringLiteral("GET"), QStringLiteral("/api/notes/missing"), 404, QJsonObject{{u"detail"_s, u"Not found"_s}});

    // Calls through the base reference must end in the same requests as calls on the client
    // itself, so code that only knows NoteFetching gets equal notes and equal errors.
    NoteFetching& fetching = *client;
    const NoteContent note = run(fetching.fetchNote(QStringLiteral("n1")));
    EXPECT_EQ(note.title, QStringLiteral("Referat"));
    EXPECT_EQ(note.markdown, QStringLiteral("# Hei"));
    EXPECT_EQ(note, run(client->fetchNote(QStringLiteral("n1"))));
    EXPECT_TRUE(run(fetching.fetchSessionDetail(QStringLiteral("s1"))).notes.isEmpty());

    const auto viaInterface = failure(fetching.fetchNote(QStringLiteral("missing")));
    const auto direct = failure(client->fetchNote(QStringLiteral("missing")));
    // Both errors must exist before either is dereferenced; the ASSERT ends the test here if one
    // call succeeded.
    ASSERT_TRUE(viaInterface && direct);
    EXPECT_EQ(viaInterface->description(), direct->description());
    EXPECT_EQ(viaInterface->status(), 404);
}
