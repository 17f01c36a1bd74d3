// One Orvane per user on the desktop, as people start it: again from the menu
// entry, from a terminal with or without arguments, with an address, while a
// recording runs; and on a desktop without a tray host, where the main
// window is the way back and a tray that comes late still gets the icon.
#include "DesktopSession.h"

#include "OrvaneDesktopAudioCore/SoundServerTestTools.h"

#include <QElapsedTimer>
#include <QThread>

#include <array>

namespace orvane::test {
namespace {

// A start of the program while it runs, and how it ended.
struct SecondStart {
    bool finished = false;
    int status = -1;
    std::chrono::milliseconds took{0};
    QString output;
};

struct SingleInstance : DesktopSessionTest {
    static QString binary() { return QStringLiteral(ORVANE_BUILD_DIR) + u"/src/Orvane/orvane"_s; }

    SecondStart startAgain(const QString& program, const QStringList& arguments,
                           std::chrono::milliseconds patience = 20s) const
    {
        QProcess process;
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        QElapsedTimer clock;
        clock.start();
        process.start(program, arguments);
        SecondStart start;
        start.finished = process.waitForFinished(int(patience.count()));
        start.took = std::chrono::milliseconds(clock.elapsed());
        if (!start.finished) {
            process.kill();
            process.waitForFinished(5000);
        }
        start.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        start.output = QString::fromUtf8(process.readAll());
        return start;
    }

    // The running program's own command line.
    QStringList programArguments(qint64 pid) const
    {
        QFile file(u"/proc/%1/cmdline"_s.arg(pid));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList arguments;
        for (const QByteArray& part : file.readAll().split('\0'))
            if (!part.isEmpty())
                arguments << QString::fromLocal8Bit(part);
        return arguments.mid(1);
    }

    // The orvane processes of this desktop (the machine may run others).
    int programsRunning() const
    {
        const QByteArray ours = "XDG_DATA_HOME=" + env.value(u"XDG_DATA_HOME"_s).toLocal8Bit();
        int count = 0;
        for (const QString& pid : QDir(u"/proc"_s).entryList(QDir::Dirs)) {
            if (pid.toLongLong() == 0 || readAll(u"/proc/"_s + pid + u"/comm"_s).trimmed() != u"orvane"_s)
                continue;
            QFile environ(u"/proc/"_s + pid + u"/environ"_s);
            if (environ.open(QIODevice::ReadOnly) && environ.readAll().split('\0').contains(ours))
                ++count;
        }
        return count;
    }

    qint64 activeWindowPid() const { return run(u"xdotool"_s, {u"getactivewindow"_s, u"getwindowpid"_s}, env).toLongLong(); }

    // Closes the window in front the way its title bar's button does.
    void closeActiveWindow() const { run(u"xdotool"_s, {u"key"_s, u"--clearmodifiers"_s, u"alt+F4"_s}, env); }

    QJsonObject controls(const QString& path) const
    {
        const QString url = QRegularExpression(u"controls\\s+(http\\S+)"_s).match(app->output).captured(1);
        return QJsonDocument::fromJson(run(u"curl"_s, {u"-sf"_s, url + path}, env).toUtf8()).object();
    }

    // The one recording at the back-end: every chunk once, in one segment,
    // numbered without a gap.
    void expectEveryChunkOnce() const
    {
        const QJsonObject held = controls(u"/__chunks"_s);
        const QJsonObject recordings = held.value(u"recordings"_s).toObject();
        ASSERT_EQ(recordings.size(), 1) << QJsonDocument(held).toJson().toStdString();
        const QJsonObject recording = recordings.begin()->toObject();
        EXPECT_EQ(recording.value(u"duplicates"_s).toInt(), 0);
        const QJsonArray chunks = recording.value(u"chunks"_s).toArray();
        EXPECT_GE(chunks.size(), 3);
        for (int i = 0; i < chunks.size(); ++i) {
            EXPECT_EQ(chunks[i].toObject().value(u"segment"_s).toInt(), 0) << "chunk " << i;
            EXPECT_EQ(chunks[i].toObject().value(u"chunk"_s).toInt(), i);
        }
    }

    QString inputStatus() const { return only(backendRecords().value(u"inputs"_s).toArray()).value(u"status"_s).toString(); }

