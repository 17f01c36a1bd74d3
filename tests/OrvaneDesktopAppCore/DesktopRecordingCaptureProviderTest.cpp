/*
 * Runs the capture provider against a sound server with virtual microphones and checks which one
 * it names, records and switches to. A test sets the choice in the store, lets the provider build
 * a session, starts it and plays a tone into the sink that feeds one microphone. The result is
 * seen from outside: pactl lists the record streams of this process, and ffmpeg decodes the
 * segments so that the tone can be measured. Default source and sink belong to the whole server,
 * so the fixture resets them around each test.
 */
#include "OrvaneDesktopAppCore/DesktopRecordingCaptureProvider.h"
#include "OrvaneDesktopAudioCore/Devices/AudioInputDevices.h"
#include "OrvanePlatform/ManualClock.h"
#include "OrvanePlatform/UserDefaults.h"

#include "OrvaneDesktopAudioCore/SoundServerTestTools.h"
#include "OrvaneRecordingCore/ToneCapture.h"
#include "support/RunTask.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>

using namespace Qt::StringLiterals;

namespace orvane {
namespace {

using namespace std::chrono_literals;

// The source each of this process's record streams reads from.
QStringList ownRecordStreamSources()
{
    // Reads pactl's listing line by line. The "Source: " line of a stream comes before its
    // properties, so the source is remembered until the process id shows whether the stream is
    // ours. "Source: 7" gives "7", since the prefix has eight characters.
    QStringList sources;
    const QString pid = QString::number(QCoreApplication::applicationPid());
    QString source;
    for (const QString& raw : test::pactl({QStringLiteral("list"), QStringLiteral("source-outputs")}).split(u'\n')) {
        const QString line = raw.trimmed();
        // A new stream begins; forgetting the last source keeps it from being counted for this
        // one.
        if (line.startsWith(QLatin1String("Source Output #")))
            source.clear();
        else if (line.startsWith(QLatin1String("Source: ")))
            source = line.mid(8);
        else if (line == QStringLiteral("application.process.id = \"") + pid + u'"')
            sources << source;
    }
    return sources;
}

// pactl lists streams by the index of their source, so the lasting UID is turned into that number.
// An unknown UID gives an empty string.
QString sourceIndex(const QString& uid)
{
    const auto device = AudioInputDevices::device(uid);
    return device ? QString::number(device->id) : QString();
}

// Collects a channel's values as they come, on the test's thread.
template <typename T>
class Drain {
public:
    explicit Drain(Channel<T> channel) : m_channel(std::move(channel)) {}
    // Never waits: it moves over what the channel holds now and returns everything collected since
    // the beginning. The reference points into this object, and later calls add to the same
    // vector.
    std::vector<T>& take()
    {
        while (auto value = m_channel.tryNext())
            m_values.push_back(std::move(*value));
        return m_values;
    }

private:
    Channel<T> m_channel;
    std::vector<T> m_values;
};

// The decoded mono samples at 48000 per second, and what ffprobe says about the first audio
// stream.
struct Recording {
    std::vector<float> samples;
    QJsonObject stream;
};

// Decodes the segments with ffmpeg and describes their audio stream with
// ffprobe, neither of which shares code with the encoder.
Recording decode(const std::vector<FMP4AACEncoder::Segment>& segments)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("capture.mp4"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    // Written one after the other in order, the segments make up one file that the tools can read.
    for (const auto& segment : segments)
        file.write(segment.data);
    // Closed before the tools start, so that no data is left in the write buffer.
    file.close();
    Recording recording;
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
                {u"-v"_s, u"error"_s, u"-select_streams"_s, u"a:0"_s, u"-show_streams"_s, u"-of"_s, u"json"_s, path});
    EXPECT_TRUE(probe.waitForFinished(60000));
    // If ffprobe finds no stream, this becomes an empty object, and the checks on its fields then
    // fail in the test.
    recording.stream =
        QJsonDocument::fromJson(probe.readAllStandardOutput()).object().value(u"streams"_s).toArray().at(0).toObject();
    QProcess ffmpeg;
    // Writes raw 32-bit floats to standard output, one channel at 48000 per second, so a second of
    // sound takes 192000 bytes.
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {u"-v"_s, u"error"_s, u"-i"_s, path, u"-f"_s, u"f32le"_s, u"-ac"_s, u"1"_s, u"-ar"_s, u"48000"_s, u"-"_s});
    EXPECT_TRUE(ffmpeg.waitForFinished(60000));
    const QByteArray bytes = ffmpeg.readAllStandardOutput();
    // The division drops an incomplete sample at the end, and the copy below takes only as many
    // bytes as whole samples need.
    recording.samples.resize(std::size_t(bytes.size()) / sizeof(float));
    std::memcpy(recording.samples.data(), bytes.constData(), recording.samples.size() * sizeof(float));
    return recording;
}

