// A sign-in that expires across network blips, on the desktop as a person
// meets it: the `orvane` program of scripts/run against the local back-end, whose access tokens
// live 20 s here (ORVANE_ACCESS_TOKEN_SECONDS, scripts/lib/local-backend)
// and whose back-end refuses a token once it has expired, as the real one
// does. A recording runs across two token expiries, each followed by a short
// network cut (the back-end's /__outage control: every connection to it cut,
// new ones dropped). The live stream must come back after each cut, with a
// valid token, the panel's "Offline" badge gone again; every chunk
// must reach the back-end once; and each token must have been refreshed
// once, not at every request.
//
// Before: the socket came back with the expired token, was refused six
// times ("unauthorized" at 1, 2, 4, 8, 16 and 30 s) and gave up for the rest
// of the recording; the offline word stayed although the network was up; and
// with tokens of 300 s or less every request refreshed the token.
#include "DesktopSession.h"

#include "OrvaneDesktopAudioCore/SoundServerTestTools.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <set>

namespace orvane::test {
namespace {

constexpr int tokenSeconds = 20;
constexpr auto cutLength = 3s;
// The client's own reconnection waits at most 7.5 s between attempts and a
// token refresh on loopback takes milliseconds; refused with the expired
// token, the socket never came back at all.
constexpr auto backWithin = 30s;

struct DesktopTokenExpiry : DesktopSessionTest {
    QNetworkAccessManager network;
    QString control;
    QString issuer;

    QJsonDocument request(const QString& url, const std::optional<QJsonObject>& body = std::nullopt)
    {
        QNetworkRequest req{QUrl(url)};
        req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        std::unique_ptr<QNetworkReply> reply(body ? network.post(req, QJsonDocument(*body).toJson()) : network.get(req));
        waitUntil([&] { return reply->isFinished(); }, 10s);
        return QJsonDocument::fromJson(reply->readAll());
    }

    void outage(bool on) { request(control + u"/__outage"_s, QJsonObject{{u"on"_s, on}}); }

    // The recording socket's successful connects, from the application log.
    int recordingConnects() const
    {
        static const QRegularExpression connect(u"\\[rec [0-9a-f]+\\] socket lifecycle: connect \\("_s);
        int count = 0;
        for (auto it = connect.globalMatch(applicationLog()); it.hasNext(); it.next())
            ++count;
        return count;
    }

    int countInLog(const QString& text) const { return int(applicationLog().count(text)); }

    QJsonArray tokenRequests() { return request(issuer + u"/__token-requests"_s).array(); }

    int refreshes()
    {
        int count = 0;
        for (const QJsonValue& r : tokenRequests())
            count += r.toObject().value(u"grant_type"_s).toString() == u"refresh_token"_s ? 1 : 0;
        return count;
    }

    // The tray panel's socket badge says "Offline" where a person sees it.
    bool saysDisconnected() const { return accessibility->named(u"Offline"_s).has_value(); }

    // The chunks the back-end holds, of every recording.
    qsizetype heldChunks()
    {
        qsizetype count = 0;
        for (const QJsonValue& recording : request(control + u"/__chunks"_s).object().value(u"recordings"_s).toObject())
            count += recording.toObject().value(u"chunks"_s).toArray().size();
        return count;
    }

