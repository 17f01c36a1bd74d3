// The note-ready notification against the desktop's notification server and
// file manager, both played by python3-dbusmock on the test session's bus:
// what the server is asked to show, and what a click on it does.
#include "HandOffNotice.h"
#include "SaveNotifier.h"

#include "OrvaneAppCore/Application/AppModelRig.h"
#include "OrvaneAppCore/Session/SessionPeers.h"

#include "support/DbusMock.h"
#include "support/RunTask.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <optional>

using namespace orvane;
using namespace orvane::test;
using namespace Qt::StringLiterals;

namespace {

// The same string serves as bus name and as interface name, which is why the fixture passes it
// twice to the mock.
const QString fileManagerService = u"org.freedesktop.FileManager1"_s;
const QString fileManagerPath = u"/org/freedesktop/FileManager1"_s;

// What one Notify call asked for.
struct Posted {
    // The fields stand in the order of the Notify arguments, because posted() fills them by
    // position. Moving one would put a value in the wrong field or stop the code from compiling.
    QString appName;
    uint replacesID = 0;
    QString icon;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
    int timeout = 0;
};

// A call with another number of arguments gives a default Posted, so the caller's checks fail
// instead of an index running past the end. The actions and hints are unpacked with qdbus_cast
// because container values can arrive still wrapped in a QDBusArgument.
Posted posted(const QVariantList& arguments)
{
    if (arguments.size() != 8)
        return {};
    return Posted{arguments[0].toString(),
                  arguments[1].toUInt(),
                  arguments[2].toString(),
                  arguments[3].toString(),
                  arguments[4].toString(),
                  qdbus_cast<QStringList>(arguments[5]),
                  qdbus_cast<QVariantMap>(arguments[6]),
                  arguments[7].toInt()};
}

class SaveNotifierTest : public ::testing::Test {
protected:
    // A failed assertion here keeps the test body from running, so a missing bus or mock is
    // reported as such and not as a timeout later on.
    void SetUp() override
    {
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "needs the private session bus that the test session opens";
        ASSERT_TRUE(notifications.started()) << "python3-dbusmock did not take the notification server's name";
        ASSERT_TRUE(fileManager.started()) << "python3-dbusmock did not take the file manager's name";
        // The signature takes an array of strings, the URIs, and one more string, and the method
        // returns nothing. It has to exist before a click, or the file manager would have no such
        // call to answer and record.
        ASSERT_TRUE(fileManager.addMethod(fileManagerService, u"ShowItems"_s, u"ass"_s, QString()));
        // These two names are what the tests expect back in each notification: the first as the
        // desktop-entry hint, the second as the application name.
        QGuiApplication::setDesktopFileName(u"orvane"_s);
        QGuiApplication::setApplicationDisplayName(u"Orvane"_s);
    }

    // Only builds the URL; no file is written, so the tests look at the address passed on and not
    // at the file.
    QUrl savedFile(const QString& name) const { return QUrl::fromLocalFile(files.filePath(name)); }

    // Announces, and waits until the server has answered.
    void announce(const NoteReadyAnnouncement& announcement)
    {
        // Counted before announcing, so that the wait ends on a new line and not on one left by an
        // earlier announcement in the same test.
        const qsizetype before = log.size();
        notifier.announce(announcement);
        ASSERT_TRUE(waitUntil([&] { return log.size() > before; }));
        EXPECT_EQ(log.last(), u"note-ready notification delivered session="_s + announcement.sessionID);
    }

    // A click on the n-th notification of the test (the server numbers
    // them from 1).
    void click(uint notificationID)
    {
        // The signal carries the notification's number and the key of the action, in that order;
        // "us" is an unsigned integer followed by a string.
        ASSERT_TRUE(notifications.emitSignal(SaveNotifier::interface, u"ActionInvoked"_s, u"us"_s,
                                             {notificationID, SaveNotifier::defaultAction}));
    }

    // Joins the URIs of all ShowItems calls so far into one list. A file revealed twice would
    // appear twice, so comparing the whole list also catches surplus calls.
    QStringList shown()
    {
        QStringList uris;
        for (const QVariantList& call : fileManager.calls(u"ShowItems"_s))
            uris << qdbus_cast<QStringList>(call.value(0));
        return uris;
    }

