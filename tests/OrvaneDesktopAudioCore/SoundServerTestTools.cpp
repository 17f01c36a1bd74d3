/*
 * Runs sound tools and a PulseAudio daemon for tests: it sets up devices, plays known signals into
 * them, records what comes out and measures it. run() carries out short tool calls and turns a
 * failed or hung program into an exception, while processes that have to stay alive are held by
 * objects whose destructors end them. Which server is reached is state shared by the whole
 * process: use() sets PULSE_SERVER, so it has to come before the clients meant for the private
 * daemon. The clock signal ties making to measuring: clockTone() and ClockMicrophone give second k
 * the frequency clockFrequency(k), and clockSecondsHeard() searches for those same frequencies.
 */
#include "SoundServerTestTools.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <numbers>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/types.h>
#include <unistd.h>

namespace orvane::test {

namespace {
// Blocks for up to 30 seconds. A program that cannot be started, hangs, crashes or exits with a
// non-zero code ends in an exception carrying the command line and its error output. The result is
// trimmed, so callers can use a one-line answer such as a module index as it is.
QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        throw std::runtime_error((program + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')) + QStringLiteral(": ") +
                                  QString::fromUtf8(process.readAllStandardError()))
                                     .toStdString());
    }
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}
} // namespace

// Names no server, so pactl finds one through the environment it inherits: after
// PrivateSoundServer::use() that is the private daemon.
QString pactl(const QStringList& arguments)
{
    return run(QStringLiteral("pactl"), arguments);
}

// pactl load-module prints the index of the new module, and that index is what unload() needs
// later. If loading fails, pactl() throws and no object comes into being.
LoadedModule::LoadedModule(const QStringList& arguments) : m_index(pactl(QStringList{QStringLiteral("load-module")} + arguments))
{
}

LoadedModule::~LoadedModule()
{
    // The server may have been killed by the test, and then unloading fails. An exception leaving
    // a destructor would end the whole process, so it stops here.
    try {
        unload();
    } catch (const std::exception&) {
    }
}

void LoadedModule::unload()
{
    if (m_index.isEmpty())
        return;
    // The index is cleared before the call, so even when pactl throws, a second unload() or the
    // destructor does not try the same module again.
    const QString index = std::exchange(m_index, QString());
    pactl({QStringLiteral("unload-module"), index});
}