    static void pause(std::chrono::milliseconds length)
    {
        QElapsedTimer timer;
        timer.start();
        waitUntil([&] { return timer.elapsed() >= length.count(); }, length + 1s);
    }
};

TEST_F(DesktopTokenExpiry, ARecordingAcrossTwoTokenExpiriesWithACutAfterEachStreamsOnAndKeepsEveryChunk)
{
    env.insert(u"ORVANE_ACCESS_TOKEN_SECONDS"_s, QString::number(tokenSeconds));
    ASSERT_TRUE(startProgram()) << "the local back-end did not start";
    control = QRegularExpression(u"controls\\s+(http\\S+)"_s).match(app->output).captured(1);
    issuer = QRegularExpression(u"identity provider\\s+(http\\S+)"_s).match(app->output).captured(1);
    ASSERT_FALSE(control.isEmpty() || issuer.isEmpty()) << app->output.toStdString();
    ASSERT_NO_FATAL_FAILURE(signInFromSetup());
    static const QRegularExpression shortLife(u"auth sign-in: credentials saved \\(expires in (1[89]|20)s\\)"_s);
    ASSERT_TRUE(waitUntil([&] { return shortLife.match(applicationLog()).hasMatch(); }, 10s))
        << "the tokens do not live " << tokenSeconds << " s\n"
        << applicationLog().right(4000).toStdString();

    AudioFiles files;
    Player tone(files.tone(440, 180.0, 0.4), u"mic_feed"_s);
    ASSERT_NO_FATAL_FAILURE(openTrayPanel());
    ASSERT_NO_FATAL_FAILURE(clickNamed(u"Start opptak"_s));
    ASSERT_TRUE(waitForNamed(u"Stopp"_s, AccessibilityBus::pushButton, 60s)) << applicationLog().right(4000).toStdString();
    ASSERT_TRUE(waitUntil([&] { return recordingConnects() >= 1; }, 30s)) << applicationLog().right(4000).toStdString();
    QElapsedTimer recording;
    recording.start();
    const int refreshesBefore = refreshes();

    for (int cut = 1; cut <= 2; ++cut) {
        SCOPED_TRACE(cut);
        // The token the socket connected with was issued before the connect:
        // a token's life after it, that token has expired under the live
        // connection, as it does in a meeting.
        const int connects = recordingConnects();
        pause(std::chrono::seconds(tokenSeconds + 1));
        ASSERT_EQ(recordingConnects(), connects) << "the socket dropped before the cut";
        const qsizetype heldBefore = heldChunks();

        outage(true);
        EXPECT_TRUE(waitUntil([&] { return saysDisconnected(); }, 30s)) << "no \"Offline\" during the cut";
        pause(cutLength);
        screenshot(u"desktop-token-expiry-cut-%1"_s.arg(cut));
        outage(false);
        QElapsedTimer back;
        back.start();

        // The live stream is back within seconds, with a valid token: the
        // handshake asked for one first and was taken at once.
        ASSERT_TRUE(waitUntil([&] { return recordingConnects() > connects; }, backWithin))
            << "the live stream did not come back within " << backWithin.count() << " s of the cut\n"
            << applicationLog().right(6000).toStdString();
        const qint64 reconnectedAfter = back.elapsed();
        EXPECT_TRUE(waitUntil([&] { return !saysDisconnected(); }, 30s)) << "\"Offline\" stayed after the cut";
        // Chunks flow again before any stop: the backlog and the live audio.
        EXPECT_TRUE(waitUntil([&] { return heldChunks() >= heldBefore + qsizetype(cutLength.count()); }, 30s))
            << "nothing delivered after the cut\n"
            << applicationLog().right(4000).toStdString();
        std::cerr << "cut " << cut << ": the live stream was back " << reconnectedAfter << " ms after it\n";
    }
    EXPECT_EQ(countInLog(u"handshake refused"_s), 0) << "a handshake went out with a token the back-end no longer took";

    ASSERT_NO_FATAL_FAILURE(clickNamed(u"Stopp"_s));
    const double recorded = recording.elapsed() / 1000.0;

    // The back-end has the recording: every chunk once, nothing missing.
    const QJsonObject input = completedInput();
    ASSERT_FALSE(input.isEmpty()) << QJsonDocument(backendRecords()).toJson().toStdString();
    static const QRegularExpression stopCounts(u"stop recording: chunks=(\\d+)"_s);
    const QRegularExpressionMatch counted = stopCounts.match(applicationLog());
    ASSERT_TRUE(counted.hasMatch()) << applicationLog().right(4000).toStdString();
    const int made = counted.captured(1).toInt();
    const QJsonObject held = request(control + u"/__chunks"_s)
                                 .object()
                                 .value(u"recordings"_s)
                                 .toObject()
                                 .value(input.value(u"id"_s).toString())
                                 .toObject();
    std::set<qint64> numbers;
    for (const QJsonValue& chunk : held.value(u"chunks"_s).toArray())
        numbers.insert(chunk.toObject().value(u"chunk"_s).toInteger());
    // The stop counts the chunks made before it; the capture's tail adds the
    // last ones as it ends.
    EXPECT_GE(made, int(recorded) - 10) << "chunks made in " << recorded << " s";
    const qsizetype kept = held.value(u"chunks"_s).toArray().size();
    EXPECT_EQ(qsizetype(numbers.size()), kept) << "a chunk number held twice";
    EXPECT_GE(kept, made) << "a chunk the stop counted is missing\n" << QJsonDocument(held).toJson().toStdString();
    ASSERT_FALSE(numbers.empty());
    EXPECT_EQ(*numbers.begin(), 0);
    EXPECT_EQ(*numbers.rbegin(), qint64(kept) - 1) << "a chunk is missing\n" << QJsonDocument(held).toJson().toStdString();
    // (A chunk the back-end had filed but whose ack the cut took is sent
    // again and counted among "duplicates"; it is still kept once.)
    std::cerr << kept << " chunks held, " << held.value(u"duplicates"_s).toInt() << " copies received twice\n";
    EXPECT_GE(input.value(u"total_duration_ms"_s).toInteger(), qint64(made - 1) * 1000);

    // Each token refreshed once: at most one refresh per half-life of a
    // token over the recording (and the stop), where the 300 s lead made
    // one at every request. No request carried an expired token.
    const int refreshed = refreshes() - refreshesBefore;
    const double minutes = (recording.elapsed() / 1000.0) / 60.0;
    EXPECT_GE(refreshed, 2) << "two expiries, no refresh?";
    EXPECT_LE(refreshed, int(recording.elapsed() / 1000 / (tokenSeconds / 2)) + 2)
        << refreshed << " refreshes in " << minutes << " min";
    std::cerr << refreshed << " token refreshes in " << minutes << " min of recording\n";
    const QJsonObject checks = request(control + u"/__tokens"_s).object();
    EXPECT_EQ(checks.value(u"expired"_s).toInt(), 0) << QJsonDocument(checks).toJson().toStdString();
    screenshot(u"desktop-token-expiry-stopped"_s);
}

} // namespace
} // namespace orvane::test
