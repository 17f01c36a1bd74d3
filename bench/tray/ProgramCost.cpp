// The program as a person runs it, recording: the real `orvane` process on a
// desktop session (Xvfb, window manager, tray host, software rendering)
// against the local back-end, recording a wavering tone from the tray for a
// while with only the pill on screen and, side by side, with no window at
// all (the pill switched off). It reads the process's CPU time from /proc
// (all threads, the main thread, the render threads) and its resident
// memory, and the resident memory of a minimal Qt Quick window under the
// same renderer on the same desktop.
//
//   bench/tray/run-program -- [--seconds 60] [--rounds 3]
#include "EndToEnd/DesktopSession.h"

#include "OrvaneDesktopAudioCore/SoundServerTestTools.h"
#include "common/Verdict.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QGuiApplication>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

namespace orvane::test {
namespace {

int secondsPerRun = 60;
int rounds = 3;

double clockTicks()
{
    return double(::sysconf(_SC_CLK_TCK));
}

// utime + stime of /proc/<pid>[/task/<tid>]/stat, in seconds.
double cpuSecondsOf(const QString& statPath)
{
    const QString stat = readAll(statPath);
    const qsizetype end = stat.lastIndexOf(u')');
    if (end < 0)
        return 0;
    const QStringList fields = stat.mid(end + 2).split(u' ');
    // Fields after the name start at the state (field 3): utime is 14, stime 15.
    return fields.size() > 12 ? (fields[11].toDouble() + fields[12].toDouble()) / clockTicks() : 0;
}

// CPU seconds by thread name, and the process's whole.
struct CpuSample {
    double process = 0;
    double mainThread = 0;
    double renderThreads = 0;
};

CpuSample sampleCpu(qint64 pid)
{
    CpuSample sample;
    sample.process = cpuSecondsOf(u"/proc/%1/stat"_s.arg(pid));
    sample.mainThread = cpuSecondsOf(u"/proc/%1/task/%1/stat"_s.arg(pid));
    for (QDirIterator it(u"/proc/%1/task"_s.arg(pid), QDir::Dirs | QDir::NoDotAndDotDot); it.hasNext();) {
        const QString task = it.next();
        if (readAll(task + u"/comm"_s).trimmed().startsWith(u"QSGRenderThread"_s))
            sample.renderThreads += cpuSecondsOf(task + u"/stat"_s);
    }
    return sample;
}

double residentMegabytes(qint64 pid)
{
    for (const QString& line : readAll(u"/proc/%1/status"_s.arg(pid)).split(u'\n'))
        if (line.startsWith(u"VmRSS:"_s))
            return line.mid(6).trimmed().section(u' ', 0, 0).toDouble() / 1024.0;
    return 0;
}

// Where the resident memory is, by kind of mapping: the heap and other
// anonymous memory, Qt's libraries, the other libraries, fonts and the rest
// of the files mapped; and by mapping (each file, the heap, the rest of the
// anonymous memory) in `byMapping`.
std::map<QString, double> residentByKind(qint64 pid, std::map<QString, double>* byMapping = nullptr)
{
    std::map<QString, double> kinds;
    QString kind;
    QString mapping;
    static const QRegularExpression header(u"^[0-9a-f]+-[0-9a-f]+ "_s);
    for (const QString& line : readAll(u"/proc/%1/smaps"_s.arg(pid)).split(u'\n')) {
        if (header.match(line).hasMatch()) {
            const QString path = line.section(u' ', 5, -1, QString::SectionSkipEmpty);
            mapping = path.isEmpty() || path.startsWith(u"[anon"_s) ? u"[anonymous]"_s : path;
            if (path.isEmpty() || path.startsWith(u"[heap]"_s) || path.startsWith(u"[anon"_s))
                kind = u"anonymous"_s;
            else if (path.contains(u"libQt6"_s))
                kind = u"Qt libraries"_s;
            else if (path.contains(u".so"_s))
                kind = u"other libraries"_s;
            else if (path.contains(u"font"_s, Qt::CaseInsensitive) || path.endsWith(u".ttf"_s) || path.endsWith(u".otf"_s))
                kind = u"fonts"_s;
            else if (path.startsWith(u'['))
                kind = u"stack and kernel"_s;
            else
                kind = u"other files"_s;
        } else if (line.startsWith(u"Rss:"_s)) {
            const double mb = line.mid(4).trimmed().section(u' ', 0, 0).toDouble() / 1024.0;
            kinds[kind] += mb;
            if (byMapping)
                (*byMapping)[mapping] += mb;
        }
    }
    return kinds;
}

struct Measured {
    double cpuPercent = 0;
    double mainPercent = 0;
    double renderPercent = 0;
    double residentMb = 0;
    double minimalWindowMb = 0;
    std::map<QString, double> byKind;
    std::map<QString, double> byMapping;
    std::map<QString, double> minimalWindowByMapping;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

QString spread(std::vector<double> values, int decimals = 1)
{
    std::sort(values.begin(), values.end());
    if (values.empty())
        return {};
    return u"%1 / %2 / %3"_s.arg(values.front(), 0, 'f', decimals)
        .arg(median(values), 0, 'f', decimals)
        .arg(values.back(), 0, 'f', decimals);
}

QString loadAverage()
{
    return readAll(u"/proc/loadavg"_s).section(u' ', 0, 2);
}

struct ProgramCost : DesktopSessionTest {
    QString defaultsFile() const { return env.value(u"XDG_CONFIG_HOME"_s) + u"/orvane/defaults.json"_s; }