PrivateSoundServer::PrivateSoundServer()
{
    if (!m_dir.isValid())
        throw std::runtime_error("no folder for the private sound server");
    QDir(m_dir.path()).mkpath(QStringLiteral("run"));
    // mkpath() leaves the permissions to the umask; the runtime folder is narrowed to its owner
    // alone (0700) before the daemon gets it.
    QFile::setPermissions(m_dir.filePath(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDir(m_dir.path()).mkpath(QStringLiteral("state"));
    start();
}

PrivateSoundServer::~PrivateSoundServer()
{
    // The daemon goes first, while m_dir with its socket, state and log still exists; the folder
    // is removed only when the members are destroyed.
    kill();
    if (m_used) {
        // A null value means the variable was not set before use(). It is then removed rather than
        // set to an empty string.
        if (m_previousServer.isNull())
            qunsetenv("PULSE_SERVER");
        else
            qputenv("PULSE_SERVER", m_previousServer);
    }
}

QString PrivateSoundServer::serverString() const
{
    return QStringLiteral("unix:") + m_dir.filePath(QStringLiteral("native"));
}

void PrivateSoundServer::use()
{
    // Only the first call saves the old value. A second one would otherwise save this server's own
    // address, and the destructor would restore a socket that is gone.
    if (!m_used)
        m_previousServer = qgetenv("PULSE_SERVER");
    m_used = true;
    qputenv("PULSE_SERVER", serverString().toUtf8());
}

bool PrivateSoundServer::isRunning() const
{
    return m_daemon && m_daemon->state() != QProcess::NotRunning;
}

// Does nothing without a daemon, so it can be called repeatedly. SIGKILL also ends a daemon
// stopped by pause(), and waiting for the end reaps the process before its QProcess is deleted.
void PrivateSoundServer::kill()
{
    if (!m_daemon)
        return;
    if (m_daemon->state() != QProcess::NotRunning) {
        m_daemon->kill();
        m_daemon->waitForFinished(10000);
    }
    m_daemon.reset();
}

void PrivateSoundServer::pause()
{
    // The check matters beyond tidiness: processId() is 0 for a process that is not running, and
    // signalling pid 0 would stop this test's own process group. The leading :: picks the system
    // call over the member kill().
    if (isRunning())
        ::kill(pid_t(m_daemon->processId()), SIGSTOP);
}

void PrivateSoundServer::resume()
{
    if (isRunning())
        ::kill(pid_t(m_daemon->processId()), SIGCONT);
}

void PrivateSoundServer::start()
{
    // Ends a daemon that is still up, so start() also works as a restart and two daemons never
    // compete for the one socket.
    kill();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.filePath(QStringLiteral("run")));
    env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), m_dir.filePath(QStringLiteral("run")));
    env.insert(QStringLiteral("PULSE_STATE_PATH"), m_dir.filePath(QStringLiteral("state")));
    // After use() this process's environment holds the address of this very server, and the daemon
    // would inherit it.
    env.remove(QStringLiteral("PULSE_SERVER"));
    // The session's own daemon holds the sound server's name on the
    // session bus; a second one that asks for it too does not start.
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    env.remove(QStringLiteral("DISPLAY"));
    m_daemon = std::make_unique<QProcess>();
    m_daemon->setProcessEnvironment(env);
    m_daemon->setStandardOutputFile(QProcess::nullDevice());
    // Appending keeps the messages of earlier starts, so the log read on failure below can cover
    // more than the latest daemon.
    m_daemon->setStandardErrorFile(m_dir.filePath(QStringLiteral("pulseaudio.log")), QIODevice::Append);
    // Without daemonizing, the daemon stays this object's direct child, so the state, the pid and
    // the signals concern the daemon itself. -n skips the default startup script, leaving just the
    // modules given here, and the idle time of -1 keeps it up with no clients. mic_feed is loaded
    // before virtual_mic because the remap source needs its monitor: what a test plays into
    // mic_feed is heard on virtual_mic.
    m_daemon->start(
        QStringLiteral("pulseaudio"),
        {QStringLiteral("--daemonize=no"), QStringLiteral("-n"), QStringLiteral("--exit-idle-time=-1"),
         QStringLiteral("--use-pid-file=no"), QStringLiteral("--log-target=stderr"), QStringLiteral("--log-level=error"),
         QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=") + m_dir.filePath(QStringLiteral("native")),
         QStringLiteral("--load=module-null-sink sink_name=speakers rate=48000 sink_properties=device.description=Speakers"),
         QStringLiteral("--load=module-null-sink sink_name=mic_feed rate=48000 sink_properties=device.description=MicFeed"),
         QStringLiteral("--load=module-remap-source master=mic_feed.monitor source_name=virtual_mic channels=1 "
                        "channel_map=mono source_properties=device.description=VirtualMic"),
         QStringLiteral("--load=module-default-device-restore")});
    if (!m_daemon->waitForStarted(10000))
        throw std::runtime_error("pulseaudio did not start");
    // Asked on its own socket, whatever this process points at.
    const QStringList server{QStringLiteral("--server=") + serverString()};
    // A started process does not yet listen on its socket, so pactl info is tried until it
    // succeeds. The pauses alone add up to 200 × 50 ms = 10 seconds; a try that hangs can add up
    // to 5 seconds more.
    for (int i = 0; i < 200; ++i) {
        QProcess info;
        info.start(QStringLiteral("pactl"), server + QStringList{QStringLiteral("info")});
        if (info.waitForFinished(5000) && info.exitCode() == 0) {
            // The defaults are set only once the server answers, and through the explicit address,
            // since use() may not have been called yet.
            run(QStringLiteral("pactl"), server + QStringList{QStringLiteral("set-default-sink"), QStringLiteral("speakers")});
            run(QStringLiteral("pactl"),
                server + QStringList{QStringLiteral("set-default-source"), QStringLiteral("virtual_mic")});
            return;
        }
        if (m_daemon->state() == QProcess::NotRunning)
            break;
        QThread::msleep(50);
    }
    QFile log(m_dir.filePath(QStringLiteral("pulseaudio.log")));
    log.open(QIODevice::ReadOnly);
    throw std::runtime_error("the private pulseaudio did not answer: " + log.readAll().toStdString());
}

