// A recording that the program's crash interrupts, continued after the
// relaunch: the real `orvane` program on the desktop session against the
// local back-end, as scripts/run starts both. The program is killed (-9)
// mid-recording, which also ends scripts/run and with it the back-end; both
// are started again. The recording is then paused at the back-end, and
// "Fortsett" on its session goes on with it: the continuation starts from
// the first chunk number and segment again, the back-end answers that
// segment with a segment mismatch, the program sends the refused chunk again
// in the back-end's new segment and goes on there, and after "Stopp" the
// back-end's audio holds both parts.
#include "DesktopSession.h"

#include "OrvaneDesktopAudioCore/SoundServerTestTools.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>

#include <numeric>

namespace orvane::test {
namespace {

using DesktopResumeAfterCrash = DesktopSessionTest;

// The chunks of an input that the local back-end holds on disk until the
// recording ends, by segment: each file is named <segment>-<chunk>-<ms>.m4s.
struct HeldAudio {
    QMap<int, qint64> msBySegment;
    // Chunk number -> file, by segment.
    QMap<int, QMap<int, QString>> filesBySegment;
    qint64 total() const { return std::accumulate(msBySegment.cbegin(), msBySegment.cend(), qint64(0)); }
};

TEST_F(DesktopResumeAfterCrash, TheContinuedRecordingLandsInANewSegmentAndTheAudioHoldsBothParts)
{
    ASSERT_TRUE(startProgram()) << "the local back-end did not start";
    ASSERT_NO_FATAL_FAILURE(signInFromSetup());

    const QString backendData = env.value(u"XDG_DATA_HOME"_s) + u"/orvane-local-backend"_s;
    const auto onlyInput = [&] { return only(backendRecords().value(u"inputs"_s).toArray()); };
    const auto held = [&](const QString& inputID) {
        HeldAudio audio;
        static const QRegularExpression name(u"^(\\d+)-(\\d+)-(\\d+)\\.m4s$"_s);
        for (QDirIterator it(backendData + u"/audio/chunks/"_s + inputID, QDir::Files); it.hasNext();) {
            const QFileInfo file = it.nextFileInfo();
            const QRegularExpressionMatch m = name.match(file.fileName());
            if (m.hasMatch()) {
                audio.msBySegment[m.captured(1).toInt()] += m.captured(3).toLongLong();
                audio.filesBySegment[m.captured(1).toInt()][m.captured(2).toInt()] = file.filePath();
            }
        }
        return audio;
    };

    // A tone into the microphone; the recording starts from the tray icon's
    // panel and runs until the back-end holds five seconds of it.
    AudioFiles files;
    std::optional<Player> tone(std::in_place, files.tone(440, 60.0, 0.4), u"mic_feed"_s);
    ASSERT_NO_FATAL_FAILURE(openTrayPanel());
    ASSERT_NO_FATAL_FAILURE(clickNamed(u"Start opptak"_s));
    QString inputID;
    ASSERT_TRUE(waitUntil(
        [&] {
            inputID = onlyInput().value(u"id"_s).toString();
            return !inputID.isEmpty() && held(inputID).total() >= 5000;
        },
        60s))
        << applicationLog().right(4000).toStdString();

    // Killed: scripts/run ends with the program and stops the back-end.
    const qint64 pid = programPid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid_t(pid), SIGKILL), 0);
    ASSERT_TRUE(app->process.waitForFinished(30000));
    ASSERT_TRUE(waitUntil([&] { return !QFile::exists(u"/proc/%1"_s.arg(pid)); }, 10s));
    tone.reset();

    // Started again, the program pauses the recording nobody records any
    // more; the back-end still has the first part on disk.
    ASSERT_TRUE(startProgram()) << "the local back-end did not start again";
    ASSERT_TRUE(waitUntil([&] { return onlyInput().value(u"status"_s).toString() == u"paused"_s; }, 60s))
        << QJsonDocument(backendRecords()).toJson().toStdString() << applicationLog().right(4000).toStdString();
    const HeldAudio firstPart = held(inputID);
    ASSERT_EQ(firstPart.msBySegment.keys(), QList<int>{0});
    ASSERT_GE(firstPart.total(), 5000);

