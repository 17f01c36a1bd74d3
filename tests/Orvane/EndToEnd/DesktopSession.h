#pragma once

// The program itself on a desktop, as a person meets it: scripts/lib/run-local
// (what scripts/run runs after building) starts the local back-end and the
// `orvane` process inside scripts/lib/desktop-session (an X server with a
// window manager, a tray host, a notification daemon and a keyring), whose
// default browser is the scripted one. Tests drive it with XTest and read it
// as a screen reader does (AT-SPI). The sound server is the test session's.
#include "support/AccessibilityBus.h"
#include "support/RunTask.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <iostream>
#include <memory>
#include <optional>

namespace orvane::test {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// A program of the test whose standard output is read line by line.
struct Program {
    Program(const QString& program, const QStringList& arguments, const QProcessEnvironment& env, const QString& errorLog)
    {
        process.setProcessEnvironment(env);
        process.setStandardErrorFile(errorLog);
        process.start(program, arguments);
    }
    ~Program() { stop(); }

    // The rest of the first line that starts with the prefix, once it came.
    std::optional<QString> waitForLine(const QString& prefix, std::chrono::milliseconds timeout)
    {
        std::optional<QString> found;
        waitUntil(
            [&] {
                output += QString::fromUtf8(process.readAllStandardOutput());
                for (const QString& line : output.split(u'\n'))
                    if (line.startsWith(prefix) && output.contains(line + u'\n'))
                        found = line.mid(prefix.size());
                return found.has_value() || process.state() == QProcess::NotRunning;
            },
            timeout);
        return found;
    }