    // Members are built in this order and destroyed in reverse. Both mocks are therefore
    // constructed before the notifier, and the log that its callback writes to outlives it.
    DbusMock notifications{SaveNotifier::service, SaveNotifier::path, {u"--template"_s, u"notification_daemon"_s}};
    DbusMock fileManager{fileManagerService, fileManagerPath, {fileManagerService, fileManagerPath, fileManagerService}};
    QTemporaryDir files;
    QStringList log;
    SaveNotifier notifier{[this](const QString& line) { log << line; }};
};

} // namespace

TEST_F(SaveNotifierTest, PostsTheTitleAndBodyOfEachAnnouncement)
{
    struct Case {
        const char* name;
        NoteReadyAnnouncement announcement;
        QString summary;
        QString body;
    };
    // Each announcement holds session, title, position, total and saved file. "  Styremøte\n" is
    // trimmed to "Styremøte", while " \t " trims to nothing and gets the same fallback title as a
    // missing one. Position 2 of 3 gives "2 av 3 klare" instead of the sentence for a single note.
    const std::array cases{
        Case{"one of one, saved",
             {u"s-1"_s, u"  Styremøte\n"_s, 1, 1, savedFile(u"Styremøte.md"_s)},
             u"Styremøte"_s,
             u"Notatet ditt er klart og lagret"_s},
        Case{"two of three, not saved", {u"s-2"_s, u"Ukesmøte"_s, 2, 3, std::nullopt}, u"Ukesmøte"_s, u"2 av 3 klare"_s},
        Case{"white-space title", {u"s-3"_s, u" \t "_s, 1, 1, std::nullopt}, u"Møtenotat"_s, u"Notatet ditt er klart"_s},
        Case{"no title", {u"s-4"_s, std::nullopt, 1, 1, std::nullopt}, u"Møtenotat"_s, u"Notatet ditt er klart"_s},
    };
    // announce() waits for each answer before the next is sent, so the recorded calls have the
    // order of the cases and can be matched by index.
    for (const Case& c : cases)
        announce(c.announcement);

    const QList<QVariantList> calls = notifications.calls(u"Notify"_s);
    ASSERT_EQ(calls.size(), qsizetype(cases.size()));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const Posted notification = posted(calls[qsizetype(i)]);
        EXPECT_EQ(notification.appName, u"Orvane"_s);
        // Zero means that no earlier notification is replaced, so several notes that are ready
        // stand side by side.
        EXPECT_EQ(notification.replacesID, 0u);
        EXPECT_EQ(notification.icon, QString());
        EXPECT_EQ(notification.summary, cases[i].summary);
        EXPECT_EQ(notification.body, cases[i].body);
        // Actions are pairs of key and label. By the notification standard "default" is the key
        // for a click on the notification itself, so its label can be empty.
        EXPECT_EQ(notification.actions, (QStringList{u"default"_s, QString()}));
        EXPECT_EQ(notification.hints.value(u"sound-name"_s).toString(), u"message-new-instant"_s);
        EXPECT_EQ(notification.hints.value(u"desktop-entry"_s).toString(), u"orvane"_s);
        // With -1 the server decides how long the notification stays.
        EXPECT_EQ(notification.timeout, -1);
    }
}

TEST_F(SaveNotifierTest, AClickRevealsTheSavedFileInTheFileManager)
{
    // The spaces and the ø are deliberate test input: fully encoded, the name ends as
    // Styrem%C3%B8te%204.%20mars.md, and the file manager must receive that form and not the
    // readable one.
    const QUrl file = savedFile(u"Styremøte 4. mars.md"_s);
    announce({u"s-1"_s, u"Styremøte"_s, 1, 1, file});

    click(1);

    ASSERT_TRUE(waitUntil([&] { return !shown().isEmpty(); }));
    EXPECT_EQ(shown(), QStringList{file.toString(QUrl::FullyEncoded)});
}

TEST_F(SaveNotifierTest, AFileSavedAfterTheAnnouncementIsTheOneRevealed)
{
    announce({u"s-1"_s, u"Styremøte"_s, 1, 1, std::nullopt});
    const QUrl later = savedFile(u"Styremøte.md"_s);
    // Tied to the notification by the session id s-1 alone. The file must be looked up when the
    // click comes, as none was known when the notification was posted.
    notifier.rememberSavedFile(u"s-1"_s, later);

    click(1);

    ASSERT_TRUE(waitUntil([&] { return !shown().isEmpty(); }));
    EXPECT_EQ(shown(), QStringList{later.toString(QUrl::FullyEncoded)});
}