    // The rest of the introduction after the sign-in: Escape skips a page,
    // Return goes on, until the setup window gives way to the main window.
    void finishSetup() const
    {
        const QString setup = u"^Velkommen til Orvane$"_s;
        QElapsedTimer sinceKeys;
        const bool done = waitUntil(
            [&] {
                if (!windowGeometry(u"Orvane"_s).isEmpty() &&
                    run(u"xdotool"_s, {u"search"_s, u"--onlyvisible"_s, u"--name"_s, setup}, env).isEmpty())
                    return true;
                if (!sinceKeys.isValid() || sinceKeys.elapsed() > 700) {
                    run(u"xdotool"_s,
                        {u"search"_s, u"--onlyvisible"_s, u"--name"_s, setup, u"windowactivate"_s, u"--sync"_s, u"key"_s,
                         u"Escape"_s, u"Return"_s},
                        env);
                    sinceKeys.start();
                }
                return false;
            },
            60s);
        ASSERT_TRUE(done) << "the setup did not give way to the main window";
    }

    bool showing(const QString& name) const { return accessibility->named(name).has_value(); }

    void expectNoSecondCopyInTheLog() const
    {
        const QString log = applicationLog();
        EXPECT_FALSE(log.contains(u"clean-exit marker"_s)) << "a second copy read the crash marker";
        EXPECT_FALSE(log.contains(u"database is locked"_s)) << "a second copy opened the queue";
        EXPECT_FALSE(log.contains(u"nothing records it here"_s)) << "a second copy recovered the live recording";
    }
};

TEST_F(SingleInstance, EveryLaterStartHandsOverToTheRunningOneWhileItRecords)
{
    ASSERT_TRUE(startProgram()) << "the local back-end did not start";
    ASSERT_NO_FATAL_FAILURE(signInFromSetup());
    const qint64 running = programPid();
    ASSERT_NE(running, 0);

    AudioFiles files;
    Player tone(files.tone(440, 90.0, 0.4), u"mic_feed"_s);
    ASSERT_NO_FATAL_FAILURE(openTrayPanel());
    ASSERT_NO_FATAL_FAILURE(clickNamed(u"Start opptak"_s));
    ASSERT_TRUE(waitForNamed(u"Stopp"_s, AccessibilityBus::pushButton, 60s)) << applicationLog().right(4000).toStdString();
    ASSERT_TRUE(waitUntil([&] { return acknowledgedChunks() >= 3; }, 30s));
    const int trayBefore = trayIcons();
    EXPECT_EQ(trayBefore, 1);

    struct Case {
        const char* name;
        QString program;
        QStringList arguments;
    };
    const std::array cases{
        Case{"from a terminal, without arguments", binary(), {}},
        Case{"with the running one's own arguments", binary(), programArguments(running)},
        Case{"with an address", binary(), {u"orvane://open/settings"_s}},
        Case{"from the menu entry",
             u"gio"_s,
             {u"launch"_s, env.value(u"XDG_DATA_HOME"_s) + u"/applications/orvane-dev.desktop"_s}},
    };
    // Another program's window, in front before each start.
    QProcess other;
    other.setProcessEnvironment(env);
    other.start(u"xmessage"_s, {u"-name"_s, u"otherprogram"_s, u"Et annet program"_s});
    const auto otherInFront = [&] {
        const QString window = run(u"xdotool"_s, {u"search"_s, u"--classname"_s, u"^otherprogram$"_s}, env).section(u'\n', 0, 0);
        if (window.isEmpty())
            return false;
        run(u"xdotool"_s, {u"windowactivate"_s, u"--sync"_s, window}, env);
        return run(u"xdotool"_s, {u"getactivewindow"_s}, env) == window;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(waitUntil(otherInFront, 10s)) << "in front: " << activeWindowTitle().toStdString();
        const SecondStart second = startAgain(c.program, c.arguments);
        ASSERT_TRUE(second.finished) << "the second start kept running";
        EXPECT_EQ(second.status, 0) << second.output.toStdString();
        EXPECT_LT(second.took, 2s) << second.output.toStdString();
        // The running program comes to the front; it is still the one.
        EXPECT_TRUE(waitUntil([&] { return activeWindowPid() == running; }, 10s))
            << "in front: " << activeWindowTitle().toStdString();
        EXPECT_EQ(programPid(), running);
        // A start through a launcher that returns at once leaves too.
        EXPECT_TRUE(waitUntil([&] { return programsRunning() == 1; }, 5s)) << programsRunning() << " running";
        EXPECT_EQ(trayIcons(), 1);
    }
    EXPECT_TRUE(applicationLog().contains(u"started again: showing the application"_s));
    other.kill();
    other.waitForFinished(5000);

    // The recording went on all along.
    const int before = acknowledgedChunks();
    ASSERT_TRUE(waitUntil([&] { return acknowledgedChunks() >= before + 2; }, 30s));
    ASSERT_NO_FATAL_FAILURE(openTrayPanel());
    ASSERT_NO_FATAL_FAILURE(clickNamed(u"Stopp"_s));
    ASSERT_TRUE(waitUntil([&] { return inputStatus() == u"completed"_s; }, 60s))
        << QJsonDocument(backendRecords()).toJson().toStdString();
    expectEveryChunkOnce();
    expectNoSecondCopyInTheLog();
}

// The running program's event loop held up (here: the process stopped), as
// a long step or a debugger can; the guard lets it go on whatever the test's end.
struct Stopped {
    explicit Stopped(qint64 pid) : pid(pid_t(pid)) { ::kill(this->pid, SIGSTOP); }
    ~Stopped() { resume(); }
    Stopped(const Stopped&) = delete;
    Stopped& operator=(const Stopped&) = delete;
    void resume() const { ::kill(pid, SIGCONT); }
    pid_t pid;
};

TEST_F(SingleInstance, AnAddressWaitsForABusyProgramAndOneItNeverTakesIsToldOfInANotification)
{
    ASSERT_TRUE(startProgram()) << "the local back-end did not start";
    ASSERT_TRUE(waitForNamed(u"Kom i gang"_s, AccessibilityBus::pushButton, 60s));
    const qint64 running = programPid();
    ASSERT_NE(running, 0);
    const auto receivedTimes = [&](const QString& address) {
        return applicationLog().count(u"URL received: "_s + address);
    };

    // Busy for longer than a later start once waited: the address arrives
    // once, as soon as the program answers again.
    {
        Stopped busy(running);
        QProcess later;
        later.setProcessEnvironment(env);
        later.setProcessChannelMode(QProcess::MergedChannels);
        later.start(binary(), {u"orvane://open/settings"_s});
        ASSERT_TRUE(later.waitForStarted());
        EXPECT_FALSE(later.waitForFinished(12000)) << "gave up while the program was busy: " << later.readAll().toStdString();
        busy.resume();
        ASSERT_TRUE(later.waitForFinished(20000));
        EXPECT_EQ(later.exitCode(), 0) << later.readAll().toStdString();
        EXPECT_TRUE(waitUntil([&] { return receivedTimes(u"orvane://open/settings"_s) == 1; }, 10s))
            << receivedTimes(u"orvane://open/settings"_s) << " times";
    }

    // Never answering: the later start says so on the desktop and leaves.
    {
        Stopped stuck(running);
        const SecondStart gaveUp = startAgain(binary(), {u"orvane://open/routines"_s}, 90s);
        ASSERT_TRUE(gaveUp.finished) << "the later start never gave up";
        EXPECT_EQ(gaveUp.status, 1) << gaveUp.output.toStdString();
        const QString shown = shownNotifications();
        EXPECT_TRUE(shown.contains(u"Orvane svarer ikke"_s)) << shown.toStdString();
        EXPECT_TRUE(shown.contains(u"Lenken ble ikke"_s) && shown.contains(u"fordi Orvane ikke svarer"_s)) << shown.toStdString();
    }
    // Awake again, the program takes the next start, and never acts on the
    // address whose start already told the user it was not opened (the
    // program reads its starts in order).
    const SecondStart next = startAgain(binary(), {});
    EXPECT_EQ(next.status, 0) << next.output.toStdString();
    EXPECT_EQ(receivedTimes(u"orvane://open/routines"_s), 0);
    EXPECT_EQ(programPid(), running);
    EXPECT_EQ(programsRunning(), 1);
}

struct WithoutATray : SingleInstance {
    WithoutATray() { sessionOptions << u"--no-tray"_s; }

