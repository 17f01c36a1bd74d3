/*
 * Runs DravikClient against a scripted back-end peer and checks both what goes over the wire and
 * what the caller gets back. A test first scripts an answer for a method and path, then drives a
 * call to its end with run() or failure(), and then reads the recorded requests. The fixture's
 * client, log lines, token settings and manual clock are shared state, so loops over cases reset
 * the peer, and where needed the client or the log, before each case. Failures are checked by
 * kind, status and log lines, which together show how far a request came before it ended.
 */
#include "OrvaneClient/Api/DravikClient.h"

#include "BackendFixture.h"

#include "OrvaneClient/Api/ErrorPresentation.h"
#include "OrvaneClient/Auth/AuthError.h"
#include "OrvaneClient/Auth/AuthGate.h"
#include "OrvanePlatform/CancelledError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <array>

using namespace Qt::StringLiterals;

using namespace orvane;
using namespace orvane::test;
using Kind = DravikClient::APIError::Kind;

namespace {

class DravikClientFrame : public BackendFixture {};

// Anchored at both ends and upper case only, so the braced lower-case text that QUuid::toString()
// gives by default does not match.
const QRegularExpression upperUuid(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));

// Keeps the order, spelling and repeats of the header lines as the peer received them. A lookup by
// name cannot show a doubled header or a wrong order. A request without "rawHeaders" gives an
// empty list.
QStringList rawHeaderNames(const QJsonObject& request)
{
    QStringList names;
    for (const QJsonValue& pair : request.value(QLatin1String("rawHeaders")).toArray())
        names << pair.toArray().at(0).toString();
    return names;
}

} // namespace