AudioFiles::AudioFiles() = default;

QString AudioFiles::tone(double frequency, double seconds, double volume)
{
    // tone(), clockTone() and speech() share the counter, so each file of this object gets its own
    // number and earlier files are not overwritten.
    const QString path = m_dir.filePath(QStringLiteral("tone%1.wav").arg(++m_counter));
    run(QStringLiteral("sox"),
        {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("48000"), QStringLiteral("-c"), QStringLiteral("1"),
         QStringLiteral("-b"), QStringLiteral("16"), path, QStringLiteral("synth"), QString::number(seconds),
         QStringLiteral("sine"), QString::number(frequency), QStringLiteral("vol"), QString::number(volume)});
    return path;
}

QString AudioFiles::clockTone(int seconds, double volume)
{
    const QString path = m_dir.filePath(QStringLiteral("clock%1.wav").arg(++m_counter));
    QStringList arguments{QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("48000"), QStringLiteral("-c"),
                          QStringLiteral("1"),  QStringLiteral("-b"), QStringLiteral("16"),    path};
    // Builds one sox effects chain per second, parted by ":", which makes sox go on to the next
    // chain when one ends and write on into the same file. For seconds = 2 and volume 0.4 this
    // gives "synth 1 sine 200 vol 0.4 : synth 1 sine 208 vol 0.4".
    for (int k = 0; k < seconds; ++k) {
        if (k > 0)
            arguments << QStringLiteral(":");
        arguments << QStringLiteral("synth") << QStringLiteral("1") << QStringLiteral("sine")
                  << QString::number(clockFrequency(k)) << QStringLiteral("vol") << QString::number(volume);
    }
    run(QStringLiteral("sox"), arguments);
    return path;
}

