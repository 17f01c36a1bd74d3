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
#include "DesktopSession.h"

#include "OrvaneDesktopAudioCore/SoundServerTestTools.h"

namespace orvane::test {
namespace {

using DesktopEndToEnd = DesktopSessionTest;

TEST_F(DesktopEndToEnd, SignsInThroughTheBrowserRecordsFromTheTrayAndShowsTheNote)
{
    ASSERT_TRUE(startProgram()) << "the local back-end did not start";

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
    ASSERT_NO_FATAL_FAILURE(openTrayPanel());
    ASSERT_NO_FATAL_FAILURE(clickNamed(u"Start opptak"_s));
    ASSERT_TRUE(waitForNamed(u"Stopp"_s, AccessibilityBus::pushButton, 60s)) << applicationLog().right(4000).toStdString();
    screenshot(u"desktop-e2e-recording"_s);

    // The floating pill moves where its background is dragged.
    const QString pillTitle = u"Opptakspille"_s;
    QRect pill;
    ASSERT_TRUE(waitUntil([&] { return !(pill = windowGeometry(pillTitle)).isEmpty(); }, 30s)) << "no pill";
    const QPoint grip(pill.x() + 4, pill.center().y());
    // The window manager takes the pointer over once the move has begun: a
    // person's hand lets it, so the steps leave it the time.
    run(u"xdotool"_s,
        {u"mousemove"_s, u"--sync"_s, QString::number(grip.x()), QString::number(grip.y()), u"mousedown"_s, u"1"_s,
         u"sleep"_s, u"0.3"_s, u"mousemove"_s, u"--sync"_s, QString::number(grip.x() + 40), QString::number(grip.y() + 60),
         u"sleep"_s, u"0.3"_s, u"mousemove"_s, u"--sync"_s, QString::number(grip.x() + 80), QString::number(grip.y() + 120),
         u"sleep"_s, u"0.3"_s, u"mouseup"_s, u"1"_s},
        env);
    // Where a loaded window manager dropped a step of the pointer the pill
    // stops short; it still went the way it was dragged, and no further.
    QRect moved;
    const auto wentTheDraggedWay = [&] {
        moved = windowGeometry(pillTitle);
        const QPoint by = moved.topLeft() - pill.topLeft();
        return by.x() > 0 && by.y() > 0 && by.x() <= 80 && by.y() <= 120;
    };
    EXPECT_TRUE(waitUntil(wentTheDraggedWay, 10s))
        << "the pill is at " << moved.x() << ',' << moved.y() << ", was at " << pill.x() << ',' << pill.y();
    screenshot(u"desktop-e2e-pill-moved"_s);

    // The pill's time opens the main window at the recording in the notes.
    ASSERT_NO_FATAL_FAILURE(clickNamed(u"Gå til opptaket"_s));
    EXPECT_TRUE(waitUntil([&] { return activeWindowTitle() == u"Orvane"_s; }, 20s)) << activeWindowTitle().toStdString();
    EXPECT_FALSE(windowGeometry(u"Orvane"_s).isEmpty());
    screenshot(u"desktop-e2e-pill-opened-main"_s);

    // A few seconds of audio reach the back-end before the stop.
    waitUntil([&] { return acknowledgedChunks() >= 5; }, 30s);
    ASSERT_NO_FATAL_FAILURE(openTrayPanel());
    ASSERT_NO_FATAL_FAILURE(clickNamed(u"Stopp"_s));

    // The back-end has the session: the input complete, the note written.
    const QJsonObject input = completedInput();
    ASSERT_FALSE(input.isEmpty()) << QJsonDocument(backendRecords()).toJson().toStdString();
    EXPECT_GE(input.value(u"total_duration_ms"_s).toInteger(), 3000);
    const QString sessionID = input.value(u"session_id"_s).toString();
    QJsonObject session;
    for (const QJsonValue& row : backendRecords().value(u"sessions"_s).toArray())
        if (row.toObject().value(u"id"_s).toString() == sessionID)
            session = row.toObject();
    const QString title = session.value(u"title"_s).toString();
    ASSERT_FALSE(title.isEmpty()) << QJsonDocument(session).toJson().toStdString();

    // The main window lists the session; chosen, it shows the note.
    ASSERT_NO_FATAL_FAILURE(openTrayPanel());
    ASSERT_NO_FATAL_FAILURE(clickNamed(u"Åpne notatene"_s));
    std::optional<Node> row;
    ASSERT_TRUE(waitUntil([&] { return (row = accessibility->named(title)).has_value(); }, 60s))
        << "no row \"" << title.toStdString() << '"';
    EXPECT_TRUE(area.contains(windowGeometry(u"Orvane"_s))) << "the main window is partly off the free area";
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

    // The note's document is on the screen (build/screens/desktop-e2e-note.png),
    // and a screen reader reads its words: the generated note's heading.
    const std::optional<Node> note = waitForNamed(u"Notat"_s);
    ASSERT_TRUE(note) << "shown: " << shownNames().join(u" | "_s).toStdString();
    QString noteText;
    EXPECT_TRUE(waitUntil([&] { return (noteText = accessibility->text(*note)).contains(u"Hovedpunkter"_s); }, 30s))
        << "the note reads: " << noteText.toStdString();
    EXPECT_FALSE(noteText.contains(u'<')) << "the note reads as markup: " << noteText.left(400).toStdString();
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
