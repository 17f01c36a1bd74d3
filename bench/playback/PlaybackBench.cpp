// Time to first sound for a one-hour recording: from the press of play until
// the player reports a position past zero while playing, with the audio
// (fragmented MP4, AAC at 64 kbit/s, one-second fragments, as the recorder
// writes it) served on loopback by the tests' storage peer. Also reported:
// the time until the media was loaded (fetched and its container read).
//   PlaybackBench                      one hour, three rounds
//   ORVANE_BENCH_SECONDS=600 ORVANE_BENCH_ROUNDS=5 PlaybackBench
#include "OrvaneAppCore/Playback/AudioPlayerModel.h"

#include "common/Setting.h"
#include "common/Verdict.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <vector>

namespace {

using namespace orvane;


// Measures how long the player needs from the press of play to the first sound, over several
// rounds on one generated recording. main has ffmpeg write a sine tone into a temporary folder,
// starts a node process to serve that folder, and learns the port from its output. Each round
// builds a fresh AudioPlayerModel and turns the event loop with spinUntil until the position moves
// or loading fails. Both times of each round are collected and reduced by median, and only the
// time to sound is judged against a goal.
void makeRecording(const QString& path, long seconds)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-f"),
                  QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("sine=frequency=440:sample_rate=48000:duration=%1").arg(seconds), QStringLiteral("-c:a"),
                  QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("64k"), QStringLiteral("-movflags"),
                  QStringLiteral("+frag_keyframe+empty_moov+default_base_moof"), QStringLiteral("-frag_duration"),
                  QStringLiteral("1000000"), path});
    // Waits up to ten minutes. The wait also fails when ffmpeg could not be started, and then the
    // error text may be empty.
    if (!ffmpeg.waitForFinished(600000) || ffmpeg.exitCode() != 0)
        throw std::runtime_error("ffmpeg could not make the recording: " + ffmpeg.readAllStandardError().toStdString());
}

// Turns the event loop until condition holds, and returns false once timeoutMs has passed. Work
// that depends on events could not advance under a plain sleep. The condition is tested before the
// deadline, so one that already holds succeeds even with a timeout of 0.
bool spinUntil(const std::function<bool()>& condition, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(500);
    }
    return true;
}

// Sorts its own copy, so the caller's order stays. values must not be empty. An even count gives
// the upper middle value: with 4 rounds, index 4 / 2 = 2 is the third smallest.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    // Set before QGuiApplication, which reads the platform while it is built. A platform given
    // from outside is kept; the media backend is replaced in any case.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    qputenv("QT_MEDIA_BACKEND", "gstreamer");
    QGuiApplication app(argc, argv);
    const long seconds = bench::setting("ORVANE_BENCH_SECONDS", 3600);
    const long rounds = bench::setting("ORVANE_BENCH_ROUNDS", 3);

    QTemporaryDir media;
    const QString file = media.filePath(QStringLiteral("recording.m4a"));
    std::printf("making %ld s of recorded audio\n", seconds);
    std::fflush(stdout);
    makeRecording(file, seconds);
    std::printf("recording: %.1f MB\n", double(QFileInfo(file).size()) / 1e6);

    QProcess peer;
    peer.setWorkingDirectory(QStringLiteral(ORVANE_PEERS_DIR));
    peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    peer.start(QStringLiteral("node"), {QStringLiteral(ORVANE_PEERS_DIR "/audio.mjs"), media.path()});
    quint16 port = 0;
    // Ends when a port is found, or when 20 seconds pass without new output or the process ends.
    // canReadLine leaves a half-received line in the buffer until the rest arrives.
    while (port == 0 && peer.waitForReadyRead(20000)) {
        while (peer.canReadLine()) {
            const QByteArray line = peer.readLine().trimmed();
            // The prefix is 10 characters long, so "listening 40123" gives 40123. Text that is no
            // number gives 0 and the wait goes on.
            if (line.startsWith("listening "))
                port = quint16(line.mid(10).toUInt());
        }
    }
    if (port == 0) {
        std::fprintf(stderr, "the storage peer did not start\n");
        return 1;
    }
    const QUrl address(QStringLiteral("http://127.0.0.1:%1/audio/recording.m4a").arg(port));

    QNetworkAccessManager network;
    std::vector<double> loaded;
    std::vector<double> sounding;
    for (long round = 0; round < rounds; ++round) {
        AudioPlayerModel model(double(seconds), [address]() -> QCoro::Task<QUrl> { co_return address; }, network);
        QElapsedTimer clock;
        double loadedMs = -1;
        // Connected before play is requested, so that no change is missed. loadedMs stays -1 if
        // loading has not ended by the time the round is reported.
        QObject::connect(&model, &AudioPlayerModel::isLoadingChanged, &model, [&] {
            if (!model.isLoading())
                loadedMs = double(clock.nsecsElapsed()) / 1e6;
        });
        clock.start();
        model.requestTogglePlay();
        // A load error ends the wait as well, so a failed round does not use up the two minutes;
        // the test below tells the two outcomes apart.
        const bool sounded =
            spinUntil([&] { return model.loadError() || (model.isPlaying() && model.currentTime() > 0); }, 120000);
        if (!sounded || model.loadError()) {
            std::fprintf(stderr, "round %ld: the audio did not play\n", round + 1);
            peer.kill();
            peer.waitForFinished();
            return 1;
        }
        const double soundMs = double(clock.nsecsElapsed()) / 1e6;
        std::printf("round %ld: loaded after %.0f ms, sounding after %.0f ms\n", round + 1, loadedMs, soundMs);
        std::fflush(stdout);
        loaded.push_back(loadedMs);
        sounding.push_back(soundMs);
        model.pause();
    }
    peer.kill();
    peer.waitForFinished();

    std::printf("playback.loaded_median_ms %.0f (information)\n", median(loaded));
    // The player reports its position four times a second: the figure is
    // late by up to 250 ms.
    bench::printVerdict("playback.first_sound_median_ms", median(sounding), bench::Goal::atMost, 1500.0, 0);
    return 0;
}