ClockMicrophone::ClockMicrophone(int seconds, double volume) : m_seconds(seconds), m_volume(volume)
{
    if (!m_dir.isValid())
        throw std::runtime_error("no folder for the clock microphone's pipe");
    const QString pipe = m_dir.filePath(QStringLiteral("clock"));
    // Loading the module creates the pipe and opens it for reading, so this has to come before the
    // writer thread opens the other end.
    m_module = std::make_unique<LoadedModule>(QStringList{
        QStringLiteral("module-pipe-source"), QStringLiteral("source_name=clock_mic"), QStringLiteral("file=") + pipe,
        QStringLiteral("format=s16le"), QStringLiteral("rate=48000"), QStringLiteral("channels=1"),
        QStringLiteral("source_properties=device.description=ClockMic")});
    // Read before the default is changed, so that the destructor can put it back.
    m_previousDefault = pactl({QStringLiteral("get-default-source")});
    pactl({QStringLiteral("set-default-source"), QStringLiteral("clock_mic")});
    // The thread starts last. If a pactl call above throws, the destructor does not run, and a
    // thread already running would end the process when its std::thread member was destroyed.
    m_writer = std::thread([this, pipe] {
        // The server gone, a write fails rather than ending the test.
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        // SIGPIPE goes to the thread that made the write, so blocking it in this thread is enough
        // and the rest of the process keeps its own handling.
        pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
        // Opening a pipe write-only and non-blocking fails at once when nobody reads it. The
        // thread then ends without setting m_ended, and waitForEnd() runs into its time limit.
        const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return;
        constexpr int rate = 48000;
        // 960 samples, which is 20 ms of sound or 1920 bytes.
        constexpr int block = rate / 50;
        std::vector<std::int16_t> samples(block);
        // Two separate counts: toneSample moves only after start() and picks the place in the
        // clock, while written counts silence too and sets the pace.
        std::int64_t toneSample = 0;
        std::int64_t written = 0;
        const auto began = std::chrono::steady_clock::now();
        while (!m_stopping) {
            for (std::int16_t& sample : samples) {
                double value = 0;
                // Checked for each sample, so the tone can begin inside a block. With toneSample =
                // 50000, second is 1 and the offset 2000, giving a 208 Hz sine. The frequencies
                // are whole numbers of hertz, so each second ends on a full cycle and the next one
                // joins without a click. Past the last second the value stays 0 while the count
                // goes on, which measures the silence at the end.
                if (m_started) {
                    const std::int64_t second = toneSample / rate;
                    if (second < m_seconds)
                        value = m_volume * std::sin(2 * std::numbers::pi * clockFrequency(int(second)) *
                                                    double(toneSample % rate) / rate);
                    ++toneSample;
                }
                sample = std::int16_t(std::lround(value * 32767));
            }
            const char* bytes = reinterpret_cast<const char*>(samples.data());
            std::size_t left = samples.size() * sizeof(std::int16_t);
            // Keeps at one block until the pipe has taken all of it, so nothing is dropped while
            // the server hangs. The 100 ms limit on poll() lets the loop notice m_stopping even
            // when the pipe stays full.
            while (left > 0 && !m_stopping) {
                pollfd ready{fd, POLLOUT, 0};
                if (::poll(&ready, 1, 100) <= 0)
                    continue;
                const ssize_t put = ::write(fd, bytes, left);
                // A full pipe or an interrupted call is tried again; another error, such as a
                // reader that is gone, ends the thread.
                if (put < 0 && errno != EAGAIN && errno != EINTR) {
                    ::close(fd);
                    return;
                }
                if (put > 0) {
                    bytes += put;
                    left -= std::size_t(put);
                }
            }
            // The end is reported only if this block went in completely (left is 0), not when
            // stopping cut it short. For 10 seconds of tone that is from 504000 samples after
            // start() on.
            written += block;
            // Half a second of silence after the tone lets its end through.
            if (left == 0 && toneSample >= std::int64_t(m_seconds) * rate + rate / 2)
                m_ended = true;
            // In real time; behind after a hang, it catches up at once.
            const auto due = began + std::chrono::microseconds(written * 1000000 / rate);
            // The due time is reckoned from the beginning, so delays do not add up: 960 samples
            // are due at 20000 µs. Sleeping at most 20 ms at a time keeps the destructor's wait
            // short.
            while (!m_stopping && std::chrono::steady_clock::now() < due)
                std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
                    due - std::chrono::steady_clock::now(), std::chrono::milliseconds(20)));
        }
        ::close(fd);
    });
}

ClockMicrophone::~ClockMicrophone()
{
    // The writer has to be joined before the members it uses go away. Then the old default returns
    // while the server still has both sources, and the module goes last. If restoring throws,
    // m_module is still released as a member, ahead of the folder holding its pipe.
    m_stopping = true;
    if (m_writer.joinable())
        m_writer.join();
    try {
        if (!m_previousDefault.isEmpty())
            pactl({QStringLiteral("set-default-source"), m_previousDefault});
        m_module.reset();
    } catch (const std::exception&) {
    }
}

void ClockMicrophone::start()
{
    m_started = true;
}

// Needs start() first, since without it the tone count stays at 0 and the wait ends in false. The
// flag is looked at before the clock, so a tone already over gives true even with a limit of 0.
bool ClockMicrophone::waitForEnd(int milliseconds) const
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!m_ended) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

QString AudioFiles::speech(const QString& text)
{
    const QString path = m_dir.filePath(QStringLiteral("speech%1.wav").arg(++m_counter));
    run(QStringLiteral("espeak-ng"), {QStringLiteral("-w"), path, text});
    return path;
}

FakeMeetingApp::FakeMeetingApp(const QStringList& properties) : m_process(std::make_unique<QProcess>())
{
    QStringList arguments{QStringLiteral("--device=virtual_mic"), QStringLiteral("--raw")};
    for (const QString& property : properties)
        arguments << QStringLiteral("--property=") + property;
    // parec writes the recorded sound to its standard output. Nobody reads it here, so it is
    // discarded instead of piling up.
    m_process->setStandardOutputFile(QProcess::nullDevice());
    m_process->start(QStringLiteral("parec"), arguments);
    if (!m_process->waitForStarted(10000))
        throw std::runtime_error("parec did not start");
}