TEST_F(DravikClientFrame, SetsTheStandardHeadersAndLeavesOutOnlyAbsentOnes)
{
    // An empty optional means the header must be absent. An optional that holds an empty string
    // means the header must be sent with an empty value.
    struct Case {
        const char* name;
        std::optional<QString> version;
        std::optional<QString> platform;
        std::optional<QString> organisation;
    };
    // The last case holds three engaged optionals with empty text, so all three header names are
    // still expected, unlike in the case before it.
    const std::array cases{
        Case{"all present", QStringLiteral("1.4.0 (build 77)"), QStringLiteral("macos"), QStringLiteral("org-1")},
        Case{"no organisation", QStringLiteral("1.4.0 (build 77)"), QStringLiteral("macos"), std::nullopt},
        Case{"nothing optional", std::nullopt, std::nullopt, std::nullopt},
        Case{"empty texts are sent empty", QString(), QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case left at the peer, since onlyRequest() below expects a
        // single request.
        s_peer->controlPost(QStringLiteral("/__reset"), QJsonDocument(QJsonObject{}));
        // Builds a new client, so the organisation has to be set after this line and not before
        // it.
        makeClient(c.version, c.platform);
        client->setActiveOrganisationID(c.organisation);
        script(QStringLiteral("GET"), QStringLiteral("/api/users/me"), 200, QJsonObject{{u"id"_s, u"u"_s}});
        run(client->get(QStringLiteral("/api/users/me")));

        const QJsonObject request = onlyRequest();
        EXPECT_EQ(header(request, "authorization"), QStringLiteral("Bearer token-abc"));
        EXPECT_EQ(header(request, "accept"), QStringLiteral("application/json"));
        // A missing trace header becomes an empty string here, which the pattern rejects, so
        // absence fails too.
        EXPECT_TRUE(upperUuid.match(header(request, "x-trace-id").value_or(QString())).hasMatch());
        // Both sides are optionals, so an absent header equals only std::nullopt and is never
        // mistaken for an empty one.
        EXPECT_EQ(header(request, "x-client-version"), c.version);
        EXPECT_EQ(header(request, "x-client-platform"), c.platform);
        EXPECT_EQ(header(request, "x-organisation-id"), c.organisation);
        // A GET has no body to describe.
        EXPECT_EQ(header(request, "content-type"), std::nullopt);

        QStringList ours;
        // Skips the headers that the network stack adds by itself, such as Host, and keeps the
        // order of the rest. An unexpected extra header starting with "X-" would be kept and make
        // the comparison fail.
        for (const QString& name : rawHeaderNames(request))
            if (name.startsWith(QLatin1String("X-")) || name == QLatin1String("Authorization") || name == QLatin1String("Accept"))
                ours << name;
        // The comparison of lists is ordered, so this also pins the order of sending. For "no
        // organisation" it gives Authorization, Accept, X-Trace-ID, X-Client-Version,
        // X-Client-Platform.
        QStringList expected{QStringLiteral("Authorization"), QStringLiteral("Accept"), QStringLiteral("X-Trace-ID")};
        if (c.version)
            expected << QStringLiteral("X-Client-Version");
        if (c.platform)
            expected << QStringLiteral("X-Client-Platform");
        if (c.organisation)
            expected << QStringLiteral("X-Organisation-ID");
        EXPECT_EQ(ours, expected);
    }
}

TEST_F(DravikClientFrame, ReadsTheOrganisationAfreshForEveryRequest)
{
    // One script serves all three calls, because an answer scripted without "times" is repeated.
    script(QStringLiteral("GET"), QStringLiteral("/api/organisations"), 200, QJsonArray{});
    run(client->get(QStringLiteral("/api/organisations")));
    client->setActiveOrganisationID(QStringLiteral("org-9"));
    run(client->get(QStringLiteral("/api/organisations")));
    // Clearing the organisation must remove the header again, not send it empty or keep the old
    // value.
    client->setActiveOrganisationID(std::nullopt);
    run(client->get(QStringLiteral("/api/organisations")));

    const QJsonArray all = requests();
    // Stops the test here on a wrong count, since the lines below index into the array.
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ(header(all[0].toObject(), "x-organisation-id"), std::nullopt);
    EXPECT_EQ(header(all[1].toObject(), "x-organisation-id"), QStringLiteral("org-9"));
    EXPECT_EQ(header(all[2].toObject(), "x-organisation-id"), std::nullopt);
}

TEST_F(DravikClientFrame, ContentTypeGoesOnPostAndPatchOnly)
{
    // This one answer serves both the POST with a body and the POST without one, as they share
    // method and path.
    script(QStringLiteral("POST"), QStringLiteral("/api/x"), 200, QJsonObject{});
    script(QStringLiteral("PATCH"), QStringLiteral("/api/x"), 200, QJsonObject{});
    script(QStringLiteral("DELETE"), QStringLiteral("/api/x"), 204);
    run(client->post(QStringLiteral("/api/x"), QJsonObject{{u"a"_s, 1}}));
    run(client->patchIgnoringAnswer(QStringLiteral("/api/x"), QJsonObject{}));
    run(client->postWithoutBody(QStringLiteral("/api/x")));
    run(client->deleteResource(QStringLiteral("/api/x")));

    const QJsonArray all = requests();
    ASSERT_EQ(all.size(), 4);
    // One row for each call above, in the order the calls were made.
    struct Expected {
        const char* method;
        std::optional<QString> contentType;
        QString body;
    };
    // A POST without a body still names a JSON type, while DELETE names none. An empty object is
    // sent as the two characters {} and so differs from no body at all.
    const std::array expected{
        Expected{"POST", QStringLiteral("application/json"), QStringLiteral("{\"a\":1}")},
        Expected{"PATCH", QStringLiteral("application/json"), QStringLiteral("{}")},
        Expected{"POST", QStringLiteral("application/json"), QString()},
        Expected{"DELETE", std::nullopt, QString()},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const QJsonObject request = all[qsizetype(i)].toObject();
        EXPECT_EQ(request.value(u"method"_s).toString(), QLatin1String(expected[i].method));
        EXPECT_EQ(header(request, "content-type"), expected[i].contentType);
        EXPECT_EQ(request.value(u"body"_s).toString(), expected[i].body);
    }
}

TEST_F(DravikClientFrame, GetDataReplacesAcceptInsteadOfAddingOne)
{
    // The length is given because the bytes end in a NUL, which a constructor that looks for the
    // terminator would drop: 9 bytes up to the line feed, then 0xff and 0x00, make 11. As 0xff is
    // not valid UTF-8, a detour through text would change the result.
    scriptRaw(QStringLiteral("GET"), QStringLiteral("/api/notes/n1/export-pdf"), 200, QByteArray("%PDF-1.7\n\xff\x00", 11));
    const QByteArray bytes = run(client->getData(QStringLiteral("/api/notes/n1/export-pdf"), "application/pdf"));
    EXPECT_EQ(bytes, QByteArray("%PDF-1.7\n\xff\x00", 11));

    const QJsonObject request = onlyRequest();
    EXPECT_EQ(header(request, "accept"), QStringLiteral("application/pdf"));
    // Counted on the raw names, since a second Accept line could stay hidden behind the lookup
    // above.
    EXPECT_EQ(rawHeaderNames(request).count(QStringLiteral("Accept")), 1);
}

TEST_F(DravikClientFrame, LogsEachRequestWithItsOwnTraceID)
{
    script(QStringLiteral("GET"), QStringLiteral("/api/folders"), 200, QJsonArray{});
    script(QStringLiteral("DELETE"), QStringLiteral("/api/folders/f1"), 404, QJsonObject{{u"detail"_s, u"Folder not found"_s}});
    // The query item is here to prove that it stays out of the log: the exact lines expected below
    // hold the path alone.
    run(client->get(QStringLiteral("/api/folders"), {{QStringLiteral("secret"), QStringLiteral("not-logged")}}));
    const auto error = failure(client->deleteResource(QStringLiteral("/api/folders/f1")));

    const QJsonArray all = requests();
    ASSERT_EQ(all.size(), 2);
    const QString first = header(all[0].toObject(), "x-trace-id").value_or(QString());
    const QString second = header(all[1].toObject(), "x-trace-id").value_or(QString());
    // Also fails if both headers are missing, as two empty strings are equal.
    EXPECT_NE(first, second);

    const QString errorBody = QStringLiteral("{\"detail\":\"Folder not found\"}");
    // The whole list is compared, so an extra line fails as well. A success logs two lines,
    // sending and status, and an HTTP failure adds a third with the size of the body. The body
    // here is 29 bytes: 11 before the text, 16 of text and 2 after it.
    EXPECT_EQ(lines, (QStringList{
                         QStringLiteral("→ GET /api/folders trace=") + first,
                         QStringLiteral("← GET /api/folders trace=") + first + QStringLiteral(" status=200"),
                         QStringLiteral("→ DELETE /api/folders/f1 trace=") + second,
                         QStringLiteral("← DELETE /api/folders/f1 trace=") + second + QStringLiteral(" status=404"),
                         QStringLiteral("✗ DELETE /api/folders/f1 trace=") + second + QStringLiteral(" status=404 bodyBytes=") +
                             QString::number(errorBody.toUtf8().size()),
                     }));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Kind::http);
    EXPECT_EQ(error->status(), 404);
    EXPECT_EQ(error->body(), errorBody);
    EXPECT_EQ(error->description(), QStringLiteral("HTTP 404: ") + errorBody);
}