// Nothing to show: the click neither reveals anything nor opens the session.
TEST_F(SaveNotifierTest, AClickWithoutASavedFileDoesNothing)
{
    announce({u"s-2"_s, u"Ukesmøte"_s, 2, 3, std::nullopt});
    const QUrl file = savedFile(u"Styremøte.md"_s);
    // This second notification gets number 2, and the one without a file has number 1.
    announce({u"s-1"_s, u"Styremøte"_s, 1, 1, file});

    click(1);
    // The server's signals arrive in order: once the second click shows its
    // file, the first has been heard.
    click(2);

    ASSERT_TRUE(waitUntil([&] { return !shown().isEmpty(); }));
    // The list holds only the second file, so the first click, heard before it, added nothing.
    EXPECT_EQ(shown(), QStringList{file.toString(QUrl::FullyEncoded)});
}

TEST_F(SaveNotifierTest, ClicksOnOtherNotificationsAndOtherActionsAreIgnored)
{
    const QUrl file = savedFile(u"Styremøte.md"_s);
    announce({u"s-1"_s, u"Styremøte"_s, 1, 1, file});

    // Another application's notification, an action of ours that is not the
    // click itself, and a click that some other client than the server
    // claims.
    click(7);
    ASSERT_TRUE(notifications.emitSignal(SaveNotifier::interface, u"ActionInvoked"_s, u"us"_s, {1u, u"snooze"_s}));
    // A named connection of its own has another unique bus name than the mock server. Apart from
    // that sender, the signal it sends matches a real click.
    QDBusConnection impostor = QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"impostor"_s);
    QDBusMessage forged = QDBusMessage::createSignal(SaveNotifier::path, SaveNotifier::interface, u"ActionInvoked"_s);
    forged.setArguments({1u, SaveNotifier::defaultAction});
    ASSERT_TRUE(impostor.send(forged));
    // A round trip: the bus has passed the forged signal on before the click.
    ASSERT_TRUE(impostor.interface()->isServiceRegistered(SaveNotifier::service).value());
    click(1);

    ASSERT_TRUE(waitUntil([&] { return !shown().isEmpty(); }));
    // One genuine click came last and one URI is recorded. Had any of the three earlier signals
    // been acted on, the file would be listed more than once.
    EXPECT_EQ(shown(), QStringList{file.toString(QUrl::FullyEncoded)});
    // Qt keeps a named connection open until it is disconnected by that name.
    QDBusConnection::disconnectFromBus(u"impostor"_s);
}

TEST_F(SaveNotifierTest, AnInterruptedRecordingIsOfferedToContinueOrEndUntilAnswered)
{
    using Choice = InterruptedRecordingAnnouncing::Choice;
    QList<Choice> chosen;
    // The callback may run more than once, so the choices are collected in a list and not in a
    // single value.
    notifier.announceInterrupted(u"Opptaket ble avbrutt"_s, u"Fortsett eller avslutt."_s,
                                 [&chosen](Choice choice) { chosen << choice; });
    ASSERT_TRUE(waitUntil([&] { return log.contains(u"interrupted-recording notification delivered"_s); }));
    const QList<QVariantList> calls = notifications.calls(u"Notify"_s);
    ASSERT_EQ(calls.size(), 1);
    const Posted notification = posted(calls.first());
    EXPECT_EQ(notification.appName, u"Orvane"_s);
    EXPECT_EQ(notification.summary, u"Opptaket ble avbrutt"_s);
    EXPECT_EQ(notification.body, u"Fortsett eller avslutt."_s);
    // Two pairs of key and label. The keys come back in ActionInvoked and decide the choice; the
    // labels are what the user reads.
    EXPECT_EQ(notification.actions, (QStringList{u"resume"_s, u"Fortsett"_s, u"finish"_s, u"Avslutt opptak"_s}));
    EXPECT_EQ(notification.hints.value(u"desktop-entry"_s).toString(), u"orvane"_s);
    // It does not time out: the recording waits for the user's word.
    EXPECT_EQ(notification.timeout, 0);

    // Each action is heard; a click on another notification is not.
    ASSERT_TRUE(notifications.emitSignal(SaveNotifier::interface, u"ActionInvoked"_s, u"us"_s, {7u, u"finish"_s}));
    ASSERT_TRUE(notifications.emitSignal(SaveNotifier::interface, u"ActionInvoked"_s, u"us"_s, {1u, u"finish"_s}));
    ASSERT_TRUE(waitUntil([&] { return !chosen.isEmpty(); }));
    ASSERT_TRUE(notifications.emitSignal(SaveNotifier::interface, u"ActionInvoked"_s, u"us"_s, {1u, u"resume"_s}));
    ASSERT_TRUE(waitUntil([&] { return chosen.size() == 2; }));
    // Comparing the whole list shows two things: the "finish" sent for number 7 was not counted,
    // and a first answer does not stop a second one from being heard while the offer stands.
    EXPECT_EQ(chosen, (QList<Choice>{Choice::finish, Choice::resume}));

    // Answered in the panel: the notification is closed, and a late click on
    // it does nothing. A note-ready click after it shows the signal was heard.
    notifier.withdrawInterrupted();
    ASSERT_TRUE(waitUntil([&] { return !notifications.calls(u"CloseNotification"_s).isEmpty(); }));
    // The number to close must be the one the server gave the interrupted-recording notification,
    // here 1.
    EXPECT_EQ(notifications.calls(u"CloseNotification"_s).first().value(0).toUInt(), 1u);
    // Takes number 2. Its click, sent after the late one, is the marker that the late signal has
    // been delivered.
    announce({u"s-2"_s, u"Ukesmøte"_s, 1, 1, savedFile(u"Ukesmøte.md"_s)});
    ASSERT_TRUE(notifications.emitSignal(SaveNotifier::interface, u"ActionInvoked"_s, u"us"_s, {1u, u"resume"_s}));
    click(2);
    ASSERT_TRUE(waitUntil([&] { return !shown().isEmpty(); }));
    // Still the two choices from before the withdrawal, so the late "resume" did not reach the
    // callback.
    EXPECT_EQ(chosen.size(), 2);
}