FakeMeetingApp::~FakeMeetingApp()
{
    exit();
}

// Asks with SIGTERM, so parec can close its stream in order. A second call, such as the
// destructor's after a test's own, finds the process ended and does nothing.
void FakeMeetingApp::exit()
{
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        m_process->waitForFinished(10000);
    }
}

// Gives 0 once the process has ended, so read it before exit().
std::int32_t FakeMeetingApp::pid() const
{
    return std::int32_t(m_process->processId());
}

Player::Player(const QString& file, const QString& sink, const QStringList& properties) : m_process(std::make_unique<QProcess>())
{
    QStringList arguments{QStringLiteral("--device=") + sink};
    for (const QString& property : properties)
        arguments << QStringLiteral("--property=") + property;
    arguments << file;
    m_process->start(QStringLiteral("paplay"), arguments);
    if (!m_process->waitForStarted(10000))
        throw std::runtime_error("paplay did not start");
}

Player::~Player()
{
    if (m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(10000);
    }
}

// True means only that paplay is no longer running; its exit code is not looked at. After false it
// plays on, and the call can be repeated.
bool Player::waitForEnd(int milliseconds)
{
    if (m_process->state() != QProcess::NotRunning && !m_process->waitForFinished(milliseconds))
        return false;
    return true;
}

// Goes through the listing line by line, remembering the latest header and adding its index when
// the stream's process id line matches. "Source Output #42" gives "42", as the prefix is 15
// characters long. Comparing the whole line with its closing quote keeps pid 12 from matching 123.
QStringList sourceOutputIndexes()
{
    // Only this process's record streams: the test daemon's remap sources
    // keep record streams of their own.
    QStringList indexes;
    const QString pid = QString::number(QCoreApplication::applicationPid());
    const QString listing = pactl({QStringLiteral("list"), QStringLiteral("source-outputs")});
    QString current;
    for (const QString& raw : listing.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1String("Source Output #")))
            current = line.mid(15);
        else if (line == QStringLiteral("application.process.id = \"") + pid + QLatin1Char('"') && !current.isEmpty())
            indexes << current;
    }
    return indexes;
}

std::vector<float> decodeMP4(const QByteArray& file)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("audio.mp4"));
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(file) != file.size())
        throw std::runtime_error("cannot write the file to decode");
    // Closing writes out what QFile still buffers, so ffmpeg sees the complete file. The folder
    // lives until decodeAudio() has returned.
    out.close();
    return decodeAudio(path);
}

std::vector<float> decodeAudio(const QString& pathOrUrl)
{
    QTemporaryDir dir;
    const QString decoded = dir.filePath(QStringLiteral("audio.f32"));
    // Raw f32le has no header, so the output is nothing but samples of 4 bytes each. A file ffmpeg
    // cannot decode makes run() throw, and its 30-second limit holds for the decoding as well.
    run(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), pathOrUrl, QStringLiteral("-f"),
                                   QStringLiteral("f32le"), QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-ar"),
                                   QStringLiteral("48000"), decoded});
    QFile in(decoded);
    if (!in.open(QIODevice::ReadOnly))
        throw std::runtime_error("ffmpeg wrote nothing");
    const QByteArray bytes = in.readAll();
    // The division drops an incomplete sample at the end, and the copy below takes only whole
    // ones.
    std::vector<float> samples(std::size_t(bytes.size()) / sizeof(float));
    std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
    return samples;
}

int openFileDescriptors()
{
    // Pipes, sockets and devices are neither files nor folders, and QDir lists them only with
    // System. Reading the folder takes a descriptor too, which can be in the count, so compare two
    // counts instead of relying on one.
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size());
}

