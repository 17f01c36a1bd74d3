// The program itself on a desktop (DesktopSession.h) while its sound server
// fails under a live recording, as a laptop's does during a meeting: the
// microphone's source goes (the server makes the speakers' monitor its
// default) and comes back, then the sound server is killed and started
// again; or the sound server hangs for a while. The recording goes on through both, the user is told in the tray
// panel and the pill while a source is gone, the time stands still while
// nothing is captured, and the back-end has every chunk. The sound server is
// a PulseAudio daemon of the test's own, which the desktop session is
// pointed at: the test session's, which every other test shares, is never
// touched.
#include "DesktopSession.h"

#include "OrvaneDesktopAudioCore/SoundServerTestTools.h"

namespace orvane::test {
namespace {

const QStringList virtualMicModule{u"module-remap-source"_s,   u"master=mic_feed.monitor"_s,
                                   u"source_name=virtual_mic"_s, u"channels=1"_s,
                                   u"channel_map=mono"_s,        u"source_properties=device.description=VirtualMic"_s};

struct SoundFaultsEndToEnd : DesktopSessionTest {
    // Before SetUp: the desktop session takes the caller's sound server.
    SoundFaultsEndToEnd() { server.use(); }

    // A shown node whose name holds the text.
    std::optional<Node> shownContaining(const QString& text) const
    {
        return accessibility->find(
            [&](const Node& node) { return accessibility->name(node).contains(text) && accessibility->isShowing(node); });
    }

    // The recording's time as the panel (and the pill) show it, in seconds.
    std::optional<int> shownElapsed() const
    {
        static const QRegularExpression timePattern(u"^(?:(\\d+):)?(\\d+):(\\d\\d)$"_s);
        std::optional<int> seconds;
        accessibility->find([&](const Node& node) {
            const QRegularExpressionMatch match = timePattern.match(accessibility->name(node));
            if (!match.hasMatch() || !accessibility->isShowing(node))
                return false;
            seconds = match.captured(1).toInt() * 3600 + match.captured(2).toInt() * 60 + match.captured(3).toInt();
            return true;
        });
        return seconds;
    }

    // The sources the program's microphone streams record from.
    QStringList microphoneSources() const
    {
        QStringList sources;
        QString source;
        for (const QString& raw : pactl({u"list"_s, u"source-outputs"_s}).split(u'\n')) {
            const QString line = raw.trimmed();
            if (line.startsWith(u"Source Output #"_s))
                source.clear();
            else if (line.startsWith(u"Source: "_s))
                source = line.mid(8);
            else if (line == u"media.name = \"Orvane microphone\""_s)
                sources << source;
        }
        return sources;
    }

    QString sourceIndex(const QString& name) const
    {
        for (const QString& line : pactl({u"list"_s, u"short"_s, u"sources"_s}).split(u'\n'))
            if (line.section(u'\t', 1, 1) == name)
                return line.section(u'\t', 0, 0);
        return {};
    }

    QString virtualMicModuleIndex() const
    {
        for (const QString& line : pactl({u"list"_s, u"short"_s, u"modules"_s}).split(u'\n'))
            if (line.section(u'\t', 1, 1) == u"module-remap-source"_s && line.contains(u"source_name=virtual_mic"_s))
                return line.section(u'\t', 0, 0);
        return {};
    }