// A later start that the running instance never answered says so, naming
// the sign-in or link it brought.
TEST_F(SaveNotifierTest, ALaterStartTheRunningInstanceNeverAnsweredTellsWhatWasNotDone)
{
    struct Case {
        const char* name;
        std::optional<QUrl> url;
        QString body;
    };
    // The three cases cover the three texts: no address, the sign-in callback, and another address
    // of the application's own scheme. Only the body differs; the summary is the same for all.
    const std::array cases{
        Case{"no address", std::nullopt, u"Orvane kjører allerede, men svarer ikke. Prøv igjen om litt."_s},
        Case{"a sign-in's return",
             QUrl(u"orvane://oauth/callback?code=c&state=s"_s),
             u"Innloggingen ble ikke fullført fordi Orvane ikke svarer. Prøv å logge inn på nytt om litt."_s},
        Case{"a link",
             QUrl(u"orvane://open/settings"_s),
             u"Lenken ble ikke åpnet fordi Orvane ikke svarer. Prøv å åpne den på nytt om litt."_s},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(HandOffNotice::post(HandOffNotice::about(c.url))) << c.name;

    // Read without waiting, so the test also relies on post() having handed the notice to the
    // server by the time it returns.
    const QList<QVariantList> calls = notifications.calls(u"Notify"_s);
    ASSERT_EQ(calls.size(), qsizetype(cases.size()));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const Posted notice = posted(calls[qsizetype(i)]);
        EXPECT_EQ(notice.summary, u"Orvane svarer ikke"_s);
        EXPECT_EQ(notice.body, cases[i].body);
        EXPECT_EQ(notice.hints.value(u"desktop-entry"_s).toString(), u"orvane"_s);
    }
}

// Does not use the fixture, as that would start the mock server. With no owner for the service's
// name the call has to fail, and the failure must come out through the log callback.
TEST(SaveNotifierWithoutServerTest, AFailedDeliveryIsLogged)
{
    QStringList log;
    SaveNotifier notifier([&log](const QString& line) { log << line; });

    notifier.announce({u"s-1"_s, u"Styremøte"_s, 1, 1, std::nullopt});

    ASSERT_TRUE(waitUntil([&] { return !log.isEmpty(); }));
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log.first().startsWith(u"note-ready notification failed session=s-1 — "_s)) << log.first().toStdString();
    // The line has to be longer than its fixed beginning, which means that a reason follows the
    // dash.
    EXPECT_GT(log.first().size(), u"note-ready notification failed session=s-1 — "_s.size());
}

namespace {

// How many session-list answers the application log holds.
qsizetype sessionListAnswers(const AppModelRig& rig)
{
    // The trace differs from request to request, so the pattern accepts whatever stands there
    // without a space. The line must end in status 200, so answers with another status are not
    // counted.
    return rig.logLines().filter(QRegularExpression(u"← GET /api/sessions trace=\\S+ status=200$"_s)).size();
}

} // namespace