    void TearDown() override
    {
        if (trayHost.state() != QProcess::NotRunning) {
            trayHost.kill();
            trayHost.waitForFinished(5000);
        }
        SingleInstance::TearDown();
    }

    QProcess trayHost;
};

TEST_F(WithoutATray, TheMainWindowIsTheWayBackAndATrayThatComesLateGetsTheIcon)
{
    QElapsedTimer sinceStart;
    sinceStart.start();
    ASSERT_TRUE(startProgram()) << "the local back-end did not start";
    ASSERT_TRUE(waitForNamed(u"Kom i gang"_s, AccessibilityBus::pushButton, 60s));
    EXPECT_TRUE(applicationLog().contains(u"no system tray"_s));
    ASSERT_NO_FATAL_FAILURE(signInFromSetup());
    ASSERT_NO_FATAL_FAILURE(finishSetup());
    const qint64 running = programPid();

    // The tray panel's commands are the main window's here.
    for (const QString& command : {u"Innstillinger…"_s, u"Se etter oppdateringer…"_s, u"Avslutt Orvane"_s})
        EXPECT_TRUE(waitUntil([&] { return showing(command); }, 10s)) << command.toStdString();

    // A quick recording from the main window's new note, stopped from its banner.
    AudioFiles files;
    Player tone(files.tone(440, 60.0, 0.4), u"mic_feed"_s);
    const std::optional<Node> newNote = waitForNamed(u"Nytt notat"_s);
    ASSERT_TRUE(newNote);
    ASSERT_NO_FATAL_FAILURE(click(*newNote));
    ASSERT_NO_FATAL_FAILURE(clickNamed(u"Hurtigopptak"_s));
    ASSERT_TRUE(waitForNamed(u"Stopp opptak"_s, AccessibilityBus::pushButton, 60s)) << applicationLog().right(4000).toStdString();
    ASSERT_TRUE(waitUntil([&] { return acknowledgedChunks() >= 3; }, 30s));
    ASSERT_NO_FATAL_FAILURE(clickNamed(u"Stopp opptak"_s));
    ASSERT_TRUE(waitUntil([&] { return inputStatus() == u"completed"_s; }, 60s))
        << QJsonDocument(backendRecords()).toJson().toStdString();

    // Closed, the window comes back with the next start from the menu.
    ASSERT_TRUE(waitUntil([&] { return activeWindowTitle() == u"Orvane"_s; }, 10s)) << activeWindowTitle().toStdString();
    closeActiveWindow();
    ASSERT_TRUE(waitUntil([&] { return windowGeometry(u"Orvane"_s).isEmpty(); }, 10s));
    const SecondStart again = startAgain(binary(), {});
    ASSERT_TRUE(again.finished);
    EXPECT_EQ(again.status, 0) << again.output.toStdString();
    EXPECT_TRUE(waitUntil([&] { return activeWindowTitle() == u"Orvane"_s; }, 10s)) << activeWindowTitle().toStdString();
    EXPECT_EQ(programPid(), running);

    // The panel starts later, as it can at login: the icon appears in it, and
    // the window leaves the tray's commands to the tray.
    const auto late = 30s - std::chrono::milliseconds(sinceStart.elapsed());
    if (late > 0s)
        QThread::msleep(late.count());
    trayHost.setProcessEnvironment(env);
    trayHost.start(u"trayer"_s, {u"--edge"_s, u"bottom"_s, u"--align"_s, u"right"_s, u"--widthtype"_s, u"request"_s,
                                 u"--height"_s, u"32"_s, u"--SetDockType"_s, u"true"_s});
    EXPECT_TRUE(waitUntil([&] { return trayIcons() == 1; }, 30s)) << "no icon in the late tray";
    EXPECT_TRUE(waitUntil([&] { return !showing(u"Avslutt Orvane"_s); }, 10s));

    // The icon opens its panel and a second click closes it; an open panel
    // goes with the tray.
    ASSERT_NO_FATAL_FAILURE(clickTrayIcon());
    ASSERT_TRUE(waitUntil([&] { return trayPanelShown(); }, 10s)) << "no panel";
    ASSERT_NO_FATAL_FAILURE(clickTrayIcon());
    EXPECT_TRUE(waitUntil([&] { return !trayPanelShown(); }, 10s)) << "a second click left the panel open";
    ASSERT_NO_FATAL_FAILURE(clickTrayIcon());
    ASSERT_TRUE(waitUntil([&] { return trayPanelShown(); }, 10s)) << "no panel";

    // The tray goes again: the panel with it; the window offers the
    // commands, and quits.
    trayHost.terminate();
    trayHost.waitForFinished(10000);
    EXPECT_TRUE(waitUntil([&] { return !trayPanelShown(); }, 10s)) << "the panel outlived its tray";
    ASSERT_TRUE(waitUntil([&] { return showing(u"Avslutt Orvane"_s); }, 10s));
    ASSERT_NO_FATAL_FAILURE(clickNamed(u"Avslutt Orvane"_s));
    ASSERT_TRUE(app->process.waitForFinished(30000)) << "the program did not quit";

    // Started from the menu after quitting, the signed-in program has no tray
    // to show itself in: its main window opens.
    ASSERT_TRUE(startProgram()) << "the local back-end did not start";
    EXPECT_TRUE(waitUntil([&] { return activeWindowTitle() == u"Orvane"_s; }, 60s)) << activeWindowTitle().toStdString();
    ASSERT_TRUE(waitUntil([&] { return showing(u"Avslutt Orvane"_s); }, 30s));
    ASSERT_NO_FATAL_FAILURE(clickNamed(u"Avslutt Orvane"_s));
    EXPECT_TRUE(app->process.waitForFinished(30000)) << "the program did not quit";
    expectNoSecondCopyInTheLog();
}

} // namespace
} // namespace orvane::test
