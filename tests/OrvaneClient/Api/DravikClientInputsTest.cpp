/*
 * Checks the client's calls for note inputs: creating one, changing its state, reporting an
 * offline span, and reading state and lists. Each test scripts an answer at the peer, makes the
 * typed call, and then compares the recorded request with the expected method, path, query and
 * body. This pins the JSON keys and the encoding of ids in both directions. The peer keeps its
 * scripts and records between calls, so it is reset where a test needs a new answer or a single
 * request.
 */
#include "OrvaneClient/Api/DravikClient.h"

#include "BackendFixture.h"

#include <QTimeZone>

#include <array>

using namespace Qt::StringLiterals;

using namespace orvane;
using namespace orvane::test;
using Kind = DravikClient::APIError::Kind;

namespace {
class DravikClientInputs : public BackendFixture {};
} // namespace

TEST_F(DravikClientInputs, CreateInputFixesLabelAndContentTypeAndLeavesOutAbsentKeys)
{
    script(QStringLiteral("POST"), QStringLiteral("/api/notes/inputs"), 201,
           QJsonObject{
               {u"id"_s, u"i1"_s}, {u"session_id"_s, u"s1"_s}, {u"content_type"_s, u"audio/mp4"_s}, {u"status"_s, u"Created"_s}});

    const InputSummary created =
        run(client->createInput(QStringLiteral("s1"), QStringLiteral("Møte"), InputOrigin::macApp, QStringLiteral("no")));
    EXPECT_EQ(created.id, QStringLiteral("i1"));
    EXPECT_EQ(created.sessionId, QStringLiteral("s1"));
    EXPECT_EQ(created.status, QStringLiteral("Created"));
    // With neither session nor title, the two keys must be missing from the body, not present as
    // null. The same scripted answer serves this second call.
    run(client->createInput(std::nullopt, std::nullopt, InputOrigin::macApp, QStringLiteral("no")));

    const QJsonArray all = requests();
    ASSERT_EQ(all.size(), 2);
    // The label and the content type are not arguments of the call, so the client itself must add
    // them. The empty braces stand for no query.
    expectRequest(all[0].toObject(), {QStringLiteral("POST"),
                                      QStringLiteral("/api/notes/inputs"),
                                      {},
                                      QJsonObject{{u"session_id"_s, u"s1"_s},
                                                  {u"title"_s, u"Møte"_s},
                                                  {u"language"_s, u"no"_s},
                                                  {u"label"_s, u"transcript"_s},
                                                  {u"content_type"_s, u"audio/mp4"_s},
                                                  {u"origin"_s, u"mac_app"_s}}});
    expectRequest(all[1].toObject(), {QStringLiteral("POST"),
                                      QStringLiteral("/api/notes/inputs"),
                                      {},
                                      QJsonObject{{u"language"_s, u"no"_s},
                                                  {u"label"_s, u"transcript"_s},
                                                  {u"content_type"_s, u"audio/mp4"_s},
                                                  {u"origin"_s, u"mac_app"_s}}});
}

TEST_F(DravikClientInputs, StateChangesArePostsWithAJsonTypeAndNoBody)
{
    // The operations share one signature, so a member pointer lets one loop run them all.
    struct Case {
        const char* suffix;
        QCoro::Task<void> (DravikClient::*operation)(QString);
        int status;
    };
    // The statuses differ on purpose: 200, 202 and 204 must all count as success.
    const std::array cases{
        Case{"/ensure-stream-worker", &DravikClient::ensureStreamWorker, 200},
        Case{"/pause", &DravikClient::pauseInput, 204},
        Case{"/resume", &DravikClient::resumeInput, 202},
        Case{"/retry", &DravikClient::retryInput, 200},
        Case{"/finalize", &DravikClient::finalizeInput, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.suffix);
        s_peer->controlPost(QStringLiteral("/__reset"), QJsonDocument(QJsonObject{}));
        // The id "in put" holds a space, so the path also shows that each operation encodes the id
        // as a segment.
        const QString path = QStringLiteral("/api/notes/inputs/in%20put") + QLatin1String(c.suffix);
        // The answer is not JSON, so an operation that tried to decode it would fail here.
        scriptRaw(QStringLiteral("POST"), path, c.status, QByteArray("not json at all"));
        // The inner parentheses are needed because a call binds tighter than ->*. The raw pointer
        // is taken because a smart pointer does not offer that operator.
        run((client.get()->*c.operation)(QStringLiteral("in put")));
        const QJsonObject request = onlyRequest();
        expectRequest(request, {QStringLiteral("POST"), path});
        EXPECT_EQ(header(request, "content-type"), QStringLiteral("application/json"));
        // An absent Content-Length and one of 0 both mean that no body was sent.
        EXPECT_EQ(header(request, "content-length").value_or(QStringLiteral("0")), QStringLiteral("0"));

        // Removes the successful answer for this path before the conflict is scripted, so the
        // second call meets the 409.
        s_peer->controlPost(QStringLiteral("/__reset"), QJsonDocument(QJsonObject{}));
        script(QStringLiteral("POST"), path, 409, QJsonObject{{u"detail"_s, u"Opptaket er allerede avsluttet."_s}});
        // The operations return no value, so the thrown error is the only way for the caller to
        // learn of the refusal.
        const auto error = failure((client.get()->*c.operation)(QStringLiteral("in put")));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->status(), 409);
    }
}