    void showPill(bool shown) const
    {
        QFile file(defaultsFile());
        QJsonObject root;
        if (file.open(QIODevice::ReadOnly))
            root = QJsonDocument::fromJson(file.readAll()).object();
        file.close();
        root.insert(u"orvane.recordingPill.enabled"_s, shown);
        // Past the introduction, which the sign-in's start left half way.
        root.insert(u"orvane.onboarding.completed"_s, true);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(root).toJson());
    }

    // The windows of the program that the X server shows, but for its icon
    // in the tray host.
    QStringList shownWindows(qint64 pid) const
    {
        const QRect tray = geometryOf({u"--classname"_s, u"^panel$"_s});
        QStringList names;
        for (const QString& id : run(u"xdotool"_s, {u"search"_s, u"--onlyvisible"_s, u"--pid"_s, QString::number(pid)}, env)
                                     .split(u'\n', Qt::SkipEmptyParts)) {
            const QString shell = run(u"xdotool"_s, {u"getwindowgeometry"_s, u"--shell"_s, id}, env);
            const auto value = [&](const QString& key) {
                return QRegularExpression(u"(?m)^"_s + key + u"=(-?\\d+)$"_s).match(shell).captured(1).toInt();
            };
            const QRect box(value(u"X"_s), value(u"Y"_s), value(u"WIDTH"_s), value(u"HEIGHT"_s));
            if (tray.contains(box.center()))
                continue;
            names << u"\""_s + run(u"xdotool"_s, {u"getwindowname"_s, id}, env) +
                         u"\" %1×%2"_s.arg(box.width()).arg(box.height());
        }
        return names;
    }

    void stopProgram()
    {
        if (const qint64 pid = programPid())
            ::kill(pid_t(pid), SIGTERM);
        if (app && !app->process.waitForFinished(30000))
            app->stop();
        app.reset();
    }