    // "Fortsett" on the paused session in the notes, then 8 s of speech.
    ASSERT_NO_FATAL_FAILURE(resumePausedRecordingFromNotes());
    const QString speechFile = files.speech(
        u"Vi fortsetter møtet etter avbruddet. Først går vi gjennom budsjettet for neste kvartal, og deretter ser vi på "
        "fremdriften i prosjektet og hvem som følger opp de åpne punktene."_s);
    Player speech(speechFile, u"mic_feed"_s);
    EXPECT_TRUE(speech.waitForEnd(60000));

    // The continuation goes into the back-end's new segment: the first
    // chunk, sent in the old segment, was refused there and sent again in
    // the new one, which holds every chunk from 0 on, none missing.
    EXPECT_TRUE(waitUntil([&] { return held(inputID).msBySegment.value(1) >= 8000; }, 60s))
        << applicationLog().right(4000).toStdString();
    EXPECT_TRUE(applicationLog().contains(u"segment mismatch — server on segment 1"_s))
        << applicationLog().right(4000).toStdString();
    EXPECT_FALSE(applicationLog().contains(u"chunk queue: stranded chunk"_s)) << applicationLog().right(4000).toStdString();
    const HeldAudio bothParts = held(inputID);
    EXPECT_EQ(bothParts.msBySegment.value(0), firstPart.total());
    const QList<int> continued = bothParts.filesBySegment.value(1).keys();
    ASSERT_FALSE(continued.isEmpty());
    EXPECT_EQ(continued.front(), 0);
    EXPECT_EQ(continued.back(), continued.size() - 1) << "a chunk is missing from the continued segment";
    // Each part decodes from its first chunk on, as long as its chunks say.
    QTemporaryDir parts;
    for (const auto& [segment, files] : bothParts.filesBySegment.asKeyValueRange()) {
        SCOPED_TRACE(testing::Message() << "segment " << segment);
        QFile part(parts.filePath(u"%1.mp4"_s.arg(segment)));
        ASSERT_TRUE(part.open(QIODevice::WriteOnly));
        for (const QString& chunk : files) {
            QFile file(chunk);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            part.write(file.readAll());
        }
        part.close();
        const QString length = run(u"ffprobe"_s,
                                   {u"-v"_s, u"error"_s, u"-show_entries"_s, u"format=duration"_s, u"-of"_s,
                                    u"default=noprint_wrappers=1:nokey=1"_s, part.fileName()},
                                   env);
        EXPECT_NEAR(length.toDouble() * 1000, double(bothParts.msBySegment.value(segment)), 500) << length.toStdString();
    }
    screenshot(u"desktop-e2e-resumed"_s);
    // "Stopp" in the recording's header, or else in the tray icon's panel.
    if (!waitForNamed(u"Stopp"_s, AccessibilityBus::pushButton, 5s)) {
        ASSERT_NO_FATAL_FAILURE(openTrayPanel());
    }
    ASSERT_NO_FATAL_FAILURE(clickNamed(u"Stopp"_s));

    // The back-end's audio is as long as both parts.
    QJsonObject input;
    ASSERT_TRUE(waitUntil(
        [&] {
            input = onlyInput();
            return input.value(u"status"_s).toString() == u"completed"_s;
        },
        60s))
        << QJsonDocument(backendRecords()).toJson().toStdString();
    const qint64 recordedMs = input.value(u"total_duration_ms"_s).toInteger();
    EXPECT_GE(recordedMs, firstPart.total() + 8000);
    const QString api = QRegularExpression(u"back-end\\s+(http\\S+)"_s).match(app->output).captured(1);
    ASSERT_FALSE(api.isEmpty()) << app->output.toStdString();
    const QString probed = run(u"ffprobe"_s,
                               {u"-v"_s, u"error"_s, u"-show_entries"_s, u"format=duration"_s, u"-of"_s,
                                u"default=noprint_wrappers=1:nokey=1"_s,
                                QUrl(api).resolved(QUrl(u"local-audio/"_s + inputID)).toString()},
                               env);
    EXPECT_NEAR(probed.toDouble() * 1000, double(recordedMs), 1500) << probed.toStdString();
}

} // namespace
} // namespace orvane::test