TEST_F(DravikClientFrame, SortsStatusesIntoSuccessAndFailure)
{
    struct Case {
        int status;
        bool succeeds;
    };
    // Every status outside 200..299 is a failure, a redirect status without
    // a location included.
    const std::array cases{Case{200, true},  Case{299, true},  Case{300, false}, Case{400, false},
                           Case{401, false}, Case{500, false}, Case{599, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        s_peer->controlPost(QStringLiteral("/__reset"), QJsonDocument(QJsonObject{}));
        // The client is kept across the cases and its log would pile up, so the line counts below
        // hold only after this.
        lines.clear();
        script(QStringLiteral("POST"), QStringLiteral("/api/probe"), c.status, QJsonObject{{u"detail"_s, u"x"_s}});
        if (c.succeeds) {
            run(client->postWithoutBody(QStringLiteral("/api/probe")));
            EXPECT_EQ(lines.size(), 2);
        } else {
            const auto error = failure(client->postWithoutBody(QStringLiteral("/api/probe")));
            ASSERT_TRUE(error);
            EXPECT_EQ(error->kind(), Kind::http);
            EXPECT_EQ(error->status(), c.status);
            EXPECT_EQ(error->body(), QStringLiteral("{\"detail\":\"x\"}"));
            // A failing status gives one line more than a success. It must be asserted before
            // lines[2] is read.
            ASSERT_EQ(lines.size(), 3);
            EXPECT_TRUE(lines[2].startsWith(QStringLiteral("✗ POST /api/probe trace=")));
            // The scripted body {"detail":"x"} is 14 bytes, whatever the status.
            EXPECT_TRUE(lines[2].endsWith(QStringLiteral(" status=%1 bodyBytes=14").arg(c.status)));
        }
        // None of these statuses is 426, so the upgrade hook must stay silent, on 400 and 401 too.
        EXPECT_EQ(upgradeCalls, 0);
    }
}

// Checks the lower edge of the success range: 199 is one below 200 and must end as an HTTP failure
// that carries its status.
TEST_F(DravikClientFrame, TreatsAFinalInformationalStatusAsFailure)
{
    // Written byte by byte: HTTP libraries refuse to end an answer with a 1xx status.
    script(
        QStringLiteral("GET"), QStringLiteral("/api/probe"), 199, std::nullopt,
        QJsonObject{{u"rawResponse"_s, QStringLiteral("HTTP/1.1 199 Odd\r\nContent-Length: 2\r\nConnection: close\r\n\r\nhi")}});
    const auto error = failure(client->get(QStringLiteral("/api/probe")));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Kind::http);
    EXPECT_EQ(error->status(), 199);
}

TEST_F(DravikClientFrame, EmptyAnswerIsSuccessWhenIgnoredAndADecodingFailureWhenRead)
{
    // The three answers share a path and are told apart by method. They cover both kinds of empty
    // success, a 204 and a 200 without a body.
    script(QStringLiteral("GET"), QStringLiteral("/api/empty"), 204);
    script(QStringLiteral("DELETE"), QStringLiteral("/api/empty"), 204);
    script(QStringLiteral("POST"), QStringLiteral("/api/empty"), 200);

    run(client->deleteResource(QStringLiteral("/api/empty")));
    // getData() hands the bytes on without decoding them, so no bytes is a valid result.
    EXPECT_EQ(run(client->getData(QStringLiteral("/api/empty"), "application/json")), QByteArray());
    // The same 204 answer fails here, because get() has to produce a JSON value and an empty text
    // is not JSON. The kind is decoding and not http, since the status itself was a success.
    const auto error = failure(client->get(QStringLiteral("/api/empty")));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Kind::decoding);
    EXPECT_TRUE(error->description().startsWith(QStringLiteral("Response decoding failed: ")));
    run(client->postIgnoringAnswer(QStringLiteral("/api/empty"), QJsonObject{}));
}

