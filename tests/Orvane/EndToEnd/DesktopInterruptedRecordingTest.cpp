// The program on a desktop, killed (SIGKILL) while it records from the tray:
// the next start tells the user once, in a desktop notification, that the
// recording was interrupted; the tray panel's idle section stays as it is;
// the start after that tells nothing.
#include "DesktopSession.h"

#include "OrvaneDesktopAudioCore/SoundServerTestTools.h"

namespace orvane::test {
namespace {

using DesktopInterruptedRecording = DesktopSessionTest;

TEST_F(DesktopInterruptedRecording, ARecordingKilledMidwayIsToldOnceAtTheNextStartAndEndedFromThePanel)
{
    ASSERT_TRUE(startProgram()) << "the local back-end did not start";
    ASSERT_NO_FATAL_FAILURE(signInFromSetup());

    AudioFiles files;
    Player tone(files.tone(440, 60.0, 0.4), u"mic_feed"_s);
    ASSERT_NO_FATAL_FAILURE(openTrayPanel());
    ASSERT_NO_FATAL_FAILURE(clickNamed(u"Start opptak"_s));
    ASSERT_TRUE(waitForNamed(u"Stopp"_s, AccessibilityBus::pushButton, 60s)) << applicationLog().right(4000).toStdString();
    ASSERT_TRUE(waitUntil([&] { return acknowledgedChunks() >= 3; }, 30s));
    const QString inputID = only(backendRecords().value(u"inputs"_s).toArray()).value(u"id"_s).toString();
    ASSERT_FALSE(inputID.isEmpty());

    const qint64 killed = programPid();
    ASSERT_NE(killed, 0);
    ::kill(pid_t(killed), SIGKILL);
    ASSERT_TRUE(app->process.waitForFinished(30000));

    // The next start: told by the desktop's notification daemon; the
    // panel's idle section holds no notice of it.
    ASSERT_TRUE(startProgram()) << "the local back-end did not start again";
    ASSERT_TRUE(waitUntil([&] { return applicationLog().contains(u"interrupted recording input=%1 told"_s.arg(inputID)); },
                          90s))
        << applicationLog().right(6000).toStdString();
    ASSERT_TRUE(waitUntil([&] { return applicationLog().contains(u"interrupted-recording notification delivered"_s); }, 10s));
    EXPECT_TRUE(shownNotifications().contains(u"Opptaket ble avbrutt"_s)) << shownNotifications().toStdString();
    ASSERT_NO_FATAL_FAILURE(openTrayPanel());
    ASSERT_TRUE(waitForNamed(u"Start opptak"_s, AccessibilityBus::pushButton));
    EXPECT_FALSE(accessibility->named(u"Avslutt opptak"_s, AccessibilityBus::pushButton));
    screenshot(u"desktop-e2e-interrupted-recording"_s);

    // A clean quit and a start again: nothing more to tell.
    const qint64 second = programPid();
    ::kill(pid_t(second), SIGTERM);
    ASSERT_TRUE(app->process.waitForFinished(30000));
    const qsizetype before = applicationLog().size();
    ASSERT_TRUE(startProgram()) << "the local back-end did not start a third time";
    // Ready: the organisation bound, its queue open and recovered.
    ASSERT_TRUE(waitUntil([&] { return applicationLog().mid(before).contains(u"org → "_s); }, 60s))
        << applicationLog().mid(before).toStdString();
    // The setup window is brought to the front once more a moment after it
    // opens; a panel opened before that would close as it takes the focus.
    ASSERT_TRUE(waitUntil([&] { return applicationLog().mid(before).contains(u"activation: bounced=true"_s); }, 30s))
        << applicationLog().mid(before).toStdString();
    ASSERT_NO_FATAL_FAILURE(openTrayPanel());
    EXPECT_TRUE(waitForNamed(u"Start opptak"_s, AccessibilityBus::pushButton));
    EXPECT_FALSE(accessibility->named(u"Avslutt opptak"_s, AccessibilityBus::pushButton));
    EXPECT_FALSE(applicationLog().mid(before).contains(u"interrupted recording"_s));
}

} // namespace
} // namespace orvane::test
