// End to end against the local back-end that scripts/run starts, started
// the way scripts/run starts it (scripts/lib/local-backend), with the
// application model built from the launch arguments scripts/run gives the
// application: the user signs in through the identity provider's pages in
// the scripted browser, records ten seconds of a tone played into the
// virtual microphone and stops; the back-end turns the recording into a
// session with a generated note and a transcript, keeps it in its data
// file, and the application's stores list and read it. Started again, the
// back-end still holds what it had and the sign-in still counts.
#include "NoteDetail/NoteDetailPane.h"
#include "NotesList/NotesHistoryModel.h"
#include "OrvaneAppCore/Application/AppModelRig.h"
#include "OrvaneAppCore/Application/RecordingPillState.h"
#include "OrvaneAppCore/Stores/NotesStore.h"
#include "OrvaneApplication.h"
#include "OrvaneClient/Api/DravikClient.h"
#include "OrvaneDesktopAudioCore/SoundServerTestTools.h"
#include "OrvaneRecordingCore/Coordinator/ChunkQueueStoreHandle.h"
#include "OrvaneRecordingCore/Coordinator/RecordingCoordinator.h"
#include "Shell/MainWindowPages.h"
#include "support/LocalBackend.h"

#include <QFile>
#include <QNetworkReply>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

namespace orvane::test {
namespace {

QJsonObject byID(const QJsonArray& rows, const QString& id)
{
    for (const QJsonValue& row : rows)
        if (row.toObject().value(u"id"_s).toString() == id)
            return row.toObject();
    return {};
}

QStringList launchArguments(const LocalBackend& backend)
{
    return backend.launchArguments();
}

struct LocalBackendEndToEnd : ::testing::Test {
    // The user signs in on the provider's pages; the one organisation of
    // the account becomes ready.
    void signIn(AppViewModel& model)
    {
        ASSERT_TRUE(waitUntil([&] { return model.liveUpdates() != nullptr; }));
        bool ready = false;
        QObject context;
        QObject::connect(&model, &AppViewModel::organisationReady, &context, [&ready] { ready = true; });
        runTask(model.session().signIn(), 60s);
        ASSERT_TRUE(waitUntil([&] { return ready; }, 30s)) << rig->logLines().join(u"\n"_s).toStdString();
        ASSERT_TRUE(model.chunkQueueHandle()->activeQueue());
    }

