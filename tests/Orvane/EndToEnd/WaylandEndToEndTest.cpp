// The program itself under Wayland, as a person meets it there:
// scripts/lib/run-local (what scripts/run runs after building) starts the
// local back-end and the `orvane` process inside scripts/lib/desktop-session
// --wayland, that is weston's headless back-end with its desktop shell and
// no tray host, with Qt's wayland plugin (QT_QPA_PLATFORM=wayland). weston's
// headless back-end has no seat, so no window could ever hold the keyboard
// focus; the test's weston module (tests/support/weston) gives it one with a
// keyboard and a pointer, and writes to weston's log where the compositor
// puts the keyboard focus.
//
// XTest does not reach a Wayland client, so the buttons are pressed as a
// screen reader presses them (AT-SPI's "Press" action), and the windows are
// read through AT-SPI. The user signs in from the setup window (the scripted
// browser returns through xdg-open and a second start), finishes the setup,
// which opens the main window (there is no tray; the meeting detection is
// switched with a screen reader's toggle and back with its press on the
// way), starts a recording from
// "Nytt notat" ("Hurtigopptak") with a tone playing into the microphone, and stops it from the
// main window's banner after 5 s; the back-end keeps the session and its
// note, and the main window lists it and shows it. When the recording starts
// the pill appears, and the main window keeps the keyboard focus: as the
// compositor says (its log) and as AT-SPI says (the frames' active state).
// Screenshots go to build/screens/wayland-e2e-*.png.
#include "DesktopSession.h"

#include "OrvaneDesktopAudioCore/SoundServerTestTools.h"

namespace orvane::test {
namespace {

struct WaylandEndToEnd : DesktopSessionTest {
    static inline const QString focusEvent = u"keyboard focus: "_s;

    WaylandEndToEnd() { sessionOptions = {u"--weston-modules"_s, QStringLiteral(ORVANE_WESTON_SEAT_MODULE)}; }

    // Where the compositor has put the keyboard focus, each time it moved
    // it: "title=\"…\" app_id=\"…\" role=… size=WxH", or "none".
    QStringList compositorFocusChanges() const
    {
        QStringList changes;
        for (const QString& event : compositorEvents())
            if (event.startsWith(focusEvent))
                changes << event.mid(focusEvent.size());
        return changes;
    }

    QString compositorFocus() const { return compositorFocusChanges().value(compositorFocusChanges().size() - 1); }

    // The compositor's lines of the module, in order: focus changes and
    // surfaces shown. A surface's "surface shown" line comes after any
    // focus change that showing it caused.
    QStringList compositorEvents() const
    {
        static const QRegularExpression line(u"orvane-seat: ((keyboard focus|surface shown): .*)$"_s,
                                              QRegularExpression::MultilineOption);
        QStringList events;
        for (auto it = line.globalMatch(readAll(env.value(u"logs"_s) + u"/weston.log"_s)); it.hasNext();)
            events << it.next().captured(1).trimmed();
        return events;
    }

    // The names of what the frame shows, as a screen reader lists them.
    QStringList shownNames(const Node& frame) const
    {
        QStringList names;
        accessibility->find(
            [&](const Node& node) {
                if (accessibility->isShowing(node))
                    names << accessibility->name(node);
                return false;
            },
            frame);
        return names;
    }

    // A preference as the program stored it.
    QJsonValue storedPreference(const QString& key) const
    {
        return QJsonDocument::fromJson(readAll(env.value(u"XDG_CONFIG_HOME"_s) + u"/orvane/defaults.json"_s).toUtf8())
            .object()
            .value(key);
    }