class DesktopRecordingCaptureProviderTest : public ::testing::Test {
protected:
    // Resets before the test as well as after it, so an earlier run that was cut short cannot
    // leave another default behind.
    void SetUp() override { resetDefaults(); }
    void TearDown() override { resetDefaults(); }

    static void resetDefaults()
    {
        test::pactl({QStringLiteral("set-default-source"), QStringLiteral("virtual_mic")});
        test::pactl({QStringLiteral("set-default-sink"), QStringLiteral("speakers")});
    }

    CaptureSession::Dependencies dependencies()
    {
        CaptureSession::Dependencies d;
        // The sessions get the fixture's manual clocks, so time on them passes only when a test
        // advances it. These are plain pointers, so a session must not outlive the fixture.
        d.firstFramesClock = &firstFramesClock;
        d.routeRestartClock = &routeClock;
        return d;
    }

    // A second microphone, fed through a sink of its own, present for the
    // rest of the test (and unloaded whatever its outcome).
    void loadProbeMicrophone()
    {
        // The sink comes first because the microphone names its monitor as master. A tone played
        // into desk_probe_feed is thus heard on desk_probe_mic and not on virtual_mic.
        probeFeed =
            std::make_unique<test::LoadedModule>(QStringList{u"module-null-sink"_s, u"sink_name=desk_probe_feed"_s,
                                                             u"rate=48000"_s, u"sink_properties=device.description=ProbeFeed"_s});
        probeMic = std::make_unique<test::LoadedModule>(QStringList{u"module-remap-source"_s, u"master=desk_probe_feed.monitor"_s,
                                                                    u"source_name=desk_probe_mic"_s, u"channels=1"_s,
                                                                    u"source_properties=device.description=ProbeMic"_s});
        // The store learns of new devices with a delay. Without this wait, choosing the microphone
        // could count as choosing one that is not connected.
        ASSERT_TRUE(test::waitUntil([&] {
            const auto& listed = store->available();
            return std::any_of(listed.begin(), listed.end(),
                               [](const AudioInputDevice& d) { return d.uid == u"desk_probe_mic"_s; });
        }));
    }

    void stop(RecordingCapturing& capture)
    {
        // This clock stands still by itself, so two seconds are put on it before the session is
        // asked to stop.
        firstFramesClock.advance(2s);
        // Runs the stop task to its end, for at most 60 seconds. The tests decode after this, so
        // that the last segments are included.
        test::runTask(capture.stop(), 60s);
    }

    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(QStringLiteral("defaults.json"))};
    // Declared before the store, whose log callback writes into it.
    QStringList logLines;
    std::shared_ptr<MicDeviceStore> store =
        std::make_shared<MicDeviceStore>(defaults, [this](const QString& line) { logLines << line; });
    ManualClock firstFramesClock;
    ManualClock routeClock;
    // Built from the store and the clocks, so it has to be declared after them.
    DesktopRecordingCaptureProvider provider{store, dependencies()};
    // Declared before the microphone: members are destroyed in reverse order, so the microphone is
    // unloaded before the sink it reads from.
    std::unique_ptr<test::LoadedModule> probeFeed;
    std::unique_ptr<test::LoadedModule> probeMic;
    test::AudioFiles files;
};

