#include "OrvaneAppCore/Playback/AudioPlayerModel.h"
#include "OrvaneDesktopAudioCore/SoundServerTestTools.h"
#include "OrvanePlatform/Channel.h"
#include "support/NodePeer.h"
#include "support/RunTask.h"
#include "support/SignalCount.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

using namespace orvane;
using namespace orvane::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr double toneSeconds = 3.0;
constexpr double longToneSeconds = 120.0;

// Real playback: an AAC file made by ffmpeg, served by a node peer on
// loopback, played through Qt Multimedia's GStreamer back-end into the null
// sink of the test session's sound server.
struct AudioPlayerModelTest : ::testing::Test {
    static inline QTemporaryDir* media = nullptr;
    static inline NodePeer* peer = nullptr;

    static void SetUpTestSuite()
    {
        qputenv("QT_MEDIA_BACKEND", "gstreamer");
        media = new QTemporaryDir;
        QProcess ffmpeg;
        makeTone(toneSeconds, u"tone.m4a"_s);
        // Long enough that a player left behind is still playing while a test looks.
        makeTone(longToneSeconds, u"long.m4a"_s);
        // A file that claims to be audio but is not.
        QFile corrupt(media->filePath(u"corrupt.m4a"_s));
        if (!corrupt.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write the corrupt file");
        corrupt.write(QByteArray(4096, '\x5a'));
        corrupt.close();
        peer = new NodePeer(u"audio.mjs"_s, {media->path()});
        peer->start();
    }

    static void makeTone(double seconds, const QString& name)
    {
        QProcess ffmpeg;
        ffmpeg.start(u"ffmpeg"_s, {u"-nostdin"_s, u"-loglevel"_s, u"error"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                                   u"sine=frequency=440:sample_rate=48000:duration="_s + QString::number(seconds), u"-c:a"_s,
                                   u"aac"_s, u"-b:a"_s, u"64k"_s, u"-movflags"_s, u"+faststart"_s, media->filePath(name)});
        if (!ffmpeg.waitForFinished(30'000) || ffmpeg.exitCode() != 0)
            throw std::runtime_error("ffmpeg could not make the test audio: " + ffmpeg.readAllStandardError().toStdString());
    }

    // The streams this process plays into the test session's sound server,
    // by index.
    static QStringList ownStreamIndexes()
    {
        const QString own = u"application.process.id = \""_s + QString::number(QCoreApplication::applicationPid()) + u'"';
        QStringList indexes;
        for (const QString& block : pactl({u"list"_s, u"sink-inputs"_s}).split(u"Sink Input #"_s))
            if (block.contains(own))
                indexes.append(block.section(u'\n', 0, 0).trimmed());
        return indexes;
    }
    static qsizetype ownStreams() { return ownStreamIndexes().size(); }

    // What this process's one stream carries at the sound server, as mono
    // float samples: the audio after every volume and mute on its way.
    static std::vector<float> ownStreamSamples(std::size_t count)
    {
        if (!waitUntil([] { return ownStreams() == 1; }))
            throw std::runtime_error("the player has no stream of its own at the sound server");
        QProcess parec;
        parec.start(u"parec"_s, {u"--monitor-stream="_s + ownStreamIndexes().first(), u"--format=float32le"_s,
                                 u"--channels=1"_s, u"--rate=48000"_s, u"--raw"_s});
        if (!parec.waitForStarted(10'000))
            throw std::runtime_error("parec did not start");
        QByteArray bytes;
        waitUntil([&] {
            bytes += parec.readAllStandardOutput();
            return std::size_t(bytes.size()) >= count * sizeof(float);
        }, 10s);
        parec.kill();
        parec.waitForFinished(10'000);
        std::vector<float> samples(std::min(count, std::size_t(bytes.size()) / sizeof(float)));
        std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
        return samples;
    }

    static void TearDownTestSuite()
    {
        delete peer;
        delete media;
    }

    QNetworkAccessManager network;
    int providerCalls = 0;

    AudioPlayerModel::URLProvider serving(const QString& path)
    {
        return [this, url = peer->url(path)]() -> QCoro::Task<QUrl> {
            ++providerCalls;
            co_return url;
        };
    }

    struct Request {
        QString path;
        QString userAgent;
    };
    // Every request the peer has answered, in order.
    QList<Request> peerRequests()
    {
        std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(peer->url(u"/__requests"_s))));
        if (!waitUntil([&] { return reply->isFinished(); }, 10s))
            throw std::runtime_error("the audio peer does not answer");
        QList<Request> requests;
        for (const QJsonValue& entry : QJsonDocument::fromJson(reply->readAll()).array())
            requests.append({entry[u"path"_s].toString(), entry[u"userAgent"_s].toString()});
        return requests;
    }

    // The position values the model shows, in order.
    static void recordTimes(AudioPlayerModel& model, QList<double>& into)
    {
        QObject::connect(&model, &AudioPlayerModel::currentTimeChanged, &model, [&] { into.append(model.currentTime()); });
    }
};

TEST_F(AudioPlayerModelTest, PlaysToTheEndReportingLengthPositionAndEnd)
{
    AudioPlayerModel model(10.0, serving(u"/audio/tone.m4a"_s), network);
    QList<double> times;
    recordTimes(model, times);
    test::SignalCount loading(&model, &AudioPlayerModel::isLoadingChanged);

    runTask(model.togglePlay());
    EXPECT_EQ(loading.count(), 2);
    EXPECT_FALSE(model.isLoading());
    EXPECT_TRUE(model.isPlaying());
    EXPECT_EQ(model.loadError(), std::nullopt);
    // The media's own length replaces the one known beforehand.
    EXPECT_NEAR(model.duration(), toneSeconds, 0.1);

    ASSERT_TRUE(waitUntil([&] { return !model.isPlaying(); }, 15s));
    EXPECT_EQ(model.currentTime(), model.duration());
    // Ticks four times a second while playing, always moving forward.
    ASSERT_GE(times.size(), 6);
    for (qsizetype i = 1; i < times.size(); ++i)
        EXPECT_GE(times[i], times[i - 1]);

    // At the end a press starts over from the beginning.
    times.clear();
    runTask(model.togglePlay());
    EXPECT_TRUE(model.isPlaying());
    ASSERT_TRUE(waitUntil([&] { return times.size() >= 3; }, 10s));
    EXPECT_EQ(times.first(), 0.0);
    EXPECT_LT(times.last(), 1.5);
    model.pause();
    EXPECT_FALSE(model.isPlaying());
    EXPECT_EQ(providerCalls, 1);
}

TEST_F(AudioPlayerModelTest, ASeekBeforeTheFirstPlayStartsThere)
{
    AudioPlayerModel model(toneSeconds, serving(u"/audio/tone.m4a"_s), network);
    model.seek(2.0);
    EXPECT_EQ(model.currentTime(), 2.0);
    QList<double> times;
    recordTimes(model, times);
    runTask(model.togglePlay());
    ASSERT_TRUE(waitUntil([&] { return !model.isPlaying(); }, 15s));
    ASSERT_FALSE(times.isEmpty());
    for (double t : times)
        EXPECT_GE(t, 1.9);
}

TEST_F(AudioPlayerModelTest, APressNearTheEndStartsOverAndOneFurtherAwayContinues)
{
    AudioPlayerModel model(toneSeconds, serving(u"/audio/tone.m4a"_s), network);
    runTask(model.togglePlay());
    model.pause();
    const double length = model.duration();

    struct Case {
        const char* name;
        double from;
        bool startsOver;
    };
    for (const Case c :
         std::array{Case{"0.2 s before the end", length - 0.2, true}, Case{"0.3 s before the end", length - 0.3, false}}) {
        SCOPED_TRACE(c.name);
        model.seek(c.from);
        QList<double> times;
        const auto connection =
            QObject::connect(&model, &AudioPlayerModel::currentTimeChanged, &model, [&] { times.append(model.currentTime()); });
        runTask(model.togglePlay());
        ASSERT_TRUE(waitUntil([&] { return !times.isEmpty() && (times.size() >= 2 || !model.isPlaying()); }, 10s));
        if (c.startsOver)
            EXPECT_LT(times.first(), 0.5);
        else
            EXPECT_GE(times.first(), c.from - 0.05);
        QObject::disconnect(connection);
        model.pause();
    }
}

TEST_F(AudioPlayerModelTest, APressWhileLoadingIsIgnored)
{
    Channel<QUrl> addresses;
    AudioPlayerModel model(toneSeconds, [&]() -> QCoro::Task<QUrl> {
        ++providerCalls;
        const std::optional<QUrl> url = co_await addresses.next();
        co_return url.value_or(QUrl());
    }, network);
    model.requestTogglePlay();
    EXPECT_TRUE(model.isLoading());
    runTask(model.togglePlay());
    EXPECT_TRUE(model.isLoading());
    EXPECT_FALSE(model.isPlaying());

    addresses.send(peer->url(u"/audio/tone.m4a"_s));
    ASSERT_TRUE(waitUntil([&] { return model.isPlaying(); }, 10s));
    EXPECT_FALSE(model.isLoading());
    EXPECT_EQ(providerCalls, 1);
    model.pause();
}

TEST_F(AudioPlayerModelTest, AnAddressThatCannotBeHadIsReportedAndAskedForAgain)
{
    bool available = false;
    AudioPlayerModel model(toneSeconds, [&]() -> QCoro::Task<QUrl> {
        ++providerCalls;
        if (!available)
            throw std::runtime_error("HTTP 500");
        co_return peer->url(u"/audio/tone.m4a"_s);
    }, network);
    runTask(model.togglePlay());
    EXPECT_EQ(model.loadError(), u"Lyd ikke tilgjengelig"_s);
    EXPECT_FALSE(model.isLoading());
    EXPECT_FALSE(model.isPlaying());

    available = true;
    test::SignalCount errors(&model, &AudioPlayerModel::loadErrorChanged);
    runTask(model.togglePlay());
    EXPECT_EQ(errors.count(), 1);
    EXPECT_EQ(model.loadError(), std::nullopt);
    EXPECT_TRUE(model.isPlaying());
    EXPECT_EQ(providerCalls, 2);
    model.pause();
}

TEST_F(AudioPlayerModelTest, AudioThatCannotBePlayedEndsAsAnErrorNotAsPlaying)
{
    struct Case {
        const char* name;
        QString path;
    };
    const std::array cases{
        Case{"missing (404)", u"/audio/missing.m4a"_s},
        Case{"expired address (403)", u"/expired/tone.m4a"_s},
        Case{"corrupt file", u"/audio/corrupt.m4a"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        providerCalls = 0;
        AudioPlayerModel model(toneSeconds, serving(c.path), network);
        test::SignalCount playing(&model, &AudioPlayerModel::isPlayingChanged);
        runTask(model.togglePlay(), 20s);
        EXPECT_FALSE(model.isPlaying());
        EXPECT_FALSE(model.isLoading());
        EXPECT_EQ(model.loadError(), u"Lyd ikke tilgjengelig"_s);
        EXPECT_EQ(model.property("loadError").toString(), u"Lyd ikke tilgjengelig"_s);
        EXPECT_EQ(playing.count(), 0);
        EXPECT_EQ(model.duration(), toneSeconds);

        // The next press asks for a fresh address.
        runTask(model.togglePlay(), 20s);
        EXPECT_EQ(providerCalls, 2);
        EXPECT_FALSE(model.isPlaying());
    }
}

TEST_F(AudioPlayerModelTest, AModelReleasedWhilePlayingOrLoadingLeavesNothingBehind)
{
    {
        AudioPlayerModel model(longToneSeconds, serving(u"/audio/long.m4a"_s), network);
        runTask(model.togglePlay());
        ASSERT_TRUE(model.isPlaying());
        ASSERT_TRUE(waitUntil([] { return ownStreams() == 1; }));
    }
    // The tone has most of its length to go: only a released player ends it.
    EXPECT_TRUE(waitUntil([] { return ownStreams() == 0; }));

    Channel<QUrl> addresses;
    auto loading = std::make_unique<AudioPlayerModel>(toneSeconds, [&]() -> QCoro::Task<QUrl> {
        const std::optional<QUrl> url = co_await addresses.next();
        co_return url.value_or(QUrl());
    }, network);
    loading->requestTogglePlay();
    loading.reset();
    // The waiting press wakes, takes the address, finds its model gone and
    // ends quietly.
    addresses.send(peer->url(u"/audio/long.m4a"_s));
    ASSERT_TRUE(waitUntil([&] { return addresses.bufferedCount() == 0; }));
    // Released while its audio is on its way: the fetch ends with it.
    const qsizetype requestsBefore = peerRequests().size();
    auto fetching = std::make_unique<AudioPlayerModel>(toneSeconds, serving(u"/stall/long.m4a"_s), network);
    test::SignalCount fetchingSignals(fetching.get(), &AudioPlayerModel::loadErrorChanged);
    fetching->requestTogglePlay();
    ASSERT_TRUE(waitUntil([&] { return peerRequests().size() > requestsBefore; }));
    EXPECT_TRUE(fetching->isLoading());
    fetching.reset();
    EXPECT_EQ(fetchingSignals.count(), 0);

    // A player that press had started would have been made before this one.
    AudioPlayerModel after(longToneSeconds, serving(u"/audio/long.m4a"_s), network);
    runTask(after.togglePlay());
    ASSERT_TRUE(waitUntil([] { return ownStreams() >= 1; }));
    EXPECT_EQ(ownStreams(), 1);
}

// A seek while playing moves the audio there, forwards and back; the audio
// is fetched once, by the program itself.
TEST_F(AudioPlayerModelTest, ASeekWhilePlayingLandsWhereAskedAndTheProgramAloneFetchesTheAudio)
{
    const qsizetype requestsBefore = peerRequests().size();
    AudioPlayerModel model(longToneSeconds, serving(u"/audio/long.m4a"_s), network);
    runTask(model.togglePlay());
    ASSERT_TRUE(model.isPlaying());
    ASSERT_TRUE(waitUntil([&] { return model.currentTime() > 0.3; }, 10s));

    for (const double target : {90.0, 20.0}) {
        SCOPED_TRACE(target);
        model.seek(target);
        // A pause reads the player's own position.
        model.pause();
        EXPECT_GE(model.currentTime(), target - 0.1);
        EXPECT_LT(model.currentTime(), target + 3.0);
        runTask(model.togglePlay());
        ASSERT_TRUE(model.isPlaying());
    }
    model.pause();

    const QList<Request> requests = peerRequests().mid(requestsBefore);
    QList<Request> audio;
    for (const Request& request : requests)
        if (request.path.startsWith(u"/audio/"_s))
            audio.append(request);
    ASSERT_EQ(audio.size(), 1);
    EXPECT_EQ(audio.first().path, u"/audio/long.m4a"_s);
    EXPECT_FALSE(audio.first().userAgent.contains(u"GStreamer"_s, Qt::CaseInsensitive)) << audio.first().userAgent.toStdString();
}

// A listener looking for a place seeks again and again while the audio
// plays; after every seek the audio goes on from there.
TEST_F(AudioPlayerModelTest, TheAudioGoesOnAfterEverySeekOfAListenerLookingForAPlace)
{
    AudioPlayerModel model(longToneSeconds, serving(u"/audio/long.m4a"_s), network);
    runTask(model.togglePlay());
    ASSERT_TRUE(model.isPlaying());
    ASSERT_TRUE(waitUntil([&] { return model.currentTime() > 0.3; }, 10s));

    for (int seek = 0; seek < 30; ++seek) {
        SCOPED_TRACE(seek);
        const double target = seek % 2 == 0 ? 90.0 : 20.0;
        model.seek(target);
        ASSERT_TRUE(waitUntil([&] { return model.currentTime() > target + 0.4; }, 5s)) << "stood at " << model.currentTime();
        ASSERT_LT(model.currentTime(), target + 5.0);
    }
    model.pause();
}

// Players torn down while their audio plays: replaced by the next one, closed,
// closed right after a seek. None takes the process with it, and none is
// left playing.
TEST_F(AudioPlayerModelTest, PlayersTornDownMidStreamLeaveNothingPlaying)
{
    enum class Teardown { switchToNext, close, seekThenClose };
    struct Case {
        const char* name;
        Teardown teardown;
    };
    const std::array cases{Case{"switch to the next", Teardown::switchToNext}, Case{"close", Teardown::close},
                           Case{"seek, then close", Teardown::seekThenClose}};
    constexpr int rounds = 67;
    const auto playing = [&] {
        auto model = std::make_unique<AudioPlayerModel>(longToneSeconds, serving(u"/audio/long.m4a"_s), network);
        runTask(model->togglePlay());
        return model;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<AudioPlayerModel> current = playing();
        for (int round = 0; round < rounds; ++round) {
            ASSERT_TRUE(current->isPlaying()) << "round " << round;
            ASSERT_TRUE(waitUntil([&] { return current->currentTime() > 0; }, 10s)) << "round " << round;
            switch (c.teardown) {
            case Teardown::switchToNext: {
                std::unique_ptr<AudioPlayerModel> next = playing();
                current = std::move(next);
                break;
            }
            case Teardown::seekThenClose:
                current->seek(60.0);
                [[fallthrough]];
            case Teardown::close:
                current.reset();
                current = playing();
                break;
            }
        }
        current.reset();
        EXPECT_TRUE(waitUntil([] { return ownStreams() == 0; }, 10s));
    }
}

} // namespace

namespace {

// A program that records the speakers, as the program's own recording does:
// it asks the sound server for a short latency, so a player's stream runs
// dry at once when the player stops feeding it.
class SpeakersRecording {
public:
    SpeakersRecording()
    {
        m_parec.start(u"parec"_s, {u"--device=speakers.monitor"_s, u"--latency-msec=10"_s, u"--raw"_s});
        if (!m_parec.waitForStarted(10'000))
            throw std::runtime_error("parec did not start");
        m_parec.setStandardOutputFile(QProcess::nullDevice());
    }
    ~SpeakersRecording()
    {
        m_parec.kill();
        m_parec.waitForFinished(10'000);
    }

private:
    QProcess m_parec;
};

} // namespace

// While the speakers are recorded, a player that shows it plays carries the
// audio in its stream at the sound server, however its run began: from a
// place chosen before the first play, after a seek while playing, after a
// pause.
TEST_F(AudioPlayerModelTest, APlayerThatShowsItPlaysCarriesTheAudioWhileTheSpeakersAreRecorded)
{
    SpeakersRecording recording;
    enum class Start { fromTheMiddle, seekWhilePlaying, pauseThenPlay };
    struct Case {
        const char* name;
        Start start;
    };
    const std::array cases{Case{"from the middle, chosen before the first play", Start::fromTheMiddle},
                           Case{"after a seek while playing", Start::seekWhilePlaying},
                           Case{"after a pause", Start::pauseThenPlay}};
    constexpr int rounds = 8;
    constexpr double middle = longToneSeconds / 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int round = 0; round < rounds; ++round) {
            SCOPED_TRACE(round);
            AudioPlayerModel model(longToneSeconds, serving(u"/audio/long.m4a"_s), network);
            if (c.start == Start::fromTheMiddle)
                model.seek(middle);
            runTask(model.togglePlay());
            ASSERT_TRUE(model.isPlaying());
            double from = c.start == Start::fromTheMiddle ? middle : 0.0;
            ASSERT_TRUE(waitUntil([&] { return model.currentTime() > from + 0.3; }, 10s));
            switch (c.start) {
            case Start::fromTheMiddle:
                break;
            case Start::seekWhilePlaying:
                from = middle + round;
                model.seek(from);
                break;
            case Start::pauseThenPlay:
                model.pause();
                from = model.currentTime();
                runTask(model.togglePlay());
                break;
            }
            // The bar shows it playing, and its time runs.
            ASSERT_TRUE(waitUntil([&] { return model.currentTime() > from + 0.3; }, 10s));
            ASSERT_TRUE(model.isPlaying());
            const std::vector<float> samples = ownStreamSamples(24'000);
            ASSERT_EQ(samples.size(), 24'000u);
            EXPECT_GT(toneLevelAcrossJumps(samples, 440), 0.03) << "the stream carries " << rms(samples) << " RMS";
            model.pause();
        }
    }
}