    PrivateSoundServer server;
};

TEST_F(SoundFaultsEndToEnd, TheRecordingGoesOnWhenTheMicrophoneLeavesAndTheSoundServerRestarts)
{
    ASSERT_TRUE(startProgram()) << "the local back-end did not start";
    ASSERT_NO_FATAL_FAILURE(signInFromSetup());

    AudioFiles files;
    const QString voiceTone = files.tone(440, 120.0, 0.4);
    const QString callTone = files.tone(660, 120.0, 0.4);
    auto voice = std::make_unique<Player>(voiceTone, u"mic_feed"_s);
    auto call = std::make_unique<Player>(callTone, u"speakers"_s);
    ASSERT_NO_FATAL_FAILURE(openTrayPanel());
    ASSERT_NO_FATAL_FAILURE(clickNamed(u"Start opptak"_s));
    ASSERT_TRUE(waitForNamed(u"Stopp"_s, AccessibilityBus::pushButton, 60s)) << applicationLog().right(4000).toStdString();
    ASSERT_TRUE(waitUntil([&] { return shownElapsed().value_or(0) >= 3; }, 30s)) << "the time does not run";
    EXPECT_EQ(microphoneSources(), QStringList{sourceIndex(u"virtual_mic"_s)});

    // The microphone's source goes; the server's default input becomes a
    // monitor, which is never taken for the microphone.
    const QString module = virtualMicModuleIndex();
    ASSERT_FALSE(module.isEmpty());
    pactl({u"unload-module"_s, module});
    ASSERT_TRUE(waitUntil([&] { return shownContaining(u"Mikrofonen er borte"_s).has_value(); }, 30s))
        << applicationLog().right(4000).toStdString();
    EXPECT_TRUE(waitForNamed(u"Ingen mikrofon"_s, std::nullopt, 10s)) << "the pill does not say it";
    EXPECT_TRUE(accessibility->named(u"Tar opp"_s).has_value()) << "the system audio is still recorded";
    screenshot(u"sound-faults-microphone-gone"_s);
    EXPECT_TRUE(microphoneSources().isEmpty()) << "the microphone records from " << microphoneSources().join(u' ').toStdString();
    // The system audio is recorded meanwhile: the time runs on.
    const int withoutMicrophone = shownElapsed().value_or(0);
    EXPECT_TRUE(waitUntil([&] { return shownElapsed().value_or(0) >= withoutMicrophone + 3; }, 30s));

    // It comes back, and is taken at once.
    LoadedModule returned(virtualMicModule);
    ASSERT_TRUE(waitUntil([&] { return !shownContaining(u"Mikrofonen er borte"_s).has_value(); }, 30s))
        << applicationLog().right(4000).toStdString();
    EXPECT_TRUE(waitUntil([&] { return microphoneSources() == QStringList{sourceIndex(u"virtual_mic"_s)}; }, 30s))
        << microphoneSources().join(u' ').toStdString();

    // The sound server is killed; nothing is captured, and the views say so
    // instead of running the time on.
    voice.reset();
    call.reset();
    server.kill();
    ASSERT_TRUE(waitUntil([&] { return shownContaining(u"Opptaket står stille"_s).has_value(); }, 30s))
        << applicationLog().right(4000).toStdString();
    EXPECT_TRUE(waitForNamed(u"Ingen lyd"_s, std::nullopt, 10s));
    EXPECT_FALSE(accessibility->named(u"Tar opp"_s).has_value());
    screenshot(u"sound-faults-server-gone"_s);
    const std::optional<int> stoodAt = shownElapsed();
    ASSERT_TRUE(stoodAt);
    // Gone long enough for the capture to count as stalled (5 s), as a
    // restart takes.
    ASSERT_TRUE(waitUntil([&] { return applicationLog().contains(u"capture stalled — no audio frames for"_s); }, 30s));
    EXPECT_LE(shownElapsed().value_or(0), *stoodAt + 1) << "the time ran on while nothing was captured";

    // It is started again: the capture connects again and the recording goes on.
    server.start();
    voice = std::make_unique<Player>(voiceTone, u"mic_feed"_s);
    call = std::make_unique<Player>(callTone, u"speakers"_s);
    ASSERT_TRUE(waitUntil([&] { return !shownContaining(u"Opptaket står stille"_s).has_value(); }, 30s))
        << applicationLog().right(4000).toStdString();
    EXPECT_TRUE(waitForNamed(u"Tar opp"_s, std::nullopt, 10s));
    const int afterReturn = shownElapsed().value_or(0);
    ASSERT_TRUE(waitUntil([&] { return shownElapsed().value_or(0) >= afterReturn + 3; }, 30s))
        << applicationLog().right(4000).toStdString();
    EXPECT_EQ(microphoneSources(), QStringList{sourceIndex(u"virtual_mic"_s)});
    EXPECT_TRUE(applicationLog().contains(u"capture recovered — audio frames flowing again"_s));
    ASSERT_NO_FATAL_FAILURE(clickNamed(u"Stopp"_s));

    // The back-end has every chunk the recording made, once: as many
    // seconds as chunks, in an audio file as long.
    const QJsonObject input = completedInput();
    ASSERT_FALSE(input.isEmpty()) << QJsonDocument(backendRecords()).toJson().toStdString();
    const QRegularExpressionMatch stop =
        QRegularExpression(u"stop recording: chunks=(\\d+) acks=\\d+ bytes=\\d+ queued=\\d+ stranded=(\\d+)"_s)
            .match(applicationLog());
    ASSERT_TRUE(stop.hasMatch()) << applicationLog().right(4000).toStdString();
    const qint64 chunks = stop.captured(1).toLongLong();
    EXPECT_EQ(stop.captured(2).toInt(), 0);
    const qint64 durationMs = input.value(u"total_duration_ms"_s).toInteger();
    EXPECT_GE(durationMs, chunks * 1000) << "chunks missing at the back-end";
    EXPECT_LE(durationMs, (chunks + 2) * 1000);
    const QString api = QRegularExpression(u"back-end\\s+(http\\S+)"_s).match(app->output).captured(1);
    ASSERT_FALSE(api.isEmpty()) << app->output.toStdString();
    const QString probed = run(u"ffprobe"_s,
                               {u"-v"_s, u"error"_s, u"-show_entries"_s, u"format=duration"_s, u"-of"_s,
                                u"default=noprint_wrappers=1:nokey=1"_s,
                                QUrl(api).resolved(QUrl(u"local-audio/"_s + input.value(u"id"_s).toString())).toString()},
                               env);
    EXPECT_NEAR(probed.toDouble() * 1000, double(durationMs), 1500) << probed.toStdString();
    EXPECT_FALSE(applicationLog().contains(u"recovery failed: Bad state"_s));
}

// The sound server hangs (SIGSTOP) for twenty seconds of a recording while
// a clock tone plays into the microphone. The views say that nothing is
// captured while it hangs; afterwards the back-end's audio has every second
// of the tone once and in order.
TEST_F(SoundFaultsEndToEnd, AHungSoundServerIsToldAndEverySecondOfTheToneIsKeptInOrder)
{
    constexpr int clockSeconds = 30;
    ClockMicrophone clock(clockSeconds);
    ASSERT_TRUE(startProgram()) << "the local back-end did not start";
    ASSERT_NO_FATAL_FAILURE(signInFromSetup());
    ASSERT_NO_FATAL_FAILURE(openTrayPanel());
    ASSERT_NO_FATAL_FAILURE(clickNamed(u"Start opptak"_s));
    ASSERT_TRUE(waitForNamed(u"Stopp"_s, AccessibilityBus::pushButton, 60s)) << applicationLog().right(4000).toStdString();
    clock.start();
    ASSERT_TRUE(waitUntil([&] { return shownElapsed().value_or(0) >= 10; }, 30s)) << "the time does not run";
    {
        // Answers again whatever the test meets meanwhile.
        struct Hang {
            PrivateSoundServer& server;
            explicit Hang(PrivateSoundServer& s) : server(s) { server.pause(); }
            ~Hang() { server.resume(); }
        } hang(server);
        const auto hungAt = std::chrono::steady_clock::now();
        ASSERT_TRUE(waitUntil([&] { return shownContaining(u"Opptaket står stille"_s).has_value(); }, 20s))
            << applicationLog().right(4000).toStdString();
        EXPECT_TRUE(waitForNamed(u"Ingen lyd"_s, std::nullopt, 10s)) << "the pill does not say it";
        screenshot(u"sound-faults-server-hangs"_s);
        bool untold = false;
        waitUntil(
            [&] {
                untold = untold || !shownContaining(u"Opptaket står stille"_s).has_value();
                return std::chrono::steady_clock::now() >= hungAt + 20s;
            },
            30s);
        EXPECT_FALSE(untold) << "told only for a while";
    }
    ASSERT_TRUE(waitUntil([&] { return !shownContaining(u"Opptaket står stille"_s).has_value(); }, 30s))
        << applicationLog().right(4000).toStdString();
    ASSERT_TRUE(waitUntil([&] { return clock.waitForEnd(0); }, 60s));
    ASSERT_NO_FATAL_FAILURE(clickNamed(u"Stopp"_s));

    const QJsonObject input = completedInput();
    ASSERT_FALSE(input.isEmpty()) << QJsonDocument(backendRecords()).toJson().toStdString();
    const QString api = QRegularExpression(u"back-end\\s+(http\\S+)"_s).match(app->output).captured(1);
    ASSERT_FALSE(api.isEmpty()) << app->output.toStdString();
    const std::vector<float> stored =
        decodeAudio(QUrl(api).resolved(QUrl(u"local-audio/"_s + input.value(u"id"_s).toString())).toString());
    const std::vector<HeardSecond> heard = clockSecondsHeard(stored, clockSeconds);
    QStringList shown;
    for (const auto& second : heard)
        shown << u"%1×%2"_s.arg(second.second).arg(second.quarters);
    const std::string trace = shown.join(u' ').toStdString() + "\n" + applicationLog().right(6000).toStdString();
    // The tone starts a moment after the recording does: from its first
    // second on, each one once, in order, to the last.
    ASSERT_EQ(int(heard.size()), clockSeconds) << trace;
    for (int k = 0; k < clockSeconds; ++k) {
        EXPECT_EQ(heard[std::size_t(k)].second, k) << trace;
        EXPECT_LE(heard[std::size_t(k)].quarters, 6) << "second " << k << "\n" << trace;
        if (k > 0)
            EXPECT_GE(heard[std::size_t(k)].quarters, 3) << "second " << k << "\n" << trace;
    }
}

} // namespace
} // namespace orvane::test