// The application in the tray with no window open, as after a recording
// from the tray: the notes that the back-end finishes after the recording
// has completed reach the desktop's notification server.
TEST(NoteReadyNotificationTest, NotesReadyAfterARecordingCompletedAreAnnouncedWithNoWindowOpen)
{
    DbusMock notifications{SaveNotifier::service, SaveNotifier::path, {u"--template"_s, u"notification_daemon"_s}};
    ASSERT_TRUE(notifications.started()) << "python3-dbusmock did not take the notification server's name";
    SessionPeers peers;
    const QJsonObject org{{u"id"_s, u"o-a"_s}, {u"name"_s, u"Fjordkontoret"_s}, {u"slug"_s, u"o-a"_s}, {u"role"_s, u"member"_s}};
    peers.setAccount(QJsonObject{{u"organisations"_s, QJsonArray{org}}});
    AppModelRig rig(peerConfiguration(peers.api, peers.issuer(), SessionPeers::clientID, SessionPeers::orgID),
                    AppModelRig::Clocks::system);
    QStringList delivered;
    SaveNotifier notifier([&delivered](const QString& line) { delivered << line; });
    // Set before launch(), so that the model is started with the notifier already in the rig.
    rig.announcer = &notifier;
    AppViewModel& model = rig.launch();
    // The live updates have to exist before the sign-in makes the model ready.
    ASSERT_TRUE(waitUntil([&] { return model.liveUpdates() != nullptr; }));
    runTask(model.session().signIn(), 60s);
    ASSERT_EQ(model.phaseKind(), SessionPhase::Kind::ready) << rig.logLines().join(u"\n"_s).toStdString();
    // Confirms the premise of the test: the application must not be the active one while the note
    // becomes ready.
    ASSERT_FALSE(QGuiApplication::applicationState() == Qt::ApplicationActive);

    // The recording's session, its note not written yet, is seen while the
    // recording runs.
    peers.server->controlPost(u"/__notes"_s, QJsonDocument(QJsonObject{{u"session_id"_s, u"s-1"_s},
                                                                        {u"id"_s, u"n-1"_s},
                                                                        {u"draft_content"_s, QString()}}));
    // Taken after the session with its empty note was posted and before the phase changes, so a
    // higher count means a list fetched with that note still unwritten.
    qsizetype answers = sessionListAnswers(rig);
    // The phase is set by hand; no audio is recorded in this test.
    model.session().setPhase(SessionPhase::recording(u"s-1"_s, u"i-1"_s));
    // Without this wait the model might first see the session with its note finished, and there
    // would be no change from unwritten to written to announce.
    ASSERT_TRUE(waitUntil([&] { return sessionListAnswers(rig) > answers; })) << rig.logLines().join(u"\n"_s).toStdString();

    // The recording completes: the model activates the organisation again.
    model.session().beginFinishing();
    runTask(model.session().handleAuthenticatedSession(), 60s);
    ASSERT_EQ(model.phaseKind(), SessionPhase::Kind::ready);

    // The back-end writes the note and tells the feed that the sessions changed.
    peers.server->controlPost(u"/__notes"_s, QJsonDocument(QJsonObject{{u"session_id"_s, u"s-1"_s},
                                                                        {u"id"_s, u"n-1"_s},
                                                                        {u"draft_content"_s, u"# Notat"_s}}));
    // Raising the revision by one plays the part of the feed's message and makes the model look at
    // the sessions again.
    model.setSessionsRevision(model.sessionsRevision() + 1);

    ASSERT_TRUE(waitUntil([&] { return !notifications.calls(u"Notify"_s).isEmpty(); }, 30s))
        << rig.logLines().join(u"\n"_s).toStdString();
    const QList<QVariantList> calls = notifications.calls(u"Notify"_s);
    // The session was listed before, during and after the recording, yet its note may be announced
    // only once.
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(posted(calls.first()).summary, u"Møtenotat"_s);
    EXPECT_EQ(posted(calls.first()).body, u"Notatet ditt er klart"_s);
    EXPECT_TRUE(rig.logged(u"note-ready notification session=s-1 1/1"_s));
    // The delivery line is written when the server's answer arrives, which can be later than the
    // moment the mock records the call.
    ASSERT_TRUE(waitUntil([&] { return !delivered.isEmpty(); }));
    EXPECT_EQ(delivered, QStringList{u"note-ready notification delivered session=s-1"_s});
}
