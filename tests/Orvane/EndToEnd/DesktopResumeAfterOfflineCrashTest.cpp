// A recording cut off from the network, then killed, then continued: the
// real `orvane` program on the desktop session against the local back-end,
// as scripts/run starts both. The network is cut for real (the back-end's
// /__outage: every connection dropped) 1.5 s into a recording, so the
// audio after that exists only in the program's queue when it is killed
// (-9). It starts again with the cut still on and ends signed out with
// its credentials kept; once the network is back the user starts it again,
// with a back-end that acknowledges slowly, and "Fortsett" is clicked as
// soon as it is offered. The back-end must end up holding every
// chunk recorded before the kill once, and the continued chunks in a later
// segment; a clock tone in the microphone (second k at 200 + 8·k Hz) shows
// in the decoded audio that both parts have every second, in order.
#include "DesktopSession.h"

#include "OrvaneDesktopAudioCore/SoundServerTestTools.h"

#include <QDataStream>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace orvane::test {
namespace {

constexpr int sampleRate = 48000;
constexpr int toneSeconds = 240;

double pitchOf(int second)
{
    return 200.0 + 8.0 * second;
}

// A clock tone: each second its own pitch, so a decoded recording shows any
// second missing, repeated or out of order.
QString writeClockTone(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    const quint32 frames = quint32(sampleRate) * toneSeconds;
    QDataStream out(&file);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + frames * 2);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << quint32(sampleRate) << quint32(sampleRate * 2) << quint16(2)
        << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(frames * 2);
    double phase = 0;
    for (quint32 i = 0; i < frames; ++i) {
        phase += 2 * std::numbers::pi * pitchOf(int(i / sampleRate)) / sampleRate;
        out << qint16(std::lround(0.4 * 32767 * std::sin(phase)));
    }
    return path;
}

