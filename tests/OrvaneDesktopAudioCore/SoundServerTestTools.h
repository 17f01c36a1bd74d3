#pragma once

#include <QMutex>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <thread>
#include <vector>

namespace orvane::test {

// Runs pactl against the test's sound server; throws std::runtime_error with
// its error output when it fails.
QString pactl(const QStringList& arguments);

// A module loaded for the length of a test.
class LoadedModule {
public:
    explicit LoadedModule(const QStringList& arguments);
    ~LoadedModule();
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    void unload();
    QString index() const { return m_index; }

private:
    QString m_index;
};

// A PulseAudio daemon of the test's own, with the test session's devices
// (the speakers and the microphone feed as null sinks, the virtual microphone
// on the feed's monitor, the defaults set alike), in a runtime folder and on
// a socket of its own: a test that kills the sound server kills this one,
// never the session's that every other test shares. use() points this
// process (libpulse, pactl, paplay) at it; children inherit that.
class PrivateSoundServer {
public:
    PrivateSoundServer();
    ~PrivateSoundServer();
    PrivateSoundServer(const PrivateSoundServer&) = delete;
    PrivateSoundServer& operator=(const PrivateSoundServer&) = delete;

    // "unix:<socket>", as PULSE_SERVER names it.
    QString serverString() const;
    // Sets PULSE_SERVER of this process until the server goes.
    void use();
    // SIGKILL, as a crash does; the socket stays behind, as it would.
    void kill();
    // SIGSTOP: the server hangs with its socket open and answers nothing
    // until resume() (SIGCONT).
    void pause();
    void resume();
    // Starts it again on the same socket, with the same devices; returns
    // once it answers. Throws std::runtime_error when it does not.
    void start();
    bool isRunning() const;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_daemon;
    QByteArray m_previousServer;
    bool m_used = false;
};

// Known audio made by sox or espeak-ng, in a folder that lives as long as it.
class AudioFiles {
public:
    AudioFiles();
    QString tone(double frequency, double seconds, double volume = 0.5);
    // A clock: second k is a sine of clockFrequency(k), so that what is
    // heard of it shows any second missing, repeated or out of order.
    QString clockTone(int seconds, double volume = 0.4);
    QString speech(const QString& text);

private:
    QTemporaryDir m_dir;
    int m_counter = 0;
};

// A paplay process that plays a file into a sink (with extra stream
// properties) until it ends or the object goes.
class Player {
public:
    Player(const QString& file, const QString& sink, const QStringList& properties = {});
    ~Player();
    bool waitForEnd(int milliseconds = 30000);

private:
    std::unique_ptr<QProcess> m_process;
};

// A microphone that hears a clock tone (second k a sine of clockFrequency(k))
// as a sound card would: a source of its own on the server (a pipe source,
// the default source while it lives), fed in real time, silence before and
// after the tone. A tone played into a null sink and heard on its monitor
// is rendered ahead and rewound by the server: after a hang its monitor
// hands any recorder (parec as well) pieces twice or out of order. A pipe
// is read once, in order: a hung server leaves it full, and once it answers
// it reads what waited.
class ClockMicrophone {
public:
    explicit ClockMicrophone(int seconds, double volume = 0.4);
    ~ClockMicrophone();
    ClockMicrophone(const ClockMicrophone&) = delete;
    ClockMicrophone& operator=(const ClockMicrophone&) = delete;

    // The tone, from now on.
    void start();
    // True once the whole tone and a moment of silence after it are in the
    // pipe.
    bool waitForEnd(int milliseconds = 30000) const;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<LoadedModule> m_module;
    QString m_previousDefault;
    int m_seconds;
    double m_volume;
    std::atomic<bool> m_started{false};
    std::atomic<bool> m_ended{false};
    std::atomic<bool> m_stopping{false};
    std::thread m_writer;
};

// A recording client posing as a meeting application: parec on the
// virtual microphone with the given stream properties ("application.id=...").
class FakeMeetingApp {
public:
    explicit FakeMeetingApp(const QStringList& properties);
    ~FakeMeetingApp();
    void exit();
    std::int32_t pid() const;

private:
    std::unique_ptr<QProcess> m_process;
};

// This process's record streams (source outputs) on the server, by index.
QStringList sourceOutputIndexes();
int openFileDescriptors();
int threadCount();

// An MP4 file's audio, decoded by ffmpeg to 48 kHz mono float samples.
std::vector<float> decodeMP4(const QByteArray& file);
// An audio file (a path, or a URL ffmpeg reads), decoded the same way.
std::vector<float> decodeAudio(const QString& pathOrUrl);

double rms(std::span<const float> samples);
// The RMS of the part of the signal at the frequency (Goertzel).
double toneLevel(std::span<const float> samples, double frequency, double sampleRate = 48000);
// The same, measured in tenths of a second and averaged by power, for a mix:
// where a source stalls and comes back, its tone jumps in phase, and over
// one long stretch the tone's two sides of that jump can cancel each other
// out.
double toneLevelAcrossJumps(std::span<const float> samples, double frequency, double sampleRate = 48000);
double decibels(double ratio);

double clockFrequency(int second);
// The seconds of a clock tone of `seconds` seconds heard in the samples, in
// the order heard, each with how many quarter seconds carried it; silence
// between two stretches of one second (a stall in it) joins them.
struct HeardSecond {
    int second = 0;
    int quarters = 0;

    friend bool operator==(const HeardSecond&, const HeardSecond&) = default;
};
std::vector<HeardSecond> clockSecondsHeard(std::span<const float> samples, int seconds, double sampleRate = 48000);

} // namespace orvane::test

namespace orvane::test {

// Plays a sine into a sink from this very process, on a thread of its own,
// until the object goes: the application's own playback.
class OwnPlayback {
public:
    OwnPlayback(const QString& sink, double frequency, double amplitude = 0.4);
    ~OwnPlayback();
    OwnPlayback(const OwnPlayback&) = delete;
    OwnPlayback& operator=(const OwnPlayback&) = delete;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// Keeps what a capture logs; the capture logs from its audio thread too.
class LogRecorder {
public:
    std::function<void(const QString&)> logger();
    QStringList lines() const;
    bool contains(const QString& text) const;

private:
    mutable QMutex m_lock;
    QStringList m_lines;
};

// Records a source with parec as mono float samples while it lives.
class Recorder {
public:
    explicit Recorder(const QString& source);
    ~Recorder();
    std::vector<float> samples();

private:
    std::unique_ptr<QProcess> m_process;
    QByteArray m_bytes;
};

} // namespace orvane::test