TEST_F(DravikClientFrame, AnswersThatAreNotUtf8OrNotJsonFailCleanly)
{
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // In the first case 0xc3 opens a two-byte sequence but 0x28 is a plain "(", and in the second
    // 0x80 continues a sequence that never began. The bare number is refused although it is a JSON
    // value, as only an object or an array gets through. The 200000 open brackets must end in an
    // error and not exhaust the stack.
    const std::array cases{
        Case{"invalid UTF-8 in a string", QByteArray("{\"id\":\"\xc3\x28\"}")},
        Case{"lone continuation byte", QByteArray("[\"\x80\"]")},
        Case{"an HTML page", QByteArray("<html><body>Bad gateway</body></html>")},
        Case{"truncated JSON", QByteArray("{\"items\":[1,2")},
        Case{"a bare number", QByteArray("42")},
        Case{"deep nesting", QByteArray(200000, '[')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_peer->controlPost(QStringLiteral("/__reset"), QJsonDocument(QJsonObject{}));
        scriptRaw(QStringLiteral("GET"), QStringLiteral("/api/odd"), 200, c.bytes);
        const auto error = failure(client->get(QStringLiteral("/api/odd")));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), Kind::decoding);
        // Only checks that there is some text, because the wording comes from the decoder and may
        // vary with the case.
        EXPECT_FALSE(error->underlyingDescription().isEmpty());
    }
}

TEST_F(DravikClientFrame, ANonUtf8ErrorBodyGivesAnEmptyTextButTheTrueByteCount)
{
    // Three bytes and the seven of " broken" make 10. The length is explicit because of the NUL in
    // the middle.
    const QByteArray bytes("\xff\xfe\x00 broken", 10);
    scriptRaw(QStringLiteral("GET"), QStringLiteral("/api/broken"), 502, bytes);
    const auto error = failure(client->get(QStringLiteral("/api/broken")));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->status(), 502);
    // The bytes do not decode as UTF-8, so the error carries no text. The log line below still
    // reports 10, which shows that the size is taken from the raw bytes and not from this string.
    EXPECT_EQ(error->body(), QString());
    EXPECT_EQ(error->description(), QStringLiteral("HTTP 502: "));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral(" status=502 bodyBytes=10")));
}

TEST_F(DravikClientFrame, UpgradeRequiredCallsTheHookOnceBeforeFailing)
{
    script(QStringLiteral("GET"), QStringLiteral("/api/users/me"), 426, QJsonObject{{u"detail"_s, u"Oppdater appen"_s}});
    // Without a body, to show that the hook depends on the status alone.
    script(QStringLiteral("GET"), QStringLiteral("/api/template-export"), 426);

    const auto error = failure(client->get(QStringLiteral("/api/users/me")));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->status(), 426);
    EXPECT_EQ(upgradeCalls, 1);
    // The raw path through getData() must call the hook as well, once more for this request, which
    // brings the count to 2.
    const auto rawError = failure(client->getData(QStringLiteral("/api/template-export"), "application/json"));
    ASSERT_TRUE(rawError);
    EXPECT_EQ(rawError->status(), 426);
    EXPECT_EQ(upgradeCalls, 2);
    // Each of the two failed requests logs three lines.
    EXPECT_EQ(lines.size(), 6);
}

TEST_F(DravikClientFrame, OfflineRefusesBeforeAskingForATokenOrLogging)
{
    offline.setOffline(true);
    // Signed out as well as offline, to pin the order of the checks. If the client asked for a
    // token first, the error would be notAuthenticated and not transport.
    signedIn = false;
    const auto error = failure(client->get(QStringLiteral("/api/users/me")));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Kind::transport);
    EXPECT_EQ(error->networkFailure(), DravikClient::APIError::NetworkFailure::notConnectedToInternet);
    EXPECT_TRUE(error->description().startsWith(QStringLiteral("Network error: ")));
    EXPECT_EQ(tokenRequests, 0);
    EXPECT_TRUE(lines.isEmpty());
    EXPECT_TRUE(requests().isEmpty());

    // Repeated with a POST, so that a request with a body is held back in the same way.
    const auto postError = failure(client->post(QStringLiteral("/api/folders"), QJsonObject{{u"name"_s, u"x"_s}}));
    ASSERT_TRUE(postError);
    EXPECT_EQ(postError->kind(), Kind::transport);
    EXPECT_EQ(tokenRequests, 0);
}