TEST_F(DesktopRecordingCaptureProviderTest, PreparesAnUnstartedSessionNamingTheResolvedMicrophone)
{
    loadProbeMicrophone();
    struct Case {
        const char* name;
        std::optional<QString> chosen;
        std::optional<QString> micName;
        QString deviceUID;
        QStringList log;
    };
    // The third microphone does not exist. The provider still returns a capture, but without a
    // name or device, and logs that it falls back to the default.
    const std::array cases{
        Case{"no choice: the system default input", std::nullopt, u"VirtualMic"_s, u"virtual_mic"_s, {}},
        Case{"a chosen microphone", u"desk_probe_mic"_s, u"ProbeMic"_s, u"desk_probe_mic"_s, {}},
        Case{"a chosen microphone that is not connected",
             u"usb_mic_gone"_s,
             std::nullopt,
             QString(),
             {u"selected mic usb_mic_gone unavailable — falling back to default"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each case, so that the fallback line is expected in the one case that causes
        // it.
        logLines.clear();
        store->setSelectedUID(c.chosen);
        const PreparedCapture prepared = provider.makeCapture(CaptureSourceMode::microphone, false);
        ASSERT_TRUE(prepared.capture);
        EXPECT_NE(dynamic_cast<CaptureSession*>(prepared.capture.get()), nullptr);
        EXPECT_EQ(prepared.micName, c.micName);
        // The description holds the index of the source as text, not its UID; an empty UID in the
        // table stands for no description.
        EXPECT_EQ(prepared.micDeviceDescription,
                  c.deviceUID.isEmpty() ? std::nullopt : std::optional<QString>(sourceIndex(c.deviceUID)));
        EXPECT_EQ(logLines, c.log);
        EXPECT_TRUE(ownRecordStreamSources().isEmpty()) << "the coordinator starts the capture";
    }
}

TEST_F(DesktopRecordingCaptureProviderTest, BuiltSessionsRecordTheChosenMicrophoneAsFortyEightKilohertzAAC)
{
    loadProbeMicrophone();
    // Echo cancellation runs only on a built-in default input.
    test::LoadedModule internal({u"module-remap-source"_s, u"master=mic_feed.monitor"_s, u"source_name=desk_probe_internal"_s,
                                 u"channels=1"_s,
                                 u"source_properties=\"device.description=ProbeInternal device.form_factor=internal\""_s});
    struct Case {
        const char* name;
        std::optional<QString> chosen;
        QString defaultSource;
        // The sink the tone is played into; it must be the one that feeds the expected source, or
        // the recording stays silent.
        QString feed;
        QString expectedSource;
        bool echoCancellation;
    };
    // In the second case the default stays virtual_mic while the tone goes to desk_probe_feed, so
    // a session that ignored the choice would record no tone. The third case makes the built-in
    // input the default, as echo cancellation needs.
    const std::array cases{
        Case{"the default input", std::nullopt, u"virtual_mic"_s, u"mic_feed"_s, u"virtual_mic"_s, false},
        Case{"a chosen input", u"desk_probe_mic"_s, u"virtual_mic"_s, u"desk_probe_feed"_s, u"desk_probe_mic"_s, false},
        Case{"a built-in default input with echo cancellation", std::nullopt, u"desk_probe_internal"_s, u"mic_feed"_s,
             u"desk_probe_internal"_s, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store->setSelectedUID(c.chosen);
        // Set before the session is built, since without a choice the provider goes by the default
        // of that moment.
        test::pactl({QStringLiteral("set-default-source"), c.defaultSource});
        const QString tone = files.tone(1000, 2.0, 0.4);
        const PreparedCapture prepared = provider.makeCapture(CaptureSourceMode::microphone, c.echoCancellation);
        RecordingCapturing& capture = *prepared.capture;
        Drain segments(capture.segments());
        capture.start();
        // With echo cancellation a second stream reads what the speakers play.
        EXPECT_TRUE(ownRecordStreamSources().contains(sourceIndex(c.expectedSource))) << c.expectedSource.toStdString();
        EXPECT_EQ(capture.echoCancellationActive(), c.echoCancellation);
        {
            // The player lives in a block of its own, so it is gone before the capture is stopped.
            test::Player player(tone, c.feed);
            ASSERT_TRUE(test::waitUntil(
                [&] {
                    // Emptied at every poll while the tone plays. waitForEnd(0) only asks whether
                    // the player is done, so the polling goes on in between.
                    segments.take();
                    return player.waitForEnd(0);
                },
                30s));
        }
        stop(capture);
        const Recording recording = decode(segments.take());
        // ffprobe writes the sample rate and bit rate as strings but the channel count as a
        // number, hence the different conversions.
        EXPECT_EQ(recording.stream.value(u"codec_name"_s).toString(), u"aac"_s);
        EXPECT_EQ(recording.stream.value(u"sample_rate"_s).toString(), u"48000"_s);
        EXPECT_EQ(recording.stream.value(u"channels"_s).toInt(), 1);
        // The encoder's rate control holds the bit rate near its target.
        EXPECT_NEAR(recording.stream.value(u"bit_rate"_s).toString().toDouble(), 64000.0, 8000.0);
        // Only the tone's own frequency is measured, so noise or silence from a wrong source does
        // not pass as a recording.
        EXPECT_GT(test::toneLevel(recording.samples, 1000), 0.05);
    }
}

TEST_F(DesktopRecordingCaptureProviderTest, SelectingAndApplyingMovesARunningCaptureToAnotherMicrophone)
{
    loadProbeMicrophone();
    const PreparedCapture prepared = provider.makeCapture(CaptureSourceMode::microphone, false);
    RecordingCapturing& capture = *prepared.capture;
    Drain segments(capture.segments());
    capture.start();
    // Compares the whole list: without echo cancellation there is exactly one record stream.
    ASSERT_EQ(ownRecordStreamSources(), QStringList{sourceIndex(u"virtual_mic"_s)});

    // Selecting stores the choice, in the store and in the defaults, and returns the microphone's
    // name. The running stream moves only with switchMicrophone().
    EXPECT_EQ(provider.selectMicrophone(QStringLiteral("desk_probe_mic")), QStringLiteral("ProbeMic"));
    EXPECT_EQ(store->selectedUID(), QStringLiteral("desk_probe_mic"));
    EXPECT_EQ(defaults.stringValue(QStringLiteral("orvane.selectedMicUID")), QStringLiteral("desk_probe_mic"));
    EXPECT_EQ(ownRecordStreamSources(), QStringList{sourceIndex(u"virtual_mic"_s)}) << "selecting alone switches nothing";
    provider.switchMicrophone(capture);
    // Polled, since the stream may show up on the new source some time after the call returns.
    EXPECT_TRUE(test::waitUntil([&] { return ownRecordStreamSources() == QStringList{sourceIndex(u"desk_probe_mic"_s)}; }));
    {
        // This tone goes only into the second microphone's feed, so finding 700 Hz in the
        // recording proves that the session really read from it.
        test::Player player(files.tone(700, 2.0, 0.4), QStringLiteral("desk_probe_feed"));
        ASSERT_TRUE(test::waitUntil(
            [&] {
                segments.take();
                return player.waitForEnd(0);
            },
            30s));
    }

    // Back to the system default: the choice is cleared and the default named.
    EXPECT_EQ(provider.selectMicrophone(std::nullopt), QStringLiteral("VirtualMic"));
    // Choosing the default removes the key instead of storing the default's UID, so a later change
    // of the system default is followed.
    EXPECT_FALSE(defaults.contains(QStringLiteral("orvane.selectedMicUID")));
    provider.switchMicrophone(capture);
    EXPECT_TRUE(test::waitUntil([&] { return ownRecordStreamSources() == QStringList{sourceIndex(u"virtual_mic"_s)}; }));
    stop(capture);

    // One recording spans both switches: the segments from before, between and after them are
    // decoded as a single file.
    const Recording recording = decode(segments.take());
    EXPECT_GT(test::toneLevel(recording.samples, 700), 0.05) << "the switched-to microphone was recorded";
}

TEST_F(DesktopRecordingCaptureProviderTest, ApplyingWithoutASelectionSwitchesToTheSystemDefault)
{
    loadProbeMicrophone();
    // Set on the store and not through selectMicrophone(), so the session starts on this
    // microphone while the provider has no pending selection.
    store->setSelectedUID(QStringLiteral("desk_probe_mic"));
    const PreparedCapture prepared = provider.makeCapture(CaptureSourceMode::microphone, false);
    prepared.capture->start();
    ASSERT_EQ(ownRecordStreamSources(), QStringList{sourceIndex(u"desk_probe_mic"_s)});
    EXPECT_EQ(provider.pendingMicSelection(), std::nullopt);
    // Goes by the pending selection and not by the stored one, so with none pending the stream
    // moves to the default although the store still names desk_probe_mic.
    provider.switchMicrophone(*prepared.capture);
    EXPECT_TRUE(test::waitUntil([&] { return ownRecordStreamSources() == QStringList{sourceIndex(u"virtual_mic"_s)}; }));
    stop(*prepared.capture);
}

TEST_F(DesktopRecordingCaptureProviderTest, ApplyingFailsForACaptureThatIsNoRunningSession)
{
    // Another implementation of RecordingCapturing, which has no microphone session to switch.
    test::ToneCapture tone;
    const PreparedCapture unstarted = provider.makeCapture(CaptureSourceMode::microphone, false);
    struct Case {
        const char* name;
        RecordingCapturing* capture;
    };
    const std::array cases{
        Case{"another kind of capture", &tone},
        Case{"a session that was never started", unstarted.capture.get()},
    };
    // Makes a selection first, so that the failure is due to the capture and not to a missing
    // choice.
    provider.selectMicrophone(std::nullopt);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            provider.switchMicrophone(*c.capture);
            // Reached only when nothing was thrown. An exception of another type is not caught
            // here and fails the test by itself.
            ADD_FAILURE() << "the switch succeeded";
        } catch (const CaptureSession::SessionError& error) {
            // Both cases give the same error, so a caller need not tell a foreign capture from a
            // session that was not started.
            EXPECT_EQ(error.kind(), CaptureSession::SessionError::Kind::notStarted);
            EXPECT_EQ(error.description(), u"CaptureSession not started"_s);
        }
    }
    // The refused switch must not have started the other capture as a side effect.
    EXPECT_EQ(tone.startCalls, 0);
}

} // namespace
} // namespace orvane
