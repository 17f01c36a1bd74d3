// A recording cut off from the network, then killed, then continued: the
// real `orvane` program on the desktop session against the local back-end,
// as scripts/run starts both. The network is cut for real (the back-end's
// /__outage: every connection dropped) 1.5 s into a recording, so the
// audio after that exists only in the program's queue when it is killed
// (-9). It starts again with the cut still on, the cut is lifted with a
// back-end that acknowledges slowly, and "Fortsett" in the tray panel is
// clicked as soon as it is offered. The back-end must end up holding every
// chunk recorded before the kill once, and the continued chunks in a later
// segment; a clock tone in the microphone (second k at 200 + 8·k Hz) shows
// in the decoded audio that both parts have every second, in order.
#include "DesktopSession.h"

#include "OrvaneDesktopAudioCore/SoundServerTestTools.h"

#include <QDataStream>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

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

    // The chunk files of an input that the local back-end holds, by segment
    // and chunk number: <segment>-<chunk>-<ms>.m4s.
    QMap<int, QMap<int, QString>> held(const QString& inputID) const
    {
        QMap<int, QMap<int, QString>> files;
        static const QRegularExpression name(u"^(\\d+)-(\\d+)-(\\d+)\\.m4s$"_s);
        const QString folder = env.value(u"XDG_DATA_HOME"_s) + u"/orvane-local-backend/audio/chunks/"_s + inputID;
        for (QDirIterator it(folder, QDir::Files); it.hasNext();) {
            const QFileInfo file = it.nextFileInfo();
            const QRegularExpressionMatch m = name.match(file.fileName());
            if (m.hasMatch())
                files[m.captured(1).toInt()][m.captured(2).toInt()] = file.filePath();
        }
        return files;
    }

    // One segment's chunks joined and decoded to 48 kHz mono samples.
    std::vector<float> decoded(const QMap<int, QString>& chunks, const QString& into) const
    {
        QFile joined(into + u".mp4"_s);
        if (!joined.open(QIODevice::WriteOnly))
            return {};
        for (const QString& chunk : chunks) {
            QFile file(chunk);
            if (file.open(QIODevice::ReadOnly))
                joined.write(file.readAll());
        }
        joined.close();
        run(u"ffmpeg"_s,
            {u"-v"_s, u"error"_s, u"-y"_s, u"-i"_s, joined.fileName(), u"-ac"_s, u"1"_s, u"-ar"_s, QString::number(sampleRate),
             u"-f"_s, u"f32le"_s, into + u".pcm"_s},
            env);
        QFile pcm(into + u".pcm"_s);
        if (!pcm.open(QIODevice::ReadOnly))
            return {};
        const QByteArray bytes = pcm.readAll();
        std::vector<float> samples(std::size_t(bytes.size()) / sizeof(float));
        std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
        return samples;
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
    const QMap<int, QMap<int, QString>> beforeRestart = held(inputID);

    // Started again with the network still cut: the back-end comes up cut
    // off and answers slowly once it is back.
    env.insert(u"ORVANE_BACKEND_OUTAGE"_s, u"1"_s);
    ASSERT_TRUE(startWithControls()) << "the local back-end did not start again";
    env.remove(u"ORVANE_BACKEND_OUTAGE"_s);
    request(u"/__config"_s, QJsonObject{{u"ackDelayMs"_s, 3000}});
    ASSERT_TRUE(waitUntil([&] { return applicationLog().contains(u"interrupted recording found at the start"_s); }, 60s))
        << applicationLog().right(4000).toStdString();
    pause(5s);
    request(u"/__outage"_s, QJsonObject{{u"on"_s, false}});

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
    const QMap<int, QMap<int, QString>> parts = held(inputID);
    ASSERT_GE(parts.size(), 2) << QJsonDocument(counts).toJson().toStdString();
    ASSERT_EQ(parts.firstKey(), 0);
    const QList<int> first = parts.first().keys();
    EXPECT_GE(first.size(), 20) << "the audio recorded while offline";
    EXPECT_EQ(first.front(), 0);
    EXPECT_EQ(first.back(), first.size() - 1) << "a chunk recorded before the kill is missing";
    EXPECT_TRUE(beforeRestart.value(0).size() < first.size()) << "the queued chunks came after the restart";
    const QList<int> continued = parts.last().keys();
    EXPECT_GE(continued.size(), 9);
    EXPECT_EQ(continued.back() - continued.front(), continued.size() - 1) << "a continued chunk is missing";
    EXPECT_FALSE(applicationLog().contains(u"database is closed"_s)) << applicationLog().right(6000).toStdString();

    // The audio: both parts in order, no second missing or repeated.
    QList<int> seconds;
    for (const auto& [segment, chunks] : parts.asKeyValueRange()) {
        SCOPED_TRACE(testing::Message() << "segment " << segment);
        const QList<int> heard = secondsHeard(decoded(chunks, work.filePath(QString::number(segment))));
        ASSERT_GE(heard.size(), 5);
        for (qsizetype i = 1; i < heard.size(); ++i)
            EXPECT_EQ(heard[i], heard[i - 1] + 1) << "second " << heard[i - 1] << " is followed by " << heard[i];
        if (!seconds.isEmpty()) {
            EXPECT_GT(heard.front(), seconds.back()) << "a part came out of order";
        }
        seconds += heard;
    }
    EXPECT_GE(seconds.size(), first.size() + continued.size() - 4);
}

} // namespace
} // namespace orvane::test