TEST_F(DravikClientFrame, AFailingTokenProviderMeansNotAuthenticatedAndNothingSent)
{
    signedIn = false;
    const auto error = failure(client->postWithoutBody(QStringLiteral("/api/notes/inputs/i1/pause")));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Kind::notAuthenticated);
    EXPECT_EQ(error->description(), QStringLiteral("Not signed in"));
    // Asked exactly once: a failing provider is not tried again.
    EXPECT_EQ(tokenRequests, 1);
    // The first log line is written only after a token is at hand, so a request that ends here
    // leaves no trace in the log.
    EXPECT_TRUE(lines.isEmpty());
    EXPECT_TRUE(requests().isEmpty());
}

TEST_F(DravikClientFrame, ATokenProviderThatFailsForAnyReasonIsNotAuthenticated)
{
    // Holds each exception as a pointer, so one table can carry both AuthError and an unrelated
    // standard exception with their types intact.
    struct Case {
        const char* name;
        std::exception_ptr error;
    };
    // The last case is not an AuthError at all. It must come out the same, so the client cannot
    // rely on catching that type alone.
    const std::array cases{
        Case{"provider out of reach", std::make_exception_ptr(AuthError::refreshFailed(QStringLiteral("Connection refused")))},
        Case{"refresh refused", std::make_exception_ptr(AuthError::refreshFailed(QStringLiteral("grant request is invalid")))},
        Case{"no refresh token", std::make_exception_ptr(AuthError(AuthError::Case::missingRefreshToken))},
        Case{"keychain failure", std::make_exception_ptr(std::runtime_error("keychain locked"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tokenError = c.error;
        const auto error = failure(client->get(QStringLiteral("/api/users/me")));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), Kind::notAuthenticated);
        EXPECT_TRUE(isAuthenticationFailure(*error));
        // The user sees the same sentence in each case, and the provider's own reason does not
        // show in it.
        EXPECT_EQ(ErrorPresentation::message(*error), QStringLiteral("Du er ikke logget inn."));
    }
    // Nothing resets the peer inside the loop, so this covers every case at once.
    EXPECT_TRUE(requests().isEmpty());
}

TEST_F(DravikClientFrame, SwitchingTheOrganisationAbandonsTheRequestsStillUnderWay)
{
    // The answer would come long after the test gives up: only abandoning
    // the request ends it in time.
    script(QStringLiteral("GET"), QStringLiteral("/api/folders"), 200,
           QJsonArray{QJsonObject{{u"id"_s, u"f-a"_s}, {u"name"_s, u"A"_s}}},
           QJsonObject{{u"delayMs"_s, 600000}, {u"times"_s, 1}});
    // Set before the epoch is read, because a change of organisation moves the epoch.
    client->setActiveOrganisationID(QStringLiteral("org-a"));
    const std::uint64_t epoch = client->organisationEpoch();
    // A QCoro task starts running at once, not when it is awaited, so the request is already on
    // its way while the organisation changes below.
    QCoro::Task<QList<Folder>> pending = client->listFolders();
    // The switch must come only after the peer has the request. Otherwise the test would not cover
    // a request that is waiting for its answer.
    ASSERT_TRUE(waitUntil([] { return requests().size() == 1; }));

    // Setting the same organisation again is no change: the epoch stays, and the pending request
    // must not be abandoned by it.
    client->setActiveOrganisationID(QStringLiteral("org-a"));
    EXPECT_EQ(client->organisationEpoch(), epoch);
    client->setActiveOrganisationID(QStringLiteral("org-b"));
    EXPECT_NE(client->organisationEpoch(), epoch);
    // The 20 seconds lie far below the scripted delay of 600, so the task can end in time only by
    // being abandoned.
    EXPECT_THROW(runTask(std::move(pending), std::chrono::seconds(20)), CancelledError);
    EXPECT_EQ(header(requests().first().toObject(), "x-organisation-id"), QStringLiteral("org-a"));
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral(" abandoned: the active organisation changed")));

    // The first answer was limited to one use, so this one serves the next call. Getting f-b shows
    // that the client still works after the switch and gives no folder of the old organisation.
    script(QStringLiteral("GET"), QStringLiteral("/api/folders"), 200,
           QJsonArray{QJsonObject{{u"id"_s, u"f-b"_s}, {u"name"_s, u"B"_s}}});
    const QList<Folder> folders = run(client->listFolders());
    ASSERT_EQ(folders.size(), 1);
    EXPECT_EQ(folders.first().id, QStringLiteral("f-b"));
}