TEST_F(DravikClientInputs, ReportsAnOfflineSpanAsItsJson)
{
    script(QStringLiteral("POST"), QStringLiteral("/api/notes/inputs/i1/offline-span"), 200, QJsonObject{{u"ok"_s, true}});
    OfflineSpanBody span;
    // Both times are in UTC and carry milliseconds. From 09:15:02.123 to 09:16:00.005 is 57.882
    // seconds, which matches the 57882 set below.
    span.offlineStartedAt = QDateTime(QDate(2026, 3, 1), QTime(9, 15, 2, 123), QTimeZone::utc());
    span.offlineEndedAt = QDateTime(QDate(2026, 3, 1), QTime(9, 16, 0, 5), QTimeZone::utc());
    span.offlineDurationMs = 57882;
    span.outcome = QStringLiteral("replayed");
    span.trigger = QStringLiteral("socket_disconnect");
    span.chunksBuffered = 58;
    span.chunksReplayed = 58;
    run(client->reportOfflineSpan(QStringLiteral("i1"), span));

    // The milliseconds are padded to three digits, so 5 becomes ".005", and UTC is written as "Z".
    expectRequest(onlyRequest(), {QStringLiteral("POST"),
                                  QStringLiteral("/api/notes/inputs/i1/offline-span"),
                                  {},
                                  QJsonObject{{u"offline_started_at"_s, u"2026-03-01T09:15:02.123Z"_s},
                                              {u"offline_ended_at"_s, u"2026-03-01T09:16:00.005Z"_s},
                                              {u"offline_duration_ms"_s, 57882},
                                              {u"outcome"_s, u"replayed"_s},
                                              {u"trigger"_s, u"socket_disconnect"_s},
                                              {u"chunks_buffered"_s, 58},
                                              {u"chunks_replayed"_s, 58}}});
}

TEST_F(DravikClientInputs, ReadsTheStateAndTheInputsOfASession)
{
    script(QStringLiteral("GET"), QStringLiteral("/api/notes/inputs/i1/state"), 200,
           QJsonObject{{u"input_id"_s, u"i1"_s}, {u"status"_s, u"paused"_s}, {u"recoverable_in_seconds"_s, 3600}});
    // Raw text, because the peer's own JSON numbers are doubles.
    scriptRaw(QStringLiteral("GET"), QStringLiteral("/api/notes/inputs"), 200,
              QByteArray(R"([{"id":"i2","status":"transcribed","total_duration_ms":9007199254740993},)"
                         R"({"id":"i1","status":"Brand_New"}])"));

    const InputState state = run(client->fetchInputState(QStringLiteral("i1")));
    EXPECT_EQ(state.inputId, QStringLiteral("i1"));
    EXPECT_EQ(state.status, QStringLiteral("paused"));
    EXPECT_EQ(state.recoverableInSeconds, 3600);
    // The space, "&" and "=" in the id must travel as one query value and not split into further
    // items.
    const QList<SessionInput> inputs = run(client->listSessionInputs(QStringLiteral("s 1&x=y")));
    ASSERT_EQ(inputs.size(), 2);
    EXPECT_EQ(inputs[0].id, QStringLiteral("i2"));
    // This is 2^53 + 1, the first whole number a double cannot hold. Read through a double it
    // would become 9007199254740992, so the client has to keep integers as integers.
    EXPECT_EQ(inputs[0].totalDurationMs, 9007199254740993LL);
    // The status arrived as "Brand_New" and is kept in lower case, not refused or dropped.
    EXPECT_EQ(inputs[1].status.rawValue(), QStringLiteral("brand_new"));

    const QJsonArray all = requests();
    ASSERT_EQ(all.size(), 2);
    expectRequest(all[0].toObject(), {QStringLiteral("GET"), QStringLiteral("/api/notes/inputs/i1/state")});
    expectRequest(all[1].toObject(), {QStringLiteral("GET"),
                                      QStringLiteral("/api/notes/inputs"),
                                      {{QStringLiteral("session_id"), QStringLiteral("s 1&x=y")}}});

    s_peer->controlPost(QStringLiteral("/__reset"), QJsonDocument(QJsonObject{}));
    // Limited to one use, so the first call below gets the empty array and the second gets the
    // object.
    script(QStringLiteral("GET"), QStringLiteral("/api/notes/inputs"), 200, QJsonArray{}, QJsonObject{{u"times"_s, 1}});
    script(QStringLiteral("GET"), QStringLiteral("/api/notes/inputs"), 200, QJsonObject{{u"items"_s, QJsonArray{}}});
    EXPECT_TRUE(run(client->listSessionInputs(QStringLiteral("s1"))).isEmpty());
    // A list wrapped in an object is refused. Reading it as an empty list would hide an answer of
    // the wrong shape.
    const auto error = failure(client->listSessionInputs(QStringLiteral("s1")));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Kind::decoding);
}