    // The window (frame) that holds the showing node of that name.
    std::optional<Node> frameHolding(const QString& name, std::optional<uint> role = std::nullopt) const
    {
        const std::optional<Node> node = accessibility->named(name, role);
        return node ? accessibility->frameOf(*node) : std::nullopt;
    }
};

TEST_F(WaylandEndToEnd, SignsInRecordsFromTheMainWindowWhichKeepsTheFocusWhenThePillAppears)
{
    ASSERT_TRUE(isWayland()) << "the desktop session is not a Wayland one";
    ASSERT_TRUE(startProgram()) << "the local back-end did not start";

    // The first launch opens the setup window, which the compositor gives the focus.
    const QString setupTitle = u"Velkommen til Orvane"_s;
    ASSERT_NO_FATAL_FAILURE(pressNamed(u"Kom i gang"_s, 60s));
    EXPECT_TRUE(waitUntil([&] { return compositorFocus().contains(u"title=\""_s + setupTitle + u'"'); }, 10s))
        << compositorFocusChanges().join(u'\n').toStdString();

    // "Logg inn": the browser logs in and returns through xdg-open and the
    // registered desktop entry's second start, which hands the address over.
    ASSERT_NO_FATAL_FAILURE(pressNamed(u"Logg inn"_s));
    ASSERT_TRUE(waitForNamed(u"Logget inn"_s, std::nullopt, 60s)) << applicationLog().right(4000).toStdString();
    const QString browser = readAll(logs + u"/browser.log"_s);
    EXPECT_TRUE(browser.contains(u"hand over orvane://oauth/callback"_s)) << browser.toStdString();
    screenshot(u"wayland-e2e-signed-in"_s);

    // The rest of the setup: on, or past a step that waits for something
    // this desktop does not give (a permission, a trial recording), to
    // "Ferdig". The preferences step says that this desktop decides where
    // the pill goes, and offers no placement.
    bool sawPlacementNote = false;
    std::optional<Node> setup;
    for (int step = 0; step < 10 && (setup = accessibility->named(setupTitle, AccessibilityBus::frame)); ++step) {
        const QStringList before = shownNames(*setup);
        if (accessibility->named(u"Forhåndsvisning av opptakspillen"_s))
            ADD_FAILURE() << "the placement preview shows under Wayland";
        if (const std::optional<Node> note = accessibility->find([&](const Node& node) {
                return accessibility->name(node).startsWith(u"Dette skrivebordet (Wayland)"_s) &&
                       accessibility->isShowing(node);
            })) {
            sawPlacementNote = true;
            EXPECT_FALSE(accessibility->named(u"Topp"_s)) << "a placement is offered as if it took effect";
            screenshot(u"wayland-e2e-placement"_s);
            // A screen reader's toggle of the meeting detection is stored as a click is.
            const std::optional<Node> detection = accessibility->find([&](const Node& node) {
                return accessibility->name(node) == u"Møtedeteksjon"_s &&
                       accessibility->role(node) != AccessibilityBus::heading && accessibility->isShowing(node);
            });
            ASSERT_TRUE(detection) << "no meeting detection switch";
            // It is set back as it was with a press, so the rest runs with the setting it had.
            bool on = accessibility->hasState(*detection, AccessibilityBus::checked);
            for (const QString& action : {u"Toggle"_s, u"Press"_s}) {
                on = !on;
                EXPECT_TRUE(accessibility->doAction(*detection, action)) << action.toStdString();
                EXPECT_TRUE(waitUntil([&] { return storedPreference(u"orvane.meetingDetection.enabled"_s) == QJsonValue(on); }, 10s))
                    << action.toStdString() << ": " << readAll(env.value(u"XDG_CONFIG_HOME"_s) + u"/orvane/defaults.json"_s).toStdString();
            }
        }
        const std::optional<Node> primary = waitForNamed(u"Ferdig"_s, AccessibilityBus::pushButton, 1s)
                                                ? accessibility->named(u"Ferdig"_s, AccessibilityBus::pushButton)
                                                : accessibility->named(u"Fortsett"_s, AccessibilityBus::pushButton);
        if (primary && accessibility->hasState(*primary, AccessibilityBus::enabled)) {
            ASSERT_TRUE(accessibility->doAction(*primary));
        } else {
            ASSERT_NO_FATAL_FAILURE(pressNamed(u"Hopp over"_s, 10s));
        }
        // The next step, or the setup window gone.
        waitUntil(
            [&] {
                const std::optional<Node> still = accessibility->named(setupTitle, AccessibilityBus::frame);
                return !still || shownNames(*still) != before;
            },
            10s);
    }
    EXPECT_TRUE(sawPlacementNote) << "the setup showed no placement note";
    ASSERT_FALSE(accessibility->named(setupTitle, AccessibilityBus::frame)) << "the setup did not finish";

    // Without a tray the finished setup opens the main window, which has the focus.
    ASSERT_TRUE(waitForNamed(u"Nytt notat"_s, AccessibilityBus::listItem, 60s)) << "no main window";
    const std::optional<Node> mainFrame = frameHolding(u"Nytt notat"_s, AccessibilityBus::listItem);
    ASSERT_TRUE(mainFrame);
    const QString mainTitle = accessibility->name(*mainFrame);
    const QString mainFocus = u"title=\""_s + mainTitle + u"\" app_id=\"orvane\" role=xdg_toplevel"_s;
    EXPECT_TRUE(waitUntil([&] { return compositorFocus().startsWith(mainFocus); }, 10s))
        << compositorFocusChanges().join(u'\n').toStdString();
    EXPECT_TRUE(waitUntil([&] { return accessibility->hasState(*mainFrame, AccessibilityBus::active); }, 10s));

    // "Nytt notat", then "Hurtigopptak" with a tone playing into the microphone.
    AudioFiles files;
    Player tone(files.tone(440, 60.0, 0.4), u"mic_feed"_s);
    ASSERT_NO_FATAL_FAILURE(pressNamed(u"Nytt notat"_s, 30s, AccessibilityBus::listItem));
    const qsizetype focusChangesBefore = compositorFocusChanges().size();
    const qsizetype eventsBefore = compositorEvents().size();
    ASSERT_NO_FATAL_FAILURE(pressNamed(u"Hurtigopptak"_s));
    // A quick recording starts at once, or from the composer it opens.
    std::optional<Node> start;
    ASSERT_TRUE(waitUntil(
        [&] {
            start = accessibility->named(u"Start opptak"_s, AccessibilityBus::pushButton);
            return (start && accessibility->hasState(*start, AccessibilityBus::enabled)) ||
                   accessibility->named(u"Stopp opptak"_s, AccessibilityBus::pushButton);
        },
        60s))
        << applicationLog().right(4000).toStdString();
    if (start && accessibility->hasState(*start, AccessibilityBus::enabled)) {
        ASSERT_TRUE(accessibility->doAction(*start));
    }

    // The recording shows in the main window's banner, and the pill appears.
    ASSERT_TRUE(waitForNamed(u"Stopp opptak"_s, AccessibilityBus::pushButton, 60s))
        << applicationLog().right(4000).toStdString();
    std::optional<Node> pillFrame;
    EXPECT_TRUE(waitUntil(
        [&] {
            const std::optional<Node> pillStop = accessibility->find([&](const Node& node) {
                if (accessibility->name(node) != u"Stopp opptak"_s || !accessibility->isShowing(node))
                    return false;
                const std::optional<Node> frame = accessibility->frameOf(node);
                return frame && !(*frame == *mainFrame);
            });
            if (pillStop)
                pillFrame = accessibility->frameOf(*pillStop);
            return pillFrame.has_value();
        },
        30s))
        << "no pill";
    EXPECT_TRUE(accessibility->named(u"Gå til opptaket"_s)) << "no banner";
    // The compositor has shown the pill (a popup, not a window of its own);
    // any focus change that caused is in its log by now.
    QStringList shown;
    EXPECT_TRUE(waitUntil(
        [&] {
            shown = compositorEvents().mid(eventsBefore).filter(u"surface shown: "_s);
            return !shown.isEmpty();
        },
        30s))
        << compositorEvents().mid(eventsBefore).join(u'\n').toStdString();
    EXPECT_TRUE(shown.value(0).contains(u"role=xdg_popup"_s)) << shown.join(u'\n').toStdString();
    screenshot(u"wayland-e2e-recording"_s);

    // The main window keeps the keyboard focus: the compositor moved it
    // nowhere since the recording started, and the main window's frame is
    // the active one, the pill's is not.
    const QStringList changes = compositorFocusChanges();
    EXPECT_EQ(changes.size(), focusChangesBefore) << changes.mid(focusChangesBefore).join(u'\n').toStdString();
    EXPECT_TRUE(compositorFocus().startsWith(mainFocus)) << compositorFocus().toStdString();
    EXPECT_TRUE(accessibility->hasState(*mainFrame, AccessibilityBus::active));
    if (pillFrame) {
        EXPECT_FALSE(accessibility->hasState(*pillFrame, AccessibilityBus::active));
    }

    // Five seconds of audio reach the back-end; "Stopp opptak" on the banner.
    waitUntil([&] { return acknowledgedChunks() >= 5; }, 30s);
    const std::optional<Node> bannerStop = accessibility->find([&](const Node& node) {
        return accessibility->name(node) == u"Stopp opptak"_s && accessibility->isShowing(node) &&
               accessibility->frameOf(node) == mainFrame;
    });
    ASSERT_TRUE(bannerStop) << "no stop button in the main window's banner";
    ASSERT_TRUE(accessibility->doAction(*bannerStop));

    // The back-end has the session: the input complete, the note written.
    const QJsonObject input = completedInput();
    ASSERT_FALSE(input.isEmpty()) << QJsonDocument(backendRecords()).toJson().toStdString();
    EXPECT_GE(input.value(u"total_duration_ms"_s).toInteger(), 4000);
    const QJsonObject session = sessionOf(input);
    const QString title = session.value(u"title"_s).toString();
    ASSERT_FALSE(title.isEmpty()) << QJsonDocument(session).toJson().toStdString();
    bool noted = false;
    for (const QJsonValue& note : backendRecords().value(u"notes"_s).toArray())
        noted = noted || QJsonDocument(note.toObject()).toJson().contains("Hovedpunkter");
    EXPECT_TRUE(noted) << QJsonDocument(backendRecords().value(u"notes"_s).toArray()).toJson().toStdString();

    // The main window lists the session; chosen, it shows the note.
    const std::optional<Node> notes = accessibility->find([&](const Node& node) {
        const QString name = accessibility->name(node);
        return (name == u"Notater"_s || name.startsWith(u"Notater, "_s)) &&
               accessibility->role(node) == AccessibilityBus::listItem && accessibility->isShowing(node);
    });
    ASSERT_TRUE(notes) << "no \"Notater\" in the sidebar";
    ASSERT_TRUE(accessibility->doAction(*notes));
    std::optional<Node> row;
    ASSERT_TRUE(waitUntil([&] { return (row = accessibility->named(title, AccessibilityBus::listItem)).has_value(); }, 60s))
        << "no row \"" << title.toStdString() << '"';
    ASSERT_TRUE(accessibility->doAction(*row)) << "the row refused the press";
    ASSERT_TRUE(waitUntil([&] { return accessibility->named(u"Kilder"_s, AccessibilityBus::pushButton).has_value(); }, 30s))
        << "no note detail toolbar";
    EXPECT_TRUE(waitForNamed(u"Notat"_s));
    screenshot(u"wayland-e2e-note"_s);
    // Nothing of the recording took the focus from the main window.
    EXPECT_TRUE(compositorFocus().startsWith(mainFocus)) << compositorFocusChanges().join(u'\n').toStdString();
}

} // namespace
} // namespace orvane::test