TEST_F(DravikClientFrame, ARequestThatOutlivesTheClientEndsCancelledWithoutTouchingIt)
{
    struct Case {
        const char* name;
        // Where the request waits when the client goes: at the token
        // provider, or for the back-end's answer.
        bool atTheTokenProvider;
    };
    const std::array cases{Case{"waiting for the token", true}, Case{"waiting for the answer", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_peer->controlPost(QStringLiteral("/__reset"), QJsonDocument(QJsonObject{}));
        // The previous case destroyed the client, so each case needs a new one.
        makeClient();
        lines.clear();
        // Clears the delay of the case before, or the second case would also wait at the token
        // provider.
        tokenDelay.reset();
        // The answer comes soon after the client is gone, so that an
        // unguarded request would go on to read it.
        script(QStringLiteral("GET"), QStringLiteral("/api/users/me"), 200, QJsonObject{{u"id"_s, u"u-1"_s}},
               QJsonObject{{u"delayMs"_s, 1000}, {u"times"_s, 1}});
        if (c.atTheTokenProvider)
            tokenDelay = std::chrono::seconds(1);

        QCoro::Task<QJsonValue> pending = client->get(QStringLiteral("/api/users/me"));
        // The token delay runs on the manual clock, so one pending alarm shows that the request
        // has reached the provider and waits there. The other case waits until the peer has
        // recorded the request.
        if (c.atTheTokenProvider)
            ASSERT_EQ(clock.pendingAlarms(), 1u);
        else
            ASSERT_TRUE(waitUntil([] { return requests().size() == 1; }));
        // Taken just before the client goes, so the comparison below shows whether anything was
        // logged after that.
        const QStringList before = lines;
        // Destroys the client while its coroutine is suspended. The task is owned by the test and
        // lives on.
        client.reset();
        // Lets the token arrive after the client is gone. The request must then stop without
        // sending anything.
        if (c.atTheTokenProvider)
            clock.advance(std::chrono::seconds(1));

        EXPECT_THROW(runTask(std::move(pending), std::chrono::seconds(20)), CancelledError);
        EXPECT_EQ(lines, before) << lines.join(u'\n').toStdString();
        // In the token case nothing may reach the peer. In the other case the request had been
        // sent before the client went.
        EXPECT_EQ(requests().size(), c.atTheTokenProvider ? 0 : 1);
    }
    tokenDelay.reset();
}

TEST_F(DravikClientFrame, ALostConnectionIsATransportFailureWithANetworkLine)
{
    script(QStringLiteral("GET"), QStringLiteral("/api/users/me"), 200, std::nullopt, QJsonObject{{u"drop"_s, true}});
    const auto error = failure(client->get(QStringLiteral("/api/users/me")));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Kind::transport);
    // Without a status there is no third line: the network line takes the place of the status line
    // and ends the record of the request.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("← GET /api/users/me trace=")));
    EXPECT_TRUE(lines[1].contains(QStringLiteral(" network: ")));
    EXPECT_FALSE(lines[1].contains(QStringLiteral("status=")));
}

TEST_F(DravikClientFrame, TimesOutAfterSixtySecondsWithoutData)
{
    // The peer would hold its answer for ten minutes of real time, while the timeout is reached at
    // once by moving the manual clock.
    script(QStringLiteral("GET"), QStringLiteral("/api/slow"), 200, QJsonObject{}, QJsonObject{{u"delayMs"_s, 600000}});
    bool done = false;
    std::optional<DravikClient::APIError> error;
    // Kept in a named variable because the coroutine reads its captures through the lambda object,
    // which must therefore live until the coroutine has ended.
    auto watcher = [&]() -> QCoro::Task<void> {
        try {
            co_await client->get(QStringLiteral("/api/slow"));
        } catch (const DravikClient::APIError& e) {
            error = e;
        }
        done = true;
    };
    auto task = watcher();
    // Time is moved only once the request is at the peer, so that the timeout hits a request that
    // was sent and not one still being prepared.
    ASSERT_TRUE(waitUntil([&] { return requests().size() == 1; }));
    ASSERT_EQ(clock.pendingAlarms(), 1u);
    EXPECT_EQ(clock.nextDeadline() - clock.now(), std::chrono::seconds(60));

    // Stops at 59.999 seconds, one millisecond short of the limit, and then lets the event loop
    // run, so a timer that fires early would show up as done.
    clock.advance(DravikClient::requestTimeout - std::chrono::milliseconds(1));
    QCoreApplication::processEvents();
    EXPECT_FALSE(done);

    // Takes the last millisecond, and the request must now end.
    clock.advanceTo(clock.nextDeadline());
    ASSERT_TRUE(waitUntil([&] { return done; }));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Kind::transport);
    EXPECT_EQ(error->networkFailure(), DravikClient::APIError::NetworkFailure::timedOut);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" network: The request timed out.")));
    // A timeout that has fired leaves no alarm behind on the clock.
    EXPECT_EQ(clock.pendingAlarms(), 0u);
}