    // One start of the program: a recording from the tray, the panel closed
    // again, measured for `secondsPerRun`, then stopped.
    void recordOnce(bool pill, Measured& result)
    {
        ASSERT_NO_FATAL_FAILURE(showPill(pill));
        const qsizetype before = applicationLog().size();
        ASSERT_TRUE(startProgram()) << "the local back-end did not start";
        ASSERT_TRUE(waitUntil([&] { return applicationLog().mid(before).contains(u"org → "_s); }, 60s))
            << applicationLog().mid(before).toStdString();
        ASSERT_NO_FATAL_FAILURE(clickTrayIcon());
        ASSERT_NO_FATAL_FAILURE(clickNamed(u"Start opptak"_s));
        ASSERT_TRUE(waitForNamed(u"Stopp"_s, AccessibilityBus::pushButton, 60s));
        // The panel closes as soon as another window is active: a minimal
        // Qt Quick window comes and goes, and only the pill (or nothing)
        // stays. Its resident memory, once drawn, is the memory's peer.
        const qint64 pid = programPid();
        ASSERT_NE(pid, 0);
        {
            QProcess window;
            window.setProcessEnvironment(env);
            window.start(QStringLiteral(ORVANE_MINIMAL_WINDOW), {});
            ASSERT_TRUE(window.waitForStarted(10000));
            ASSERT_TRUE(waitUntil([&] { return window.readAllStandardOutput().contains("shown"); }, 30s));
            const QString id =
                run(u"xdotool"_s, {u"search"_s, u"--pid"_s, QString::number(window.processId())}, env).section(u'\n', 0, 0);
            run(u"xdotool"_s, {u"windowactivate"_s, u"--sync"_s, id}, env);
            waitUntil([] { return false; }, 2s);
            result.minimalWindowMb = residentMegabytes(window.processId());
            residentByKind(window.processId(), &result.minimalWindowByMapping);
            window.terminate();
            if (!window.waitForFinished(10000))
                window.kill();
            window.waitForFinished(5000);
        }
        ASSERT_TRUE(waitUntil([&] { return shownWindows(pid).size() == (pill ? 1 : 0); }, 10s))
            << shownWindows(pid).join(u", "_s).toStdString();
        // Settled: the start's work done before the window opens.
        waitUntil([] { return false; }, 5s);
        const CpuSample start = sampleCpu(pid);
        QElapsedTimer wall;
        wall.start();
        waitUntil([] { return false; }, std::chrono::seconds(secondsPerRun));
        const CpuSample end = sampleCpu(pid);
        const double seconds = double(wall.elapsed()) / 1000.0;
        result.cpuPercent = 100 * (end.process - start.process) / seconds;
        result.mainPercent = 100 * (end.mainThread - start.mainThread) / seconds;
        result.renderPercent = 100 * (end.renderThreads - start.renderThreads) / seconds;
        result.residentMb = residentMegabytes(pid);
        result.byKind = residentByKind(pid, &result.byMapping);
        std::printf("  %-9s cpu %5.1f %% (main thread %5.1f %%, render %4.1f %%), resident %6.1f MB; shown: %s\n",
                    pill ? "pill" : "no window", result.cpuPercent, result.mainPercent, result.renderPercent, result.residentMb,
                    qPrintable(shownWindows(pid).join(u", "_s)));
        std::fflush(stdout);

        ASSERT_NO_FATAL_FAILURE(clickTrayIcon());
        ASSERT_NO_FATAL_FAILURE(clickNamed(u"Stopp"_s));
        // Delivered, so that the next start finds no recording to tell of.
        EXPECT_TRUE(waitUntil(
            [&] {
                for (const QJsonValue input : backendRecords().value(u"inputs"_s).toArray())
                    if (input.toObject().value(u"status"_s).toString() != u"completed"_s)
                        return false;
                return true;
            },
            60s));
        stopProgram();
    }
};

TEST_F(ProgramCost, RecordingWithThePillAndWithoutAWindow)
{
    // The first start signs in; later starts find the user signed in.
    ASSERT_TRUE(startProgram()) << "the local back-end did not start";
    ASSERT_NO_FATAL_FAILURE(signInFromSetup());
    stopProgram();

    // A tone whose loudness swells and falls, as speech does, so the level
    // the views draw keeps moving.
    QTemporaryDir audio;
    const QString wavering = audio.filePath(u"wavering.wav"_s);
    const int audioSeconds = rounds * 2 * (secondsPerRun + 60);
    QProcess sox;
    sox.start(u"sox"_s, {u"-n"_s, u"-r"_s, u"48000"_s, u"-c"_s, u"1"_s, wavering, u"synth"_s, QString::number(audioSeconds),
                         u"sine"_s, u"300"_s, u"tremolo"_s, u"0.7"_s, u"90"_s, u"vol"_s, u"0.4"_s});
    ASSERT_TRUE(sox.waitForFinished(60000) && sox.exitCode() == 0) << sox.readAllStandardError().toStdString();
    Player tone(wavering, u"mic_feed"_s);

    std::printf("program cost: %d s per run, %d rounds, load average before %s\n", secondsPerRun, rounds,
                qPrintable(loadAverage()));
    std::fflush(stdout);
    std::vector<Measured> pill;
    std::vector<Measured> none;
    for (int round = 1; round <= rounds; ++round) {
        std::printf("round %d (load average %s)\n", round, qPrintable(loadAverage()));
        // Alternating, so a load on the machine hits both alike.
        Measured withPill;
        Measured without;
        ASSERT_NO_FATAL_FAILURE(recordOnce(true, withPill));
        ASSERT_NO_FATAL_FAILURE(recordOnce(false, without));
        pill.push_back(withPill);
        none.push_back(without);
    }
    const auto field = [](const std::vector<Measured>& runs, double Measured::*member) {
        std::vector<double> values;
        for (const Measured& run : runs)
            values.push_back(run.*member);
        return values;
    };
    std::vector<double> above;
    for (std::size_t i = 0; i < pill.size(); ++i)
        above.push_back(pill[i].cpuPercent - none[i].cpuPercent);
    std::printf("cpu %% of a core, min / median / max over %d rounds:\n", rounds);
    std::printf("  pill shown   %s (main thread %s, render %s)\n", qPrintable(spread(field(pill, &Measured::cpuPercent))),
                qPrintable(spread(field(pill, &Measured::mainPercent))),
                qPrintable(spread(field(pill, &Measured::renderPercent))));
    std::printf("  no window    %s (main thread %s)\n", qPrintable(spread(field(none, &Measured::cpuPercent))),
                qPrintable(spread(field(none, &Measured::mainPercent))));
    std::printf("  pill above no window %s\n", qPrintable(spread(above)));
    std::printf("resident MB, min / median / max:\n");
    std::printf("  pill shown   %s\n", qPrintable(spread(field(pill, &Measured::residentMb))));
    std::printf("  no window    %s\n", qPrintable(spread(field(none, &Measured::residentMb))));
    const double minimal = median(field(pill, &Measured::minimalWindowMb));
    std::printf("  minimal Qt Quick window %s\n", qPrintable(spread(field(pill, &Measured::minimalWindowMb))));
    std::printf("  where the pill's run holds it (last round):");
    for (const auto& [kind, mb] : pill.back().byKind)
        std::printf(" %s %.1f;", qPrintable(kind), mb);
    std::printf("\n  the largest mappings (last round):");
    std::vector<std::pair<double, QString>> largest;
    for (const auto& [mapping, mb] : pill.back().byMapping)
        largest.emplace_back(mb, mapping);
    std::sort(largest.rbegin(), largest.rend());
    largest.resize(std::min<std::size_t>(largest.size(), 16));
    for (const auto& [mb, mapping] : largest)
        std::printf("\n    %6.1f MB %s", mb, qPrintable(mapping));
    std::printf("\n  mappings: %zu\n", pill.back().byMapping.size());
    // What the program holds beyond the minimal window, mapping by mapping:
    // where a lower figure has to come from.
    std::printf("  the most beyond the minimal window (last round):");
    std::vector<std::pair<double, QString>> beyond;
    double beyondLibraries = 0;
    for (const auto& [mapping, mb] : pill.back().byMapping) {
        const auto peer = pill.back().minimalWindowByMapping.find(mapping);
        const double more = mb - (peer == pill.back().minimalWindowByMapping.end() ? 0 : peer->second);
        beyond.emplace_back(more, mapping);
        if (peer == pill.back().minimalWindowByMapping.end() && mapping.contains(u".so"_s))
            beyondLibraries += mb;
    }
    std::sort(beyond.rbegin(), beyond.rend());
    beyond.resize(std::min<std::size_t>(beyond.size(), 30));
    for (const auto& [mb, mapping] : beyond)
        std::printf("\n    %+6.1f MB %s", mb, qPrintable(mapping));
    std::printf("\n  libraries the minimal window does not map: %.1f MB\n", beyondLibraries);
    std::printf("load average after %s\n", qPrintable(loadAverage()));
    std::fflush(stdout);

    bench::printVerdict("program.pill_cpu_percent_above_no_window", median(above), bench::Goal::atMost, 3.0, 1);
    bench::printVerdict("program.resident_vs_minimal_window", median(field(pill, &Measured::residentMb)) / minimal,
                        bench::Goal::atMost, 2.3, 2);
}

} // namespace
} // namespace orvane::test

int main(int argc, char** argv)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--seconds")
            orvane::test::secondsPerRun = std::max(5, std::atoi(argv[i + 1]));
        if (std::string(argv[i]) == "--rounds")
            orvane::test::rounds = std::max(1, std::atoi(argv[i + 1]));
    }
    ::testing::InitGoogleTest(&argc, argv);
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