// The strength of one pitch in a stretch of samples (Goertzel).
double strength(const std::vector<float>& samples, std::size_t from, std::size_t to, double frequency)
{
    const double coefficient = 2 * std::cos(2 * std::numbers::pi * frequency / sampleRate);
    double s1 = 0;
    double s2 = 0;
    for (std::size_t i = from; i < to; ++i) {
        const double s = samples[i] + coefficient * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return s1 * s1 + s2 * s2 - coefficient * s1 * s2;
}

// The tone's seconds a stretch of audio holds, one reading per half second
// in which one second's pitch clearly leads; consecutive repeats folded.
QList<int> secondsHeard(const std::vector<float>& samples)
{
    QList<int> heard;
    constexpr std::size_t window = sampleRate / 4;
    for (std::size_t from = 0; from + window <= samples.size(); from += sampleRate / 2) {
        int best = -1;
        double bestStrength = 0;
        double total = 0;
        for (int second = 0; second < toneSeconds; ++second) {
            const double s = strength(samples, from, from + window, pitchOf(second));
            total += s;
            if (s > bestStrength) {
                bestStrength = s;
                best = second;
            }
        }
        // Silence or a window across two seconds leads with nothing.
        if (best < 0 || bestStrength < 0.5 * total)
            continue;
        if (heard.isEmpty() || heard.back() != best)
            heard.append(best);
    }
    return heard;
}

struct DesktopResumeAfterOfflineCrash : DesktopSessionTest {
    QNetworkAccessManager network;
    QString control;

    QJsonDocument request(const QString& path, const std::optional<QJsonObject>& body = std::nullopt)
    {
        QNetworkRequest req{QUrl(control + path)};
        req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        std::unique_ptr<QNetworkReply> reply(body ? network.post(req, QJsonDocument(*body).toJson()) : network.get(req));
        waitUntil([&] { return reply->isFinished(); }, 10s);
        return QJsonDocument::fromJson(reply->readAll());
    }

    bool startWithControls()
    {
        if (!startProgram())
            return false;
        control = QRegularExpression(u"controls\\s+(http\\S+)"_s).match(app->output).captured(1);
        return !control.isEmpty();
    }

    static void pause(std::chrono::milliseconds length)
    {
        QElapsedTimer timer;
        timer.start();
        waitUntil([&] { return timer.elapsed() >= length.count(); }, length + 1s);
    }
};

TEST_F(DesktopResumeAfterOfflineCrash, EveryChunkBeforeTheKillAndAfterFortsettReachesTheBackEndOnceAndInOrder)
{
    ASSERT_TRUE(startWithControls()) << "the local back-end did not start";
    ASSERT_NO_FATAL_FAILURE(signInFromSetup());

    QTemporaryDir work;
    const QString toneFile = writeClockTone(work.filePath(u"clock.wav"_s));
    ASSERT_FALSE(toneFile.isEmpty());
    std::optional<Player> tone(std::in_place, toneFile, u"mic_feed"_s);
    ASSERT_NO_FATAL_FAILURE(openTrayPanel());
    ASSERT_NO_FATAL_FAILURE(clickNamed(u"Start opptak"_s));
    QString inputID;
    ASSERT_TRUE(waitUntil(
        [&] {
            inputID = only(backendRecords().value(u"inputs"_s).toArray()).value(u"id"_s).toString();
            return !inputID.isEmpty() && applicationLog().contains(u"first ack"_s);
        },
        60s))
        << applicationLog().right(4000).toStdString();

    // The network goes; the recording goes on into the queue alone.
    pause(1500ms);
    request(u"/__outage"_s, QJsonObject{{u"on"_s, true}});
    ASSERT_TRUE(waitUntil([&] { return applicationLog().contains(u"queue depth: 25 chunk(s) buffered while offline"_s); },
                          60s))
        << applicationLog().right(4000).toStdString();
    pause(3s);

    // Killed: scripts/run ends with the program and stops the back-end.
    const qint64 pid = programPid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid_t(pid), SIGKILL), 0);
    ASSERT_TRUE(app->process.waitForFinished(30000));
    ASSERT_TRUE(waitUntil([&] { return !QFile::exists(u"/proc/%1"_s.arg(pid)); }, 10s));

    // Started again with the network still cut: the start-up fetches fail,
    // so the program is signed out with the credentials kept, and the
    // queued audio waits on the disk untouched.
    env.insert(u"ORVANE_BACKEND_OUTAGE"_s, u"1"_s);
    ASSERT_TRUE(startWithControls()) << "the local back-end did not start again";
    env.remove(u"ORVANE_BACKEND_OUTAGE"_s);
    ASSERT_TRUE(waitUntil([&] { return applicationLog().contains(u"interrupted recording found at the start"_s); }, 60s))
        << applicationLog().right(4000).toStdString();
    ASSERT_TRUE(waitUntil([&] { return applicationLog().contains(u"authenticated bootstrap failed"_s); }, 60s))
        << applicationLog().right(4000).toStdString();
    pause(5s);
    EXPECT_FALSE(applicationLog().contains(u"interrupted recording input=%1 told"_s.arg(inputID)));

    // The user quits and starts Orvane again once the network is back; the
    // back-end acknowledges slowly, so "Fortsett" comes while chunks are
    // still on their way.
    const qint64 offlinePid = programPid();
    ASSERT_GT(offlinePid, 0);
    ASSERT_EQ(::kill(pid_t(offlinePid), SIGTERM), 0);
    ASSERT_TRUE(app->process.waitForFinished(30000)) << "the program did not quit";
    env.insert(u"ORVANE_BACKEND_ACK_DELAY_MS"_s, u"3000"_s);
    ASSERT_TRUE(startWithControls()) << "the local back-end did not start a third time";
    env.remove(u"ORVANE_BACKEND_ACK_DELAY_MS"_s);

    // "Fortsett" the moment it is offered, then ten seconds more.
    ASSERT_TRUE(waitUntil([&] { return applicationLog().contains(u"interrupted recording input=%1 told"_s.arg(inputID)); },
                          120s))
        << applicationLog().right(6000).toStdString();
    ASSERT_NO_FATAL_FAILURE(resumePausedRecordingFromNotes());
    ASSERT_TRUE(waitForNamed(u"Stopp"_s, AccessibilityBus::pushButton, 60s)) << applicationLog().right(4000).toStdString();
    // The log holds the run before the kill as well.
    ASSERT_TRUE(waitUntil([&] { return applicationLog().count(u"capture started"_s) >= 2; }, 30s));
    pause(10s);
    if (!waitForNamed(u"Stopp"_s, AccessibilityBus::pushButton, 5s)) {
        ASSERT_NO_FATAL_FAILURE(openTrayPanel());
    }
    ASSERT_NO_FATAL_FAILURE(clickNamed(u"Stopp"_s));
    ASSERT_TRUE(waitUntil(
        [&] { return only(backendRecords().value(u"inputs"_s).toArray()).value(u"status"_s).toString() == u"completed"_s; },
        90s))
        << QJsonDocument(backendRecords()).toJson().toStdString() << applicationLog().right(6000).toStdString();
    tone.reset();

    // Every chunk once: each segment holds a run of chunk numbers with none
    // missing, the first part in segment 0 and the continuation after it.
    const QJsonObject counts = request(u"/__chunks"_s).object();
    QMap<int, QList<int>> parts;
    for (const QJsonValue& c : counts.value(u"recordings"_s).toObject().value(inputID).toObject().value(u"chunks"_s).toArray())
        parts[c.toObject().value(u"segment"_s).toInt()].append(c.toObject().value(u"chunk"_s).toInt());
    for (QList<int>& numbers : parts)
        std::sort(numbers.begin(), numbers.end());
    ASSERT_EQ(parts.size(), 2) << QJsonDocument(counts).toJson().toStdString();
    ASSERT_EQ(parts.firstKey(), 0);
    const QList<int> first = parts.first();
    EXPECT_GE(first.size(), 25) << "the audio recorded while offline";
    EXPECT_EQ(first.front(), 0);
    EXPECT_EQ(first.back(), first.size() - 1) << "a chunk recorded before the kill is missing";
    const QList<int> continued = parts.last();
    EXPECT_GE(continued.size(), 9);
    EXPECT_EQ(continued.front(), 0);
    EXPECT_EQ(continued.back(), continued.size() - 1) << "a continued chunk is missing";
    EXPECT_FALSE(applicationLog().contains(u"database is closed"_s)) << applicationLog().right(6000).toStdString();
    EXPECT_FALSE(applicationLog().contains(u"could not persist chunk"_s)) << applicationLog().right(6000).toStdString();

    // The audio the back-end made of them: the seconds of the tone before the
    // kill, then those after "Fortsett", each part without a second missing
    // or repeated, in order.
    const QString api = QRegularExpression(u"back-end\\s+(http\\S+)"_s).match(app->output).captured(1);
    ASSERT_FALSE(api.isEmpty()) << app->output.toStdString();
    const QString pcm = work.filePath(u"recording.pcm"_s);
    run(u"ffmpeg"_s,
        {u"-v"_s, u"error"_s, u"-y"_s, u"-i"_s, QUrl(api).resolved(QUrl(u"local-audio/"_s + inputID)).toString(), u"-ac"_s,
         u"1"_s, u"-ar"_s, QString::number(sampleRate), u"-f"_s, u"f32le"_s, pcm},
        env);
    QFile decoded(pcm);
    ASSERT_TRUE(decoded.open(QIODevice::ReadOnly));
    const QByteArray bytes = decoded.readAll();
    std::vector<float> samples(std::size_t(bytes.size()) / sizeof(float));
    std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
    const QList<int> heard = secondsHeard(samples);
    ASSERT_GE(heard.size(), first.size() + continued.size() - 4) << testing::PrintToString(heard);
    int jumps = 0;
    for (qsizetype i = 1; i < heard.size(); ++i) {
        EXPECT_GT(heard[i], heard[i - 1]) << "second " << heard[i] << " after second " << heard[i - 1];
        jumps += heard[i] != heard[i - 1] + 1 ? 1 : 0;
    }
    EXPECT_EQ(jumps, 1) << "the two parts should each be whole: " << testing::PrintToString(heard);
}

} // namespace
} // namespace orvane::test