TEST_F(DravikClientFrame, ABackEndThatTakesTheRequestAndNeverAnswersFailsWithTheNetworkMessage)
{
    // A peer of its own, since it is frozen below and the shared one must keep answering. The
    // client is then pointed at the address this peer reports.
    NodePeer server(QStringLiteral("server.mjs"));
    server.start();
    makeClient(std::nullopt, std::nullopt, QUrl(server.controlGet(QStringLiteral("/__app")).object().value(u"url"_s).toString()));
    server.controlPost(QStringLiteral("/__freeze"), QJsonDocument(QJsonObject{{u"on"_s, true}}));
    bool done = false;
    std::optional<DravikClient::APIError> error;
    auto watcher = [&]() -> QCoro::Task<void> {
        try {
            co_await client->get(QStringLiteral("/api/users/me"));
        } catch (const DravikClient::APIError& e) {
            error = e;
        }
        done = true;
    };
    auto task = watcher();
    // Waits for the timeout to be armed and not for a recorded request, because requests() reads
    // from the shared peer, which this client does not talk to.
    ASSERT_TRUE(waitUntil([&] { return clock.pendingAlarms() == 1; }));
    clock.advanceTo(clock.nextDeadline());
    ASSERT_TRUE(waitUntil([&] { return done; }));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->networkFailure(), DravikClient::APIError::NetworkFailure::timedOut);
    EXPECT_EQ(ErrorPresentation::message(*error), QStringLiteral("Nettverksfeil. Sjekk tilkoblingen og prøv igjen."));

    // Once the back-end answers again, so do the calls.
    server.controlPost(QStringLiteral("/__freeze"), QJsonDocument(QJsonObject{{u"on"_s, false}}));
    // The same client is used again, so a timeout must not leave it in a state that blocks later
    // calls.
    EXPECT_NO_THROW(run(client->get(QStringLiteral("/api/users/me"))));
}