int threadCount()
{
    // Linux keeps one folder per thread of the process here.
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

double rms(std::span<const float> samples)
{
    // No samples count as silence, which also avoids dividing by zero.
    if (samples.empty())
        return 0;
    double sum = 0;
    for (float sample : samples)
        sum += double(sample) * sample;
    return std::sqrt(sum / double(samples.size()));
}

double toneLevel(std::span<const float> samples, double frequency, double sampleRate)
{
    if (samples.empty())
        return 0;
    const double omega = 2 * std::numbers::pi * frequency / sampleRate;
    const double coefficient = 2 * std::cos(omega);
    double s1 = 0;
    double s2 = 0;
    for (float sample : samples) {
        // Each step needs only the two values before it, so one pass over the samples measures one
        // frequency without a full transform.
        const double s0 = sample + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // The squared strength of the frequency, from the last two values alone. For amplitude 0.4
    // over 12000 samples it is about 2400², and the return turns that into 0.4 / √2 = 0.283.
    // Rounding can push a value near zero below it, hence the max() before the root.
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    // A sine of amplitude A gives power (A·N/2)²; report its RMS, A/√2.
    return std::sqrt(std::max(power, 0.0)) * 2 / double(samples.size()) / std::numbers::sqrt2;
}

// The makers of the clock and clockSecondsHeard() all depend on this spacing. Over a quarter
// second, second k has 50 + 2k full cycles (200 Hz has 50, 208 Hz has 52), so within one such
// piece the tones do not leak into each other. Steps that break this would blur neighbouring
// seconds.
double clockFrequency(int second)
{
    return 200 + 8 * second;
}

// Cuts the samples into quarter seconds, names the loudest clock tone in each and joins equal
// neighbours. An incomplete quarter at the end is ignored.
std::vector<HeardSecond> clockSecondsHeard(std::span<const float> samples, int seconds, double sampleRate)
{
    const auto quarter = std::size_t(sampleRate / 4);
    std::vector<HeardSecond> heard;
    for (std::size_t start = 0; start + quarter <= samples.size(); start += quarter) {
        const std::span<const float> piece = samples.subspan(start, quarter);
        // Quieter than a tenth of the tone is no second of it.
        if (rms(piece) < 0.02)
            continue;
        int loudest = 0;
        // Below any possible level, so the first candidate is taken even at 0; on a tie the
        // earlier second stays.
        double loudestLevel = -1;
        for (int k = 0; k < seconds; ++k) {
            const double level = toneLevel(piece, clockFrequency(k), sampleRate);
            if (level > loudestLevel) {
                loudestLevel = level;
                loudest = k;
            }
        }
        // Quarters heard as 0 0 0 0 1 1 become {0, 4}, {1, 2}. Only the latest entry is compared,
        // so 1 2 1 gives three entries and a repeated second stays visible. A piece lying across a
        // change counts for the louder side.
        if (!heard.empty() && heard.back().second == loudest)
            ++heard.back().quarters;
        else
            heard.push_back({loudest, 1});
    }
    return heard;
}

double toneLevelAcrossJumps(std::span<const float> samples, double frequency, double sampleRate)
{
    const auto piece = std::size_t(sampleRate / 10);
    // Less than a tenth of a second holds no full piece; measuring it whole also keeps the
    // division by pieces at the end from being by zero.
    if (samples.size() < piece)
        return toneLevel(samples, frequency, sampleRate);
    const double omega = 2 * std::numbers::pi * frequency / sampleRate;
    double power = 0;
    std::size_t pieces = 0;
    for (std::size_t start = 0; start + piece <= samples.size(); start += piece, ++pieces) {
        // A Hann taper keeps a strong tone elsewhere from leaking into a
        // piece this short.
        double re = 0;
        double im = 0;
        double weights = 0;
        for (std::size_t i = 0; i < piece; ++i) {
            // The weight rises from 0 at the edge of the piece to 1 in its middle, sample 2400 of
            // 4800, and falls again.
            const double weight = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i) / double(piece));
            const double phase = omega * double(start + i);
            re += weight * samples[start + i] * std::cos(phase);
            im -= weight * samples[start + i] * std::sin(phase);
            weights += weight;
        }
        // A sine of amplitude A sums to A · weights / 2, so this gives A back whatever its phase,
        // and a jump between two pieces does no harm.
        const double amplitude = 2 * std::hypot(re, im) / weights;
        power += amplitude * amplitude / 2;
    }
    // Averages power, not amplitude: a 0.4 tone present in half of the pieces gives √(0.08 / 2) =
    // 0.2. Samples after the last full piece are left out.
    return std::sqrt(power / double(pieces));
}