    void stop()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.closeWriteChannel();
        process.terminate();
        if (!process.waitForFinished(20000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    QProcess process;
    QString output;
};

inline QString readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

inline QString run(const QString& program, const QStringList& arguments, const QProcessEnvironment& env)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

struct DesktopSessionTest : ::testing::Test {
    using Node = AccessibilityBus::Node;

    // More options for scripts/lib/desktop-session (a test sets them before
    // its SetUp runs, in its own constructor).
    QStringList sessionOptions;

    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        QDir().mkpath(logs);
        // Made before the session starts: the script resolves the folder
        // as soon as it runs.
        QDir().mkpath(folder.filePath(u"desktop"_s));
        session = std::make_unique<Program>(
            sourceDir() + u"/scripts/lib/desktop-session"_s,
            QStringList{u"--folder"_s, folder.filePath(u"desktop"_s), u"--browser"_s, peersDir() + u"/browser-open"_s} +
                sessionOptions,
            QProcessEnvironment::systemEnvironment(), logs + u"/desktop-session.log"_s);
        ASSERT_TRUE(session->waitForLine(u"ready"_s, 60s)) << readAll(logs + u"/desktop-session.log"_s).toStdString();
        env = QProcessEnvironment::systemEnvironment();
        // The program on the desktop's display server (the session names
        // the platform where it is not X11), drawn in software as on a
        // machine without a graphics driver.
        env.remove(u"QT_QPA_PLATFORM"_s);
        env.remove(u"DISPLAY"_s);
        env.remove(u"WAYLAND_DISPLAY"_s);
        for (const QString& line : session->output.split(u'\n', Qt::SkipEmptyParts)) {
            const qsizetype at = line.indexOf(u'=');
            if (at > 0)
                env.insert(line.left(at), line.mid(at + 1));
        }
        env.insert(u"QT_QUICK_BACKEND"_s, u"software"_s);
        env.insert(u"ORVANE_BROWSER_LOG"_s, logs + u"/browser.log"_s);
        accessibility = std::make_unique<AccessibilityBus>(env.value(u"DBUS_SESSION_BUS_ADDRESS"_s));
        ASSERT_TRUE(accessibility->isConnected()) << "no accessibility bus";
    }

    void TearDown() override
    {
        if (::testing::Test::HasFailure()) {
            const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
            const QString shot = u"desktop-e2e-failure-%1-%2"_s.arg(QString::fromUtf8(test->test_suite_name()),
                                                                    QString::fromUtf8(test->name()));
            screenshot(shot);
            std::cerr << "--- on screen: " << QStringLiteral(ORVANE_BUILD_DIR).toStdString() << "/screens/"
                      << shot.toStdString() << ".png\n"
                      << (accessibility ? accessibility->outline().toStdString() : std::string()) << "--- run-local\n"
                      << (app ? app->output.toStdString() : std::string()) << "\n--- run-local errors\n"
                      << readAll(logs + u"/run-local.log"_s).toStdString() << "\n--- browser\n"
                      << readAll(logs + u"/browser.log"_s).toStdString() << "\n--- application log\n"
                      << applicationLog().right(20000).toStdString() << '\n';
        }
        // The program first (SIGTERM, its clean exit); run-local then stops
        // the back-end; the desktop goes last.
        if (const qint64 pid = programPid())
            ::kill(pid_t(pid), SIGTERM);
        if (app && !app->process.waitForFinished(30000))
            app->stop();
        app.reset();
        accessibility.reset();
        session.reset();
    }

    // The orvane process that run-local started and waits for.
    qint64 programPid() const
    {
        if (!app || app->process.state() != QProcess::Running)
            return 0;
        const qint64 parent = app->process.processId();
        for (const QString& child : readAll(u"/proc/%1/task/%1/children"_s.arg(parent)).split(u' ', Qt::SkipEmptyParts)) {
            if (readAll(u"/proc/"_s + child + u"/comm"_s).trimmed() == u"orvane"_s)
                return child.toLongLong();
        }
        return 0;
    }

    // What the desktop's notification daemon has shown: it lists a
    // notification once it is closed, so the ones on the screen are closed first.
    QString shownNotifications() const
    {
        run(u"dunstctl"_s, {u"close-all"_s}, env);
        return run(u"dunstctl"_s, {u"history"_s}, env);
    }

    QString applicationLog() const
    {
        QString text;
        const QDir folder(env.value(u"XDG_DATA_HOME"_s) + u"/orvane/Logs"_s);
        for (const QString& name : folder.entryList({u"*.log"_s}, QDir::Files, QDir::Name))
            text += readAll(folder.filePath(name));
        return text;
    }

    // What the program (started by startProgram) wrote to its terminal:
    // the modules' and Qt's own messages, which the log folder leaves out.
    QString terminalLog() const { return readAll(logs + u"/run-local.log"_s); }

    QJsonObject backendRecords() const
    {
        return QJsonDocument::fromJson(readAll(env.value(u"XDG_DATA_HOME"_s) + u"/orvane-local-backend/data.json"_s).toUtf8())
            .object();
    }

    // Whether the desktop is a Wayland one (--wayland).
    bool isWayland() const { return env.contains(u"WAYLAND_DISPLAY"_s); }

    // The back-end's one input once it is complete; empty when none
    // completed in time.
    QJsonObject completedInput(std::chrono::milliseconds timeout = 60s) const
    {
        QJsonObject input;
        const bool completed = waitUntil(
            [&] {
                const QJsonArray inputs = backendRecords().value(u"inputs"_s).toArray();
                input = inputs.size() == 1 ? inputs.first().toObject() : QJsonObject();
                return input.value(u"status"_s).toString() == u"completed"_s;
            },
            timeout);
        return completed ? input : QJsonObject();
    }

    // The back-end's session of an input.
    QJsonObject sessionOf(const QJsonObject& input) const
    {
        for (const QJsonValue& row : backendRecords().value(u"sessions"_s).toArray())
            if (row.toObject().value(u"id"_s) == input.value(u"session_id"_s))
                return row.toObject();
        return {};
    }

    // The desktop's screen as a person sees it, for people to look at.
    void screenshot(const QString& name) const
    {
        const QString screens = QStringLiteral(ORVANE_BUILD_DIR) + u"/screens"_s;
        QDir().mkpath(screens);
        if (isWayland()) {
            // weston's own screenshot client writes wayland-screenshot-<time>.png
            // into its working folder.
            QTemporaryDir shot;
            QProcess shooter;
            shooter.setProcessEnvironment(env);
            shooter.setWorkingDirectory(shot.path());
            shooter.start(u"weston-screenshooter"_s, {});
            shooter.waitForFinished(30000);
            const QStringList taken = QDir(shot.path()).entryList({u"*.png"_s}, QDir::Files);
            if (!taken.isEmpty()) {
                QFile::remove(screens + u'/' + name + u".png"_s);
                QFile::copy(QDir(shot.path()).filePath(taken.first()), screens + u'/' + name + u".png"_s);
            }
            return;
        }
        run(u"ffmpeg"_s,
            {u"-loglevel"_s, u"error"_s, u"-y"_s, u"-f"_s, u"x11grab"_s, u"-i"_s, env.value(u"DISPLAY"_s), u"-frames:v"_s, u"1"_s,
             screens + u'/' + name + u".png"_s},
            env);
    }

    std::optional<Node> waitForNamed(const QString& name, std::optional<uint> role = std::nullopt,
                                     std::chrono::milliseconds timeout = 30s) const
    {
        std::optional<Node> found;
        waitUntil([&] { return (found = accessibility->named(name, role)).has_value(); }, timeout);
        return found;
    }

    // A real click (XTest) in the middle of where the node is on the screen.
    void click(const Node& node) const
    {
        const QRect box = accessibility->extents(node);
        ASSERT_FALSE(box.isEmpty()) << "no place on the screen";
        clickAt(box.center());
    }

    void clickAt(QPoint point) const
    {
        run(u"xdotool"_s,
            {u"mousemove"_s, u"--sync"_s, QString::number(point.x()), QString::number(point.y()), u"click"_s, u"1"_s}, env);
    }

    void clickNamed(const QString& name, std::chrono::milliseconds timeout = 30s) const
    {
        const std::optional<Node> node = waitForNamed(name, AccessibilityBus::pushButton, timeout);
        ASSERT_TRUE(node) << "no button \"" << name.toStdString() << '"';
        click(*node);
    }

    // Presses the button of that name as a screen reader does (AT-SPI's
    // "Press" action): neither pointer nor keyboard, so it reaches the
    // program where XTest does not (Wayland). Waits for the button to show
    // and be enabled.
    void pressNamed(const QString& name, std::chrono::milliseconds timeout = 30s,
                    std::optional<uint> role = AccessibilityBus::pushButton) const
    {
        std::optional<Node> node;
        const bool ready = waitUntil(
            [&] {
                node = accessibility->named(name, role);
                return node && accessibility->hasState(*node, AccessibilityBus::enabled);
            },
            timeout);
        ASSERT_TRUE(ready) << "no enabled button \"" << name.toStdString() << '"';
        ASSERT_TRUE(accessibility->doAction(*node)) << "\"" << name.toStdString() << "\" refused the press";
    }

    // Where the window manager put the first window xdotool finds so.
    QRect geometryOf(const QStringList& search) const
    {
        const QString id = run(u"xdotool"_s, QStringList{u"search"_s} + search, env).section(u'\n', 0, 0);
        if (id.isEmpty())
            return {};
        const QString shell = run(u"xdotool"_s, {u"getwindowgeometry"_s, u"--shell"_s, id}, env);
        const auto value = [&](const QString& key) {
            return QRegularExpression(u"(?m)^"_s + key + u"=(-?\\d+)$"_s).match(shell).captured(1).toInt();
        };
        return QRect(value(u"X"_s), value(u"Y"_s), value(u"WIDTH"_s), value(u"HEIGHT"_s));
    }

    // Where the icons of ours that the tray host embeds and shows are: an
    // icon embedded but not yet mapped takes no click.
    QList<QRect> trayIconPlaces() const
    {
        const QString panel = run(u"xdotool"_s, {u"search"_s, u"--classname"_s, u"^panel$"_s}, env).section(u'\n', 0, 0);
        if (panel.isEmpty())
            return {};
        static const QRegularExpression icon(u"(?m)^\\s*(0x[0-9a-f]+) .*\\(\"orvane\""_s);
        QList<QRect> places;
        for (auto it = icon.globalMatch(run(u"xwininfo"_s, {u"-tree"_s, u"-id"_s, panel}, env)); it.hasNext();) {
            const QString info = run(u"xwininfo"_s, {u"-id"_s, it.next().captured(1)}, env);
            if (!info.contains(u"Map State: IsViewable"_s))
                continue;
            const auto value = [&](const QString& key) {
                return QRegularExpression(u"(?m)^\\s*"_s + key + u":\\s*(-?\\d+)"_s).match(info).captured(1).toInt();
            };
            places.append(QRect(value(u"Absolute upper-left X"_s), value(u"Absolute upper-left Y"_s), value(u"Width"_s),
                                value(u"Height"_s)));
        }
        return places;
    }

    int trayIcons() const { return int(trayIconPlaces().size()); }

    // The program's icon in the tray host, where the host put it: the host
    // grows and moves its panel as the icon comes, so the panel's place
    // before the icon was shown may not hold the icon at all.
    void clickTrayIcon() const
    {
        ASSERT_FALSE(geometryOf({u"--classname"_s, u"^panel$"_s}).isEmpty()) << "no tray host";
        QRect icon;
        ASSERT_TRUE(waitUntil(
            [&] {
                const QList<QRect> places = trayIconPlaces();
                icon = places.isEmpty() ? QRect() : places.first();
                return icon.width() > 1 && icon.height() > 1;
            },
            30s))
            << "no icon of the program in the tray";
        clickAt(icon.center());
    }

    // The tray icon's panel on the screen.
    bool trayPanelShown() const { return !windowGeometry(u"Orvane-panel"_s).isEmpty(); }

    // The panel in front, as a person opens it: a click on the icon, unless
    // it is open already (a click on the icon closes an open panel).
    void openTrayPanel() const
    {
        if (trayPanelShown())
            return;
        ASSERT_NO_FATAL_FAILURE(clickTrayIcon());
        ASSERT_TRUE(waitUntil([&] { return trayPanelShown(); }, 10s)) << "no panel";
    }

    // The titled window with the keyboard focus.
    QString activeWindowTitle() const { return run(u"xdotool"_s, {u"getactivewindow"_s, u"getwindowname"_s}, env); }

    // Where the window manager put the window with this title.
    QRect windowGeometry(const QString& title) const
    {
        return geometryOf({u"--onlyvisible"_s, u"--name"_s, u'^' + title + u'$'});
    }

    // The part of the screen the tray host leaves free.
    QRect workArea() const
    {
        const QStringList numbers =
            run(u"xprop"_s, {u"-root"_s, u"_NET_WORKAREA"_s}, env).section(u'=', 1).split(u',', Qt::SkipEmptyParts);
        if (numbers.size() < 4)
            return {};
        return QRect(numbers[0].trimmed().toInt(), numbers[1].trimmed().toInt(), numbers[2].trimmed().toInt(),
                     numbers[3].trimmed().toInt());
    }

    // scripts/lib/run-local with the program's arguments, as scripts/run
    // runs it; false when the local back-end did not start.
    bool startProgram(const QStringList& arguments = {})
    {
        app =
            std::make_unique<Program>(sourceDir() + u"/scripts/lib/run-local"_s,
                                      QStringList{QStringLiteral(ORVANE_BUILD_DIR)} + arguments, env, logs + u"/run-local.log"_s);
        // run-local gives up on a back-end that is not ready in two minutes.
        return app->waitForLine(u"Sign in with user"_s, 150s).has_value();
    }

    // The first launch's setup window: "Kom i gang", then "Logg inn", which
    // the scripted browser answers through xdg-open and a second start.
    void signInFromSetup()
    {
        ASSERT_NO_FATAL_FAILURE(clickNamed(u"Kom i gang"_s, 60s));
        ASSERT_NO_FATAL_FAILURE(clickNamed(u"Logg inn"_s));
        ASSERT_TRUE(waitForNamed(u"Logget inn"_s, std::nullopt, 60s)) << applicationLog().right(4000).toStdString();
    }

    // "Fortsett" on the paused recording of today in the main window's notes.
    // The setup window, back since the introduction was not finished, is put
    // aside first, as a person would.
    void resumePausedRecordingFromNotes()
    {
        const QString setup =
            run(u"xdotool"_s, {u"search"_s, u"--onlyvisible"_s, u"--name"_s, u"^Velkommen til Orvane$"_s}, env);
        for (const QString& window : setup.split(u'\n', Qt::SkipEmptyParts))
            run(u"xdotool"_s, {u"windowminimize"_s, u"--sync"_s, window}, env);
        ASSERT_NO_FATAL_FAILURE(openTrayPanel());
        ASSERT_NO_FATAL_FAILURE(clickNamed(u"Åpne"_s));
        const auto waitForNameStarting = [&](const QString& start) {
            std::optional<Node> found;
            waitUntil(
                [&] {
                    found = accessibility->find([&](const Node& node) {
                        return accessibility->name(node).startsWith(start) && accessibility->isShowing(node);
                    });
                    return found.has_value();
                },
                60s);
            return found;
        };
        // The sidebar's "Notater", with its count, and there the paused
        // recording of today, chosen unless it already is.
        const std::optional<Node> notes = waitForNameStarting(u"Notater, "_s);
        ASSERT_TRUE(notes) << "no notes in the main window's sidebar";
        ASSERT_NO_FATAL_FAILURE(click(*notes));
        // The setup window has a "Fortsett" of its own, which AT-SPI still
        // counts as showing while the window is minimised.
        const auto resumeButton = [&](std::chrono::milliseconds timeout) {
            std::optional<Node> found;
            waitUntil(
                [&] {
                    const std::optional<Node> main = accessibility->find([&](const Node& node) {
                        return accessibility->role(node) == AccessibilityBus::frame && accessibility->name(node) == u"Orvane"_s;
                    });
                    if (main)
                        found = accessibility->find(
                            [&](const Node& node) {
                                return accessibility->name(node) == u"Fortsett"_s &&
                                       accessibility->role(node) == AccessibilityBus::pushButton &&
                                       accessibility->isShowing(node);
                            },
                            main);
                    return found.has_value();
                },
                timeout);
            return found;
        };
        if (!resumeButton(10s)) {
            const std::optional<Node> row = waitForNameStarting(u"I dag "_s);
            ASSERT_TRUE(row) << "no row of the paused recording";
            ASSERT_NO_FATAL_FAILURE(click(*row));
        }
        const std::optional<Node> resume = resumeButton(30s);
        ASSERT_TRUE(resume) << "no \"Fortsett\" for the paused recording";
        ASSERT_NO_FATAL_FAILURE(click(*resume));
    }

    // The highest count of acknowledged chunks the application has logged.
    int acknowledgedChunks() const
    {
        static const QRegularExpression acknowledged(u"acked (\\d+) chunks"_s);
        int most = 0;
        for (auto it = acknowledged.globalMatch(applicationLog()); it.hasNext();)
            most = std::max(most, it.next().captured(1).toInt());
        return most;
    }

    QTemporaryDir folder;
    const QString logs = folder.filePath(u"logs"_s);
    std::unique_ptr<Program> session;
    QProcessEnvironment env;
    std::unique_ptr<AccessibilityBus> accessibility;
    std::unique_ptr<Program> app;
};

inline QJsonObject only(const QJsonArray& rows)
{
    return rows.size() == 1 ? rows.first().toObject() : QJsonObject();
}

} // namespace orvane::test