TEST_F(DravikClientFrame, AnAnswerThatIsNotHttpFailsWithStatusMinusOne)
{
    // A file URL as base makes Qt answer from disk, where a reply has no HTTP status. The file has
    // to exist at api/users, the path requested below, so that reading it succeeds and only the
    // missing status makes the call fail.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QDir(dir.path()).mkpath(QStringLiteral("api"));
    QFile file(dir.filePath(QStringLiteral("api/users")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{}");
    // Closing writes out the buffered bytes before the client reads the file.
    file.close();
    makeClient(QStringLiteral("1"), QStringLiteral("macos"), QUrl::fromLocalFile(dir.path()));

    const auto error = failure(client->get(QStringLiteral("/api/users")));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Kind::http);
    EXPECT_EQ(error->status(), -1);
    EXPECT_EQ(error->description(), QStringLiteral("HTTP -1: non-HTTP response"));
    // Only the line for sending is logged, as there is no status to report.
    EXPECT_EQ(lines.size(), 1);
}

TEST_F(DravikClientFrame, QueryItemsKeepTheirOrderAndTheirExactText)
{
    script(QStringLiteral("GET"), QStringLiteral("/api/search"), 200, QJsonObject{});
    // The names are out of alphabetical order, so sorting would show. The second value holds
    // characters with a meaning of their own in a query: a bare "+" may be read as a space, and
    // "&" or "#" would cut the value short. An empty value must survive too.
    const DravikClient::QueryItems items{{QStringLiteral("z"), QStringLiteral("1")},
                                         {QStringLiteral("q"), QStringLiteral("c++ & co = æøå/?#")},
                                         {QStringLiteral("a"), QString()}};
    run(client->get(QStringLiteral("/api/search"), items));
    run(client->get(QStringLiteral("/api/search")));

    const QJsonArray all = requests();
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(queryOf(all[0].toObject()), items);
    // Without items the URL gets no query text.
    EXPECT_EQ(all[1].toObject().value(u"rawQuery"_s).toString(), QString());
    // The path is followed directly by the trace, so the query sent with this request is not in
    // the log.
    EXPECT_TRUE(
        lines[0].endsWith(QStringLiteral("/api/search trace=") + header(all[0].toObject(), "x-trace-id").value_or(QString())));
}

TEST_F(DravikClientFrame, AnIdStaysOneSegmentOfThePath)
{
    struct Case {
        QString id;
        QString rawPath;
    };
    // A slash inside an id becomes %2F, so it cannot open a new segment. A percent sign is encoded
    // as well: 100%2F turns into 100%252F, which decodes back to the id and not to "100/". The
    // letter ø is two bytes in UTF-8 and gives %C3%B8.
    const std::array cases{
        Case{QStringLiteral("plain-id_1"), QStringLiteral("/api/notes/plain-id_1/shares")},
        Case{QStringLiteral("../../users/me"), QStringLiteral("/api/notes/..%2F..%2Fusers%2Fme/shares")},
        Case{QStringLiteral("a?b=c#d"), QStringLiteral("/api/notes/a%3Fb%3Dc%23d/shares")},
        Case{QStringLiteral("100%2F"), QStringLiteral("/api/notes/100%252F/shares")},
        Case{QStringLiteral("møte 1"), QStringLiteral("/api/notes/m%C3%B8te%201/shares")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        s_peer->controlPost(QStringLiteral("/__reset"), QJsonDocument(QJsonObject{}));
        script(QStringLiteral("GET"), c.rawPath, 200, QJsonArray{});
        run(client->get(QStringLiteral("/api/notes/") + DravikClient::pathSegment(c.id) + QStringLiteral("/shares")));
        EXPECT_EQ(onlyRequest().value(u"rawPath"_s).toString(), c.rawPath);
    }

    // Encoding cannot help these. Dots are left as they are, and a segment of one or two dots is
    // resolved as a step in the path, while an empty id would leave two slashes in a row. They are
    // refused before any request is made.
    for (const QString& id : {QString(), QStringLiteral("."), QStringLiteral("..")}) {
        SCOPED_TRACE(id.toStdString());
        try {
            DravikClient::pathSegment(id);
            // Reached only if pathSegment() did not throw.
            ADD_FAILURE() << "accepted";
        } catch (const DravikClient::APIError& error) {
            EXPECT_EQ(error.kind(), Kind::encoding);
        }
    }
}

TEST_F(DravikClientFrame, JoinsTheBasePathAndTheApiPathWithOneSlash)
{
    struct Case {
        QString basePath;
        QString rawPath;
    };
    // With "/backend/" and "/api/users/me" both sides bring a slash and one has to go. An empty
    // base brings none, and the result still starts with a single slash.
    const std::array cases{
        Case{QStringLiteral("/"), QStringLiteral("/api/users/me")},
        Case{QString(), QStringLiteral("/api/users/me")},
        Case{QStringLiteral("/backend"), QStringLiteral("/backend/api/users/me")},
        Case{QStringLiteral("/backend/"), QStringLiteral("/backend/api/users/me")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.basePath.toStdString());
        s_peer->controlPost(QStringLiteral("/__reset"), QJsonDocument(QJsonObject{}));
        // Keeps the peer's host and port and replaces only the path.
        QUrl base = s_peer->url(QStringLiteral("/"));
        base.setPath(c.basePath);
        makeClient(QStringLiteral("1"), QStringLiteral("macos"), base);
        script(QStringLiteral("GET"), c.rawPath, 200, QJsonObject{});
        run(client->get(QStringLiteral("/api/users/me")));
        EXPECT_EQ(onlyRequest().value(u"rawPath"_s).toString(), c.rawPath);
    }
}

TEST_F(DravikClientFrame, FollowsRedirectsOnlyWithinTheSameOrigin)
{
    // A second peer listens at an address of its own, which makes it another origin. It is
    // scripted to answer with 200, so a redirect that was followed there would end as a success
    // and not as the 307 expected below.
    NodePeer other(QStringLiteral("backend.mjs"));
    other.start();
    other.controlPost(QStringLiteral("/__script"), QJsonDocument(QJsonObject{{u"method"_s, u"GET"_s},
                                                                             {u"path"_s, u"/collect"_s},
                                                                             {u"status"_s, 200},
                                                                             {u"body"_s, QJsonObject{{u"id"_s, u"stolen"_s}}}}));
    script(QStringLiteral("GET"), QStringLiteral("/api/users/me"), 302, std::nullopt,
           QJsonObject{{u"rawBody"_s, u"moved"_s}, {u"headers"_s, QJsonObject{{u"Location"_s, u"/api/users/current"_s}}}});
    script(QStringLiteral("GET"), QStringLiteral("/api/users/current"), 200, QJsonObject{{u"id"_s, u"u1"_s}});
    script(QStringLiteral("GET"), QStringLiteral("/api/organisations"), 307, std::nullopt,
           QJsonObject{{u"headers"_s, QJsonObject{{u"Location"_s, other.url(QStringLiteral("/collect")).toString()}}}});

    // The id u1 exists only in the answer of the redirect's target, so the redirect was followed.
    EXPECT_EQ(run(client->get(QStringLiteral("/api/users/me"))).toObject().value(u"id"_s).toString(), QStringLiteral("u1"));
    // Qt sometimes sends the first leg of a redirect twice; only the target matters here.
    const QJsonArray followed = requests();
    ASSERT_FALSE(followed.isEmpty());
    // The last request is the target, even when the first leg was sent more than once.
    const QJsonObject target = followed.last().toObject();
    EXPECT_EQ(target.value(u"rawPath"_s).toString(), QStringLiteral("/api/users/current"));
    EXPECT_EQ(header(target, "authorization"), QStringLiteral("Bearer token-abc"));

    // The bearer token never reaches another origin.
    const auto error = failure(client->get(QStringLiteral("/api/organisations")));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Kind::http);
    // A redirect that is not followed ends as an HTTP failure with the redirect's own status.
    EXPECT_EQ(error->status(), 307);
    EXPECT_TRUE(other.controlGet(QStringLiteral("/__requests")).array().isEmpty());
}