double decibels(double ratio)
{
    // For amplitude ratios, not powers: 0.5 gives about -6 dB. The floor turns a ratio of 0 into
    // -240 dB rather than minus infinity.
    return 20 * std::log10(std::max(ratio, 1e-12));
}

} // namespace orvane::test

#include <pulse/error.h>
#include <pulse/simple.h>

#include <atomic>
#include <thread>

namespace orvane::test {

// Used by the object and its thread together. The thread keeps a plain pointer to it, so it may be
// freed only after the join.
struct OwnPlayback::State {
    std::atomic<bool> running{true};
    std::thread thread;
};

OwnPlayback::OwnPlayback(const QString& sink, double frequency, double amplitude) : m_state(std::make_unique<State>())
{
    const pa_sample_spec sampleSpec{PA_SAMPLE_FLOAT32LE, 48000, 1};
    int error = 0;
    // The null server name leaves the choice to libpulse, which follows PULSE_SERVER, so use() has
    // to come before this object. A failed connection throws before a thread exists.
    pa_simple* simple = pa_simple_new(nullptr, "Orvane test playback", PA_STREAM_PLAYBACK, sink.toUtf8().constData(),
                                      "own playback", &sampleSpec, nullptr, nullptr, &error);
    if (!simple)
        throw std::runtime_error(std::string("own playback: ") + pa_strerror(error));
    // From here on the connection belongs to the thread, which frees it on its way out.
    m_state->thread = std::thread([state = m_state.get(), simple, frequency, amplitude] {
        std::vector<float> block(480);
        std::uint64_t n = 0;
        while (state->running.load()) {
            // n runs on across the blocks of 480 samples, so the sine has no jump where one block
            // meets the next.
            for (float& sample : block)
                sample = float(amplitude * std::sin(2 * std::numbers::pi * frequency * double(n++) / 48000.0));
            int writeError = 0;
            // The write blocks until the server has taken the block, and that alone paces the
            // loop. After an error the thread ends early but can still be joined.
            if (pa_simple_write(simple, block.data(), block.size() * sizeof(float), &writeError) < 0)
                break;
        }
        pa_simple_free(simple);
    });
}

OwnPlayback::~OwnPlayback()
{
    // The flag is read between blocks, so join() waits for the write in progress. Only then is the
    // state freed.
    m_state->running = false;
    m_state->thread.join();
}

Recorder::Recorder(const QString& source) : m_process(std::make_unique<QProcess>())
{
    m_process->start(QStringLiteral("parec"),
                     {QStringLiteral("--device=") + source, QStringLiteral("--format=float32le"), QStringLiteral("--channels=1"),
                      QStringLiteral("--rate=48000"), QStringLiteral("--raw")});
    if (!m_process->waitForStarted(10000))
        throw std::runtime_error("parec did not start");
}

Recorder::~Recorder()
{
    if (m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(10000);
    }
}

// Returns everything recorded since the start, not just what is new. QProcess takes in output
// while the event loop runs or one of its waitFor calls does, so let it run before reading. Bytes
// of an unfinished sample stay in m_bytes: 10 bytes give 2 samples, and the other 2 wait for the
// next call.
std::vector<float> Recorder::samples()
{
    m_bytes += m_process->readAllStandardOutput();
    std::vector<float> result(std::size_t(m_bytes.size()) / sizeof(float));
    std::memcpy(result.data(), m_bytes.constData(), result.size() * sizeof(float));
    return result;
}

// The function returned holds a plain pointer to this recorder, which therefore has to outlive
// whatever logs through it.
std::function<void(const QString&)> LogRecorder::logger()
{
    return [this](const QString& line) {
        QMutexLocker locker(&m_lock);
        m_lines << line;
    };
}

QStringList LogRecorder::lines() const
{
    QMutexLocker locker(&m_lock);
    return m_lines;
}

bool LogRecorder::contains(const QString& text) const
{
    // Searches a copy, so logging threads are not held up meanwhile. lines() takes the lock
    // itself; holding it here too would deadlock, as QMutex is not recursive.
    const QStringList all = lines();
    return std::any_of(all.begin(), all.end(), [&](const QString& l) { return l.contains(text); });
}

} // namespace orvane::test