    QTemporaryDir data;
    const QString dataFile = data.filePath(u"backend/data.json"_s);
    std::unique_ptr<AppModelRig> rig;
};

TEST_F(LocalBackendEndToEnd, ASignedInUserRecordsTenSecondsAndGetsTheSessionWithItsGeneratedNote)
{
    pactl({u"set-default-source"_s, u"virtual_mic"_s});
    LocalBackend backend(QStringLiteral(ORVANE_BUILD_DIR), dataFile);
    ASSERT_FALSE(backend.value(u"api"_s).isEmpty()) << "the local back-end did not start";
    EXPECT_EQ(backend.value(u"login"_s), u"tester"_s);
    EXPECT_EQ(backend.value(u"password"_s), u"secret"_s);

    // The launch arguments read as main() reads them.
    const QStringList arguments = launchArguments(backend);
    ASSERT_EQ(AppViewModel::launchEnvironment(arguments), OrvaneEnvironment::local);
    const Configuration configuration = Configuration::fromLaunchArguments(arguments)(OrvaneEnvironment::local);
    ASSERT_EQ(configuration.apiBaseURL, QUrl(backend.value(u"api"_s)));
    rig = std::make_unique<AppModelRig>(configuration, AppModelRig::Clocks::system);
    AppViewModel& model = rig->launch();
    signIn(model);

    // Ten seconds of a tone into the microphone, then the pill's stop.
    AudioFiles files;
    Player tone(files.tone(440, 40.0, 0.4), u"mic_feed"_s);
    const RecordingActionOutcome started = runTask(model.startRecording(), 60s);
    ASSERT_EQ(started.kind, RecordingActionOutcome::Kind::ok) << started.reason.toStdString();
    ASSERT_TRUE(model.recording().hasActiveRecording()) << rig->logLines().join(u"\n"_s).toStdString();
    const QString sessionID = model.recording().activeSessionIDText();
    const QString inputID = model.recording().activeInputIDText();
    ASSERT_TRUE(waitUntil([&] { return model.recording().chunkCount() >= 10; }, 40s))
        << rig->logLines().join(u"\n"_s).toStdString();
    EXPECT_EQ(runTask(model.recordingPill().stopRecording(), 60s).kind, RecordingActionOutcome::Kind::ok);
    EXPECT_FALSE(model.recording().hasActiveRecording());

    // The back-end has made the session: the input is complete with its
    // ten seconds, the note is written, and both are in the data file.
    ASSERT_TRUE(waitUntil(
        [&] {
            const QJsonObject store = backend.control(u"/__store"_s).object();
            return byID(store.value(u"inputs"_s).toArray(), inputID).value(u"status"_s).toString() == u"completed"_s;
        },
        30s));
    const QJsonObject store = backend.control(u"/__store"_s).object();
    const QJsonObject input = byID(store.value(u"inputs"_s).toArray(), inputID);
    EXPECT_EQ(input.value(u"session_id"_s).toString(), sessionID);
    EXPECT_GE(input.value(u"total_duration_ms"_s).toInteger(), 10'000);
    QFile file(dataFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject saved = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_FALSE(byID(saved.value(u"sessions"_s).toArray(), sessionID).isEmpty());

    // The application's list shows the session ready with its one note,
    // and the notes store reads the note and the transcript.
    const SessionListPage page = runTask(model.fetchSessions(SessionScope{}, 0, AppViewModel::sessionPageSize));
    const auto listed =
        std::find_if(page.items.cbegin(), page.items.cend(), [&](const SessionListItem& item) { return item.id == sessionID; });
    ASSERT_NE(listed, page.items.cend());
    EXPECT_EQ(listed->presentation.state, PresentationState::ready);
    EXPECT_TRUE(listed->title.has_value());
    ASSERT_EQ(listed->notes.size(), 1);
    const SessionDetail detail = runTask(model.notesStore().sessionDetail(sessionID));
    ASSERT_EQ(detail.notes.size(), 1);
    EXPECT_EQ(detail.notes.first().id, listed->notes.first().id);
    const NoteContent note = runTask(model.fetchNote(listed->notes.first().id));
    EXPECT_EQ(note.status.kind(), NoteStatus::finalized);
    EXPECT_TRUE(note.markdown.contains(u"## Hovedpunkter"_s)) << note.markdown.toStdString();
    const QList<TranscriptSegment> transcript = runTask(model.notesStore().transcript(inputID));
    ASSERT_EQ(transcript.size(), 4);
    EXPECT_EQ(transcript.first().text, u"Velkommen til møtet. I dag går vi gjennom status for prosjektet."_s);

    // The main window lists the session with its note, and chosen, shows
    // the generated note.
    OrvaneApplication::Options options;
    options.onboardingCompleted = [] { return true; };
    options.showTray = false;
    OrvaneApplication application(model, rig->defaults, std::move(options));
    ASSERT_TRUE(application.isValid());
    model.setMainWindowSection(MainSidebarItem::notes);
    application.opener().openMain(OrvaneApplication::mainWindowID);
    QQuickWindow* window = application.window(OrvaneApplication::mainWindowID);
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    NotesHistoryModel& notes = *application.pages().notes();
    ASSERT_TRUE(waitUntil(
        [&] {
            const QList<SessionListItem>& rows = notes.sessions();
            return std::any_of(rows.cbegin(), rows.cend(),
                               [&](const SessionListItem& row) { return row.id == sessionID && row.notes.size() == 1; });
        },
        30s))
        << rig->logLines().join(u"\n"_s).toStdString();
    notes.selectText(sessionID);
    NoteDetailPane& detailPane = *application.pages().noteDetail();
    EXPECT_TRUE(waitUntil([&] { return detailPane.document()->html().contains(u"Hovedpunkter"_s); }, 30s))
        << int(detailPane.bodyKind());
}

// scripts/run started again: the back-end comes back with its data file (on
// other ports), and the application restores the sign-in against it.
TEST_F(LocalBackendEndToEnd, ARestartKeepsTheDataAndTheSignIn)
{
    auto backend = std::make_unique<LocalBackend>(QStringLiteral(ORVANE_BUILD_DIR), dataFile);
    ASSERT_FALSE(backend->value(u"api"_s).isEmpty()) << "the local back-end did not start";
    rig = std::make_unique<AppModelRig>(Configuration::fromLaunchArguments(launchArguments(*backend))(OrvaneEnvironment::local),
                                        AppModelRig::Clocks::system);
    AppViewModel& first = rig->launch();
    signIn(first);
    const Folder folder = runTask(first.client().createFolder(u"Prosjekter"_s));
    first.liveUpdates()->stop();
    first.session().resetSignedInState();

    backend = std::make_unique<LocalBackend>(QStringLiteral(ORVANE_BUILD_DIR), dataFile);
    ASSERT_FALSE(backend->value(u"api"_s).isEmpty()) << "the local back-end did not come back";
    const QJsonArray kept =
        backend->control(u"/__store"_s).object().value(u"folders"_s).toObject().value(u"org-local"_s).toArray();
    EXPECT_FALSE(byID(kept, folder.id).isEmpty());
    AppViewModel::Platform platform = rig->platform();
    platform.configuration = Configuration::fromLaunchArguments(launchArguments(*backend));
    AppViewModel model(OrvaneEnvironment::local, std::move(platform));
    bool ready = false;
    QObject context;
    QObject::connect(&model, &AppViewModel::organisationReady, &context, [&ready] { ready = true; });
    ASSERT_TRUE(waitUntil([&] { return ready; }, 30s)) << model.logger().lines().join(u"\n"_s).toStdString();
    runTask(model.loadFolders());
    const auto listed = std::find_if(model.folders().cbegin(), model.folders().cend(),
                                     [&](const Folder& f) { return f.id == folder.id && f.name == u"Prosjekter"_s; });
    EXPECT_NE(listed, model.folders().cend()) << model.logger().lines().join(u"\n"_s).toStdString();
    model.liveUpdates()->stop();
}

} // namespace
} // namespace orvane::test
