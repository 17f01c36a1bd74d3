// The program itself on a desktop, as a person meets it: scripts/lib/run-local
// (what scripts/run runs after building) starts the local back-end and the
// `orvane` process inside scripts/lib/desktop-session (an X server with a
// window manager, a tray host, a notification daemon and a keyring), whose
// default browser is the scripted one. The user signs in from the setup
// window: the browser logs in at the identity provider and hands the
// provider's return address to xdg-open, which starts the registered desktop
// entry, whose process hands it to the running program. Then, with the mouse
// (XTest), a recording is started from the tray icon's panel with a tone
// playing into the microphone, and stopped; the back-end keeps the session,
// and the main window shows its note, its audio and its sources. The test
// sees the windows as a screen reader does (AT-SPI) and writes a screenshot.
#include "OrvaneDesktopAudioCore/SoundServerTestTools.h"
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

#include <csignal>
#include <memory>

namespace orvane::test {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Node = AccessibilityBus::Node;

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

QString readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString run(const QString& program, const QStringList& arguments, const QProcessEnvironment& env)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

struct DesktopEndToEnd : ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        QDir().mkpath(logs);
        // Made before the session starts: the script resolves the folder
        // as soon as it runs.
        QDir().mkpath(folder.filePath(u"desktop"_s));
        session = std::make_unique<Program>(
            sourceDir() + u"/scripts/lib/desktop-session"_s,
            QStringList{u"--folder"_s, folder.filePath(u"desktop"_s), u"--browser"_s, peersDir() + u"/browser-open"_s},
            QProcessEnvironment::systemEnvironment(), logs + u"/desktop-session.log"_s);
        ASSERT_TRUE(session->waitForLine(u"ready"_s, 60s)) << readAll(logs + u"/desktop-session.log"_s).toStdString();
        env = QProcessEnvironment::systemEnvironment();
        for (const QString& line : session->output.split(u'\n', Qt::SkipEmptyParts)) {
            const qsizetype at = line.indexOf(u'=');
            if (at > 0)
                env.insert(line.left(at), line.mid(at + 1));
        }
        // The program on the desktop's X server, drawn in software as on a
        // machine without a graphics driver.
        env.remove(u"QT_QPA_PLATFORM"_s);
        env.insert(u"QT_QUICK_BACKEND"_s, u"software"_s);
        env.insert(u"ORVANE_BROWSER_LOG"_s, logs + u"/browser.log"_s);
        accessibility = std::make_unique<AccessibilityBus>(env.value(u"DBUS_SESSION_BUS_ADDRESS"_s));
        ASSERT_TRUE(accessibility->isConnected()) << "no accessibility bus";
    }

    void TearDown() override
    {
        if (::testing::Test::HasFailure()) {
            screenshot(u"desktop-e2e-failure"_s);
            std::cerr << "--- run-local\n" << (app ? app->output.toStdString() : std::string()) << "\n--- run-local errors\n"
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
        for (const QString& child :
             readAll(u"/proc/%1/task/%1/children"_s.arg(parent)).split(u' ', Qt::SkipEmptyParts)) {
            if (readAll(u"/proc/"_s + child + u"/comm"_s).trimmed() == u"orvane"_s)
                return child.toLongLong();
        }
        return 0;
    }

    QString applicationLog() const
    {
        QString text;
        const QDir folder(env.value(u"XDG_DATA_HOME"_s) + u"/orvane/Logs"_s);
        for (const QString& name : folder.entryList({u"*.log"_s}, QDir::Files, QDir::Name))
            text += readAll(folder.filePath(name));
        return text;
    }

    QJsonObject backendRecords() const
    {
        return QJsonDocument::fromJson(
                   readAll(env.value(u"XDG_DATA_HOME"_s) + u"/orvane-local-backend/data.json"_s).toUtf8())
            .object();
    }

    // The desktop's screen as a person sees it, for people to look at.
    void screenshot(const QString& name) const
    {
        const QString screens = QStringLiteral(ORVANE_BUILD_DIR) + u"/screens"_s;
        QDir().mkpath(screens);
        run(u"ffmpeg"_s,
            {u"-loglevel"_s, u"error"_s, u"-y"_s, u"-f"_s, u"x11grab"_s, u"-i"_s, env.value(u"DISPLAY"_s), u"-frames:v"_s,
             u"1"_s, screens + u'/' + name + u".png"_s},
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

    // The tray icon in the tray host: its only icon.
    void clickTrayIcon() const
    {
        const QRect tray = geometryOf({u"--classname"_s, u"^panel$"_s});
        ASSERT_FALSE(tray.isEmpty()) << "no tray host";
        clickAt(tray.center());
    }

    // The titled window with the keyboard focus.
    QString activeWindowTitle() const
    {
        return run(u"xdotool"_s, {u"getactivewindow"_s, u"getwindowname"_s}, env);
    }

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

    QTemporaryDir folder;
    const QString logs = folder.filePath(u"logs"_s);
    std::unique_ptr<Program> session;
    QProcessEnvironment env;
    std::unique_ptr<AccessibilityBus> accessibility;
    std::unique_ptr<Program> app;
};

QJsonObject only(const QJsonArray& rows)
{
    return rows.size() == 1 ? rows.first().toObject() : QJsonObject();
}

TEST_F(DesktopEndToEnd, SignsInThroughTheBrowserRecordsFromTheTrayAndShowsTheNote)
{
    app = std::make_unique<Program>(sourceDir() + u"/scripts/lib/run-local"_s, QStringList{QStringLiteral(ORVANE_BUILD_DIR)},
                                    env, logs + u"/run-local.log"_s);
    ASSERT_TRUE(app->waitForLine(u"Sign in with user"_s, 60s)) << "the local back-end did not start";

    // The first launch opens the setup window, inside the free part of the screen.
    const QString setupTitle = u"Velkommen til Orvane"_s;
    ASSERT_NO_FATAL_FAILURE(clickNamed(u"Kom i gang"_s, 60s));
    const QRect area = workArea();
    ASSERT_FALSE(area.isEmpty());
    EXPECT_TRUE(area.contains(windowGeometry(setupTitle))) << "the setup window is partly off the free area";

    // "Logg inn": the browser logs in and returns through xdg-open and the
    // registered desktop entry; the setup window says so and has the focus back.
    ASSERT_NO_FATAL_FAILURE(clickNamed(u"Logg inn"_s));
    ASSERT_TRUE(waitForNamed(u"Logget inn"_s, std::nullopt, 60s)) << applicationLog().right(4000).toStdString();
    const QString browser = readAll(logs + u"/browser.log"_s);
    EXPECT_TRUE(browser.contains(u"hand over orvane://oauth/callback"_s)) << browser.toStdString();
    EXPECT_TRUE(applicationLog().contains(u"handed over to the running instance: orvane://oauth/callback"_s) ||
                applicationLog().contains(u"URL received: orvane://oauth/callback"_s));
    EXPECT_TRUE(waitUntil([&] { return activeWindowTitle() == setupTitle; }, 10s)) << activeWindowTitle().toStdString();
    screenshot(u"desktop-e2e-signed-in"_s);

    // A tone into the microphone; the recording starts from the tray icon's panel.
    AudioFiles files;
    Player tone(files.tone(440, 60.0, 0.4), u"mic_feed"_s);
    ASSERT_NO_FATAL_FAILURE(clickTrayIcon());
    ASSERT_NO_FATAL_FAILURE(clickNamed(u"Start opptak"_s));
    ASSERT_TRUE(waitForNamed(u"Stopp"_s, AccessibilityBus::pushButton, 60s)) << applicationLog().right(4000).toStdString();
    screenshot(u"desktop-e2e-recording"_s);
    // A few seconds of audio reach the back-end before the stop.
    const QRegularExpression acknowledged(u"acked (\\d+) chunks"_s);
    waitUntil(
        [&] {
            const QRegularExpressionMatch last = [&] {
                QRegularExpressionMatch m;
                for (auto it = acknowledged.globalMatch(applicationLog()); it.hasNext();)
                    m = it.next();
                return m;
            }();
            return last.hasMatch() && last.captured(1).toInt() >= 5;
        },
        30s);
    ASSERT_NO_FATAL_FAILURE(clickNamed(u"Stopp"_s));

    // The back-end has the session: the input complete, the note written.
    QJsonObject input;
    ASSERT_TRUE(waitUntil(
        [&] {
            input = only(backendRecords().value(u"inputs"_s).toArray());
            return input.value(u"status"_s).toString() == u"completed"_s;
        },
        60s))
        << QJsonDocument(backendRecords()).toJson().toStdString();
    EXPECT_GE(input.value(u"total_duration_ms"_s).toInteger(), 3000);
    const QString sessionID = input.value(u"session_id"_s).toString();
    QJsonObject session;
    for (const QJsonValue& row : backendRecords().value(u"sessions"_s).toArray())
        if (row.toObject().value(u"id"_s).toString() == sessionID)
            session = row.toObject();
    const QString title = session.value(u"title"_s).toString();
    ASSERT_FALSE(title.isEmpty()) << QJsonDocument(session).toJson().toStdString();

    // The main window lists the session; chosen, it shows the note.
    ASSERT_NO_FATAL_FAILURE(clickTrayIcon());
    ASSERT_NO_FATAL_FAILURE(clickNamed(u"Åpne notatene"_s));
    std::optional<Node> row;
    ASSERT_TRUE(waitUntil([&] { return (row = accessibility->named(title)).has_value(); }, 60s))
        << "no row \"" << title.toStdString() << '"';
    EXPECT_TRUE(area.contains(windowGeometry(u"Orvane"_s))) << "the main window is partly off the free area";
    // The back-end's note of the session; chosen, the main window shows it
    // (build/screens/desktop-e2e-note.png).
    bool noted = false;
    for (const QJsonValue& note : backendRecords().value(u"notes"_s).toArray())
        noted = noted || note.toObject().value(u"markdown"_s).toString().contains(u"Hovedpunkter"_s) ||
                QJsonDocument(note.toObject()).toJson().contains("Hovedpunkter");
    EXPECT_TRUE(noted) << QJsonDocument(backendRecords().value(u"notes"_s).toArray()).toJson().toStdString();
    ASSERT_NO_FATAL_FAILURE(click(*row));
    ASSERT_TRUE(waitUntil([&] { return accessibility->named(u"Kilder"_s, AccessibilityBus::pushButton).has_value(); }, 30s))
        << "no note detail toolbar";

    // The names of everything shown, as a screen reader lists them.
    const auto shownNames = [&] {
        QStringList names;
        accessibility->find([&](const Node& node) {
            if (accessibility->isShowing(node))
                names << accessibility->name(node);
            return false;
        });
        return names;
    };

    // The note's document is on the screen (build/screens/desktop-e2e-note.png);
    // its text does not reach a screen reader, so the back-end's record of
    // the note above stands for its words.
    EXPECT_TRUE(waitForNamed(u"Notat"_s)) << "shown: " << shownNames().join(u" | "_s).toStdString();
    screenshot(u"desktop-e2e-note"_s);

    // The transcript's player has loaded the audio and can play it.
    ASSERT_NO_FATAL_FAILURE(clickNamed(u"Transkript"_s));
    EXPECT_TRUE(waitUntil(
        [&] {
            const std::optional<Node> play = accessibility->named(u"Spill av"_s, AccessibilityBus::pushButton);
            return play && accessibility->hasState(*play, AccessibilityBus::enabled);
        },
        30s))
        << "no enabled play button; shown: " << shownNames().join(u" | "_s).toStdString();
    screenshot(u"desktop-e2e-transcript"_s);

    // What the back-end serves for the input is the recording: AAC in MP4,
    // as long as what was recorded (the back-end adds up the lengths the
    // chunks were sent with, so the last, partly filled one may count whole).
    const QString inputID = input.value(u"id"_s).toString();
    const QString api = QRegularExpression(u"back-end\\s+(http\\S+)"_s).match(app->output).captured(1);
    ASSERT_FALSE(api.isEmpty()) << app->output.toStdString();
    QProcess ffprobe;
    ffprobe.setProcessChannelMode(QProcess::MergedChannels);
    ffprobe.start(u"ffprobe"_s,
                  {u"-v"_s, u"error"_s, u"-show_entries"_s, u"format=format_name,duration:stream=codec_name"_s, u"-of"_s,
                   u"default=noprint_wrappers=1"_s, QUrl(api).resolved(QUrl(u"local-audio/"_s + inputID)).toString()});
    ffprobe.waitForFinished(30000);
    const QString probed = QString::fromUtf8(ffprobe.readAll());
    const auto probedValue = [&](const QString& key) {
        return QRegularExpression(u"(?m)^"_s + key + u"=(.*)$"_s).match(probed).captured(1).trimmed();
    };
    EXPECT_TRUE(probedValue(u"format_name"_s).split(u',').contains(u"mp4"_s)) << probed.toStdString();
    EXPECT_EQ(probedValue(u"codec_name"_s), u"aac"_s) << probed.toStdString();
    EXPECT_NEAR(probedValue(u"duration"_s).toDouble() * 1000, double(input.value(u"total_duration_ms"_s).toInteger()), 1500)
        << probed.toStdString();

    // "Kilder" lists the recording, finished and ready to download.
    ASSERT_NO_FATAL_FAILURE(clickNamed(u"Kilder"_s));
    QStringList shown;
    EXPECT_TRUE(waitUntil(
        [&] {
            shown = shownNames();
            return shown.contains(u"Opptak"_s) && shown.contains(u"Ferdig"_s) && shown.contains(u"Last ned lydfilen"_s);
        },
        30s))
        << "no recording among the sources; shown: " << shown.join(u" | "_s).toStdString();
    screenshot(u"desktop-e2e-sources"_s);
}

} // namespace
} // namespace orvane::test
