// End to end against the local back-end that scripts/run starts, started
// the way scripts/run starts it (scripts/lib/local-backend), with the
// application model built from the launch arguments scripts/run gives the
// application: the user signs in through the identity provider's pages in
// the scripted browser, records ten seconds of a tone played into the
// virtual microphone and stops; the back-end turns the recording into a
// session with a generated note and a transcript, keeps it in its data
// file, and the application's stores list and read it: the audio plays and
// downloads, the sources list the recording, the note's citations quote its
// transcript, colleagues can be shared with and the update check finds the
// back-end's feed. A newcomer composes from the library's templates, and a
// recording parked for later is reported paused until it is ended. Started
// again, the back-end still holds what it had and the sign-in still counts.
#include "Compose/SessionComposeModel.h"
#include "NoteDetail/AudioDownload.h"
#include "NoteDetail/NoteDetailPane.h"
#include "NotesList/NotesHistoryModel.h"
#include "OrvaneAppCore/Application/AppModelRig.h"
#include "OrvaneAppCore/Application/RecordingPillState.h"
#include "OrvaneAppCore/Playback/AudioPlayerModel.h"
#include "OrvaneAppCore/Stores/NotesStore.h"
#include "OrvaneAppCore/Stores/RoutinesStore.h"
#include "OrvaneAppCore/Stores/SharingStore.h"
#include "OrvaneAppCore/Stores/TemplatesStore.h"
#include "OrvaneApplication.h"
#include "OrvaneClient/Api/DravikClient.h"
#include "OrvaneClient/Notes/NoteCitations.h"
#include "OrvaneClient/Notes/SourcesPresentation.h"
#include "OrvaneClient/Presentation/OriginPresentation.h"
#include "OrvaneClient/Presentation/ResumeAffordance.h"
#include "OrvaneClient/Sharing/SharesPresentation.h"
#include "OrvaneClient/Templates/TemplateCategoryPresentation.h"
#include "OrvaneClient/Templates/TemplateCompatibility.h"
#include "OrvaneClient/Wire/CitationResolution.h"
#include "OrvaneDesktopAudioCore/SoundServerTestTools.h"
#include "OrvaneRecordingCore/Coordinator/ChunkQueueStoreHandle.h"
#include "OrvaneRecordingCore/Coordinator/RecordingCoordinator.h"
#include "Shell/MainWindowPages.h"
#include "Updates/UpdateController.h"
#include "support/LocalBackend.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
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

// What ffprobe reads of a media file: "<format names>,<duration>" of the
// container and the codec of its one stream.
struct Probe {
    QString formats;
    double durationSeconds = 0;
    QString codec;
};

Probe probe(const QString& path)
{
    QProcess ffprobe;
    ffprobe.start(u"ffprobe"_s, {u"-v"_s, u"error"_s, u"-show_entries"_s, u"format=format_name,duration:stream=codec_name"_s,
                                 u"-of"_s, u"default=noprint_wrappers=1"_s, path});
    if (!ffprobe.waitForFinished(20'000))
        return {};
    Probe read;
    for (const QString& line : QString::fromUtf8(ffprobe.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts)) {
        const QString value = line.section(u'=', 1);
        if (line.startsWith(u"format_name="_s))
            read.formats = value;
        else if (line.startsWith(u"duration="_s))
            read.durationSeconds = value.toDouble();
        else if (line.startsWith(u"codec_name="_s))
            read.codec = value;
    }
    return read;
}

const SessionListItem* listedSession(const SessionListPage& page, const QString& sessionID)
{
    const auto at =
        std::find_if(page.items.cbegin(), page.items.cend(), [&](const SessionListItem& item) { return item.id == sessionID; });
    return at == page.items.cend() ? nullptr : &*at;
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

    // The application launched against the back-end, signed in.
    AppViewModel& launchSignedIn(const LocalBackend& backend)
    {
        rig = std::make_unique<AppModelRig>(Configuration::fromLaunchArguments(launchArguments(backend))(OrvaneEnvironment::local),
                                            AppModelRig::Clocks::system);
        AppViewModel& model = rig->launch();
        signIn(model);
        return model;
    }

    // The application started again against the back-end (on its ports of
    // now), with the sign-in it had.
    std::unique_ptr<AppViewModel> relaunch(const LocalBackend& backend)
    {
        AppViewModel::Platform platform = rig->platform();
        platform.configuration = Configuration::fromLaunchArguments(launchArguments(backend));
        auto model = std::make_unique<AppViewModel>(OrvaneEnvironment::local, std::move(platform));
        bool ready = false;
        QObject context;
        QObject::connect(model.get(), &AppViewModel::organisationReady, &context, [&ready] { ready = true; });
        EXPECT_TRUE(waitUntil([&] { return ready; }, 30s)) << model->logger().lines().join(u"\n"_s).toStdString();
        return model;
    }

    // Ends a parked recording; the back-end makes it a finished session.
    SessionDetail endParkedRecording(AppViewModel& model, const SessionListItem& paused)
    {
        EXPECT_EQ(runTask(model.notesStore().finalizePrimaryRecording(paused)), FinalizeRecordingOutcome::finalized());
        SessionDetail detail;
        EXPECT_TRUE(waitUntil(
            [&] {
                detail = runTask(model.notesStore().sessionDetail(paused.id));
                return detail.presentation.state == PresentationState::ready;
            },
            30s));
        return detail;
    }

    QTemporaryDir data;
    // Where scripts/run keeps it: under a folder whose name starts with a dot.
    const QString dataFile = data.filePath(u".local/share/orvane-local-backend/data.json"_s);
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

    // Every citation of the note quotes a segment of the transcript.
    const QList<NoteCitations::Span> spans = NoteCitations::parse(note.markdown).spans;
    ASSERT_FALSE(spans.isEmpty()) << note.markdown.toStdString();
    for (const NoteCitations::Span& span : spans) {
        SCOPED_TRACE(span.text.toStdString());
        const std::optional<CitationResolution::Quote> quote = CitationResolution::quote(span.ref, note.citationMetadata, transcript);
        ASSERT_TRUE(quote.has_value());
        const auto quoted = std::find_if(transcript.cbegin(), transcript.cend(),
                                         [&](const TranscriptSegment& segment) { return segment.id == quote->segmentID; });
        ASSERT_NE(quoted, transcript.cend());
        EXPECT_EQ(quote->quoteText, quoted->text);
        EXPECT_TRUE(quote->sourceLabel.startsWith(u"Transkripsjon"_s)) << quote->sourceLabel.toStdString();
    }

    // The sources list the recording, ready to download.
    const QList<SessionInput> inputs = runTask(model.notesStore().sessionInputs(sessionID));
    ASSERT_EQ(inputs.size(), 1);
    EXPECT_EQ(inputs.first().kind(), PrimaryInputKind(PrimaryInputKind::recording));
    const SourcesPresentation::SessionSources sources = SourcesPresentation::sessionSources(inputs, detail.fields, {});
    ASSERT_EQ(sources.recordings.size(), 1);
    EXPECT_TRUE(sources.recordings.first().canDownload);

    // The audio plays, and downloaded it is the ten seconds of AAC in MP4.
    qputenv("QT_MEDIA_BACKEND", "gstreamer");
    QNetworkAccessManager network;
    AudioPlayerModel player(0, [&]() { return model.notesStore().audioURL(inputID, false); }, network);
    player.requestTogglePlay();
    EXPECT_TRUE(waitUntil([&] { return player.isPlaying() || player.loadError().has_value(); }, 20s));
    EXPECT_EQ(player.loadError(), std::nullopt);
    EXPECT_TRUE(player.isPlaying());
    EXPECT_GE(player.duration(), 9.5);
    player.pause();
    AudioDownload download([&]() { return model.notesStore().audioURL(inputID, true); }, u"Opptak"_s, network);
    QTemporaryDir downloads;
    const QString savedAudio = downloads.filePath(u"opptak.m4a"_s);
    QObject::connect(&download, &AudioDownload::destinationWanted, &download,
                     [&](const QString&, const QString&) { download.saveTo(QUrl::fromLocalFile(savedAudio)); });
    download.begin();
    ASSERT_TRUE(waitUntil([&] { return !download.downloading(); }, 20s));
    EXPECT_EQ(download.errorMessage(), QString());
    const Probe audio = probe(savedAudio);
    EXPECT_TRUE(audio.formats.split(u',').contains(u"mp4"_s)) << audio.formats.toStdString();
    EXPECT_EQ(audio.codec, u"aac"_s);
    EXPECT_GE(audio.durationSeconds, 9.5);

    // Colleagues are offered for sharing, and a note shared with one marks
    // its session shared.
    const QString noteID = listed->notes.first().id;
    const ShareTargetsResponse found = runTask(model.sharingStore().searchTargets(u"kari"_s));
    const QList<ShareTarget> offered =
        SharesPresentation::pickableTargets(found.targets, {});
    ASSERT_EQ(offered.size(), 1);
    EXPECT_EQ(offered.first().name, u"Kari Nordmann"_s);
    runTask(model.sharingStore().createShare(noteID, offered.first().type, offered.first().id));
    const QList<NoteShare> shares = runTask(model.sharingStore().shares(noteID));
    ASSERT_EQ(shares.size(), 1);
    EXPECT_EQ(shares.first().targetName, u"Kari Nordmann"_s);
    const SessionListPage shared = runTask(model.fetchSessions(SessionScope{}, 0, AppViewModel::sessionPageSize));
    ASSERT_TRUE(listedSession(shared, sessionID));
    EXPECT_TRUE(listedSession(shared, sessionID)->isSharedInternally);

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
    EXPECT_TRUE(waitUntil([&] { return detailPane.content()->document()->html().contains(u"Hovedpunkter"_s); }, 30s))
        << int(detailPane.content()->bodyKind());

    // The update check reads the back-end's feed and finds nothing newer.
    UpdateController& updates = application.updateController();
    EXPECT_EQ(updates.feedURL(), QUrl(backend.value(u"feed"_s)));
    updates.checkForUpdates();
    ASSERT_TRUE(waitUntil([&] { return updates.canCheckForUpdates(); }, 20s));
    EXPECT_EQ(updates.status(), UpdateController::Status::UpToDate) << updates.dialogMessage().toStdString();
    updates.dismiss();
}

// A newcomer adds a template of the library to the collection, records with
// it and its fields, and parks the recording for later: the session is then
// paused, to be continued here or ended, and ended it gets the template's
// note and shows the fields among its sources.
TEST_F(LocalBackendEndToEnd, ANewcomerComposesFromTheLibraryAndEndsTheRecordingParkedForLater)
{
    pactl({u"set-default-source"_s, u"virtual_mic"_s});
    LocalBackend backend(QStringLiteral(ORVANE_BUILD_DIR), dataFile);
    ASSERT_FALSE(backend.value(u"api"_s).isEmpty()) << "the local back-end did not start";
    rig = std::make_unique<AppModelRig>(Configuration::fromLaunchArguments(launchArguments(backend))(OrvaneEnvironment::local),
                                        AppModelRig::Clocks::system);
    AppViewModel& model = rig->launch();
    signIn(model);

    // Every template of the library takes a recording.
    TemplatesStore& templates = model.templatesStore();
    runTask(templates.refreshLibrary());
    ASSERT_FALSE(templates.libraryTemplates().isEmpty());
    for (const LibraryTemplate& t : templates.libraryTemplates()) {
        SCOPED_TRACE(t.name.toStdString());
        EXPECT_TRUE(TemplateCompatibility::acceptsAudio(t));
    }
    const auto minutes = std::find_if(templates.libraryTemplates().cbegin(), templates.libraryTemplates().cend(),
                                      [](const LibraryTemplate& t) { return t.name == u"Møtereferat"_s; });
    ASSERT_NE(minutes, templates.libraryTemplates().cend());
    const qsizetype held = templates.userTemplates().size();
    runTask(templates.addToCollection(minutes->id));
    ASSERT_EQ(templates.userTemplates().size(), held + 1);
    const auto added = std::find_if(templates.userTemplates().cbegin(), templates.userTemplates().cend(),
                                    [](const UserTemplate& t) { return t.name == u"Møtereferat"_s; });
    ASSERT_NE(added, templates.userTemplates().cend());
    const UserTemplate chosen = *added;
    ASSERT_TRUE(chosen.inputSchema.has_value());

    // Recorded with the template and its fields, which the session keeps.
    AudioFiles files;
    Player tone(files.tone(440, 30.0, 0.4), u"mic_feed"_s);
    const QMap<QString, FieldValue> entered{{u"moetedato"_s, FieldValue::string(u"2026-12-15"_s)},
                                            {u"deltakere"_s, FieldValue::string(u"Kari og Ola"_s)}};
    runTask(model.startComposedRecording(u"Planlegging"_s, {chosen}, entered), 60s);
    ASSERT_TRUE(model.recording().hasActiveRecording())
        << model.startErrorText().toStdString() << rig->logLines().join(u"\n"_s).toStdString();
    const QString sessionID = model.recording().activeSessionIDText();
    EXPECT_EQ(runTask(model.notesStore().sessionDetail(sessionID)).fields, std::optional(entered));
    ASSERT_TRUE(waitUntil([&] { return model.recording().chunkCount() >= 2; }, 30s));

    // Parked for later, the recording is reported paused: it can be
    // continued here ("Fortsett") or ended ("Avslutt opptak").
    EXPECT_EQ(runTask(model.parkRecordingForLater(), 60s).kind, RecordingActionOutcome::Kind::ok);
    EXPECT_FALSE(model.recording().hasActiveRecording());
    const SessionListPage page = runTask(model.fetchSessions(SessionScope{}, 0, AppViewModel::sessionPageSize));
    const SessionListItem* paused = listedSession(page, sessionID);
    ASSERT_TRUE(paused);
    EXPECT_EQ(paused->presentation.state, PresentationState::paused);
    ASSERT_TRUE(paused->primaryInput.has_value());
    EXPECT_EQ(paused->primaryInput->status, InputStatus(InputStatus::paused));
    EXPECT_TRUE(ResumeAffordance::forPaused(paused->primaryInput->origin, OriginPresentation::thisClientOrigin()).canPerformHere());
    EXPECT_TRUE(SessionComposeModel::showsPausedControls(*paused));

    // Ended, the recording becomes the template's note, and the sources
    // show the fields under the template's labels.
    const SessionDetail detail = endParkedRecording(model, *paused);
    ASSERT_EQ(detail.notes.size(), 1);
    EXPECT_EQ(detail.notes.first().userTemplateId, std::optional(chosen.id));
    const NoteContent note = runTask(model.fetchNote(detail.notes.first().id));
    EXPECT_EQ(note.status.kind(), NoteStatus::finalized);
    EXPECT_TRUE(note.markdown.startsWith(u"# Møtereferat"_s)) << note.markdown.toStdString();
    const QList<SessionInput> inputs = runTask(model.notesStore().sessionInputs(sessionID));
    const SourcesPresentation::SessionSources sources = SourcesPresentation::sessionSources(
        inputs, detail.fields, SourcesPresentation::templatesInUse({chosen.id}, templates.userTemplates()));
    const QList<SourcesPresentation::FieldRow> expected{{u"moetedato"_s, u"Møtedato"_s, u"15. desember 2026"_s},
                                                        {u"deltakere"_s, u"Deltakere"_s, u"Kari og Ola"_s}};
    EXPECT_EQ(sources.fields, expected);
    EXPECT_EQ(sources.recordings.size(), 1);
    model.liveUpdates()->stop();
}

// A new account comes with templates and routines, as at the real back-end:
// a recording started with a routine gets the routine's note. The back-end
// restarted while the recording waits parked keeps its audio, and the note's
// PDF is set from its Markdown in lines that wrap on the page.
TEST_F(LocalBackendEndToEnd, ANewAccountsRoutineRecordingKeepsItsAudioAcrossARestartAndExportsAsAPDF)
{
    pactl({u"set-default-source"_s, u"virtual_mic"_s});
    auto backend = std::make_unique<LocalBackend>(QStringLiteral(ORVANE_BUILD_DIR), dataFile);
    ASSERT_FALSE(backend->value(u"api"_s).isEmpty()) << "the local back-end did not start";
    AppViewModel& first = launchSignedIn(*backend);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());

    // The onboarding's trial has its dictation template; the routines are
    // all offered under "Flere rutiner", none being pinned yet.
    runTask(first.templatesStore().refreshUserTemplates());
    const std::optional<UserTemplate> dictation =
        TemplateCategoryPresentation::dictationTemplate(first.templatesStore().userTemplates());
    ASSERT_TRUE(dictation.has_value());
    EXPECT_TRUE(TemplateCompatibility::acceptsAudio(*dictation));
    runTask(first.routinesStore().refresh());
    const QList<Routine> routines = first.routinesStore().routines();
    ASSERT_GE(routines.size(), 2);
    const auto meeting =
        std::find_if(routines.cbegin(), routines.cend(), [](const Routine& r) { return r.name == u"Møte"_s; });
    ASSERT_NE(meeting, routines.cend());
    ASSERT_EQ(meeting->templateIDs().size(), 1);
    const QList<UserTemplate> userTemplates = first.templatesStore().userTemplates();
    const auto meetingTemplate = std::find_if(userTemplates.cbegin(), userTemplates.cend(),
                                              [&](const UserTemplate& t) { return t.id == meeting->templateIDs().first(); });
    ASSERT_NE(meetingTemplate, userTemplates.cend());

    // Recorded with the routine, which the back-end applies, then parked.
    AudioFiles files;
    Player tone(files.tone(440, 30.0, 0.4), u"mic_feed"_s);
    const RecordingActionOutcome started = runTask(first.startRecording(meeting->id), 60s);
    ASSERT_EQ(started.kind, RecordingActionOutcome::Kind::ok) << started.reason.toStdString();
    EXPECT_EQ(started.details.value(u"routineApplied"_s), u"true"_s);
    EXPECT_EQ(first.startErrorText(), QString());
    const QString sessionID = first.recording().activeSessionIDText();
    const QString inputID = first.recording().activeInputIDText();
    ASSERT_TRUE(waitUntil([&] { return first.recording().ackCount() >= 4; }, 40s)) << rig->logLines().join(u"\n"_s).toStdString();
    const qint64 acknowledged = first.recording().ackCount();
    ASSERT_EQ(runTask(first.parkRecordingForLater(), 60s).kind, RecordingActionOutcome::Kind::ok);
    first.liveUpdates()->stop();
    first.session().resetSignedInState();

    // scripts/run started again: the application ends the parked recording.
    backend = std::make_unique<LocalBackend>(QStringLiteral(ORVANE_BUILD_DIR), dataFile);
    ASSERT_FALSE(backend->value(u"api"_s).isEmpty()) << "the local back-end did not come back";
    const std::unique_ptr<AppViewModel> relaunched = relaunch(*backend);
    AppViewModel& model = *relaunched;
    const SessionListPage page = runTask(model.fetchSessions(SessionScope{}, 0, AppViewModel::sessionPageSize));
    const SessionListItem* paused = listedSession(page, sessionID);
    ASSERT_TRUE(paused);
    const SessionDetail detail = endParkedRecording(model, *paused);
    ASSERT_EQ(detail.presentation.state, PresentationState::ready);

    // The audio from before the restart is all there.
    const QJsonObject input = byID(backend->control(u"/__store"_s).object().value(u"inputs"_s).toArray(), inputID);
    EXPECT_GE(input.value(u"total_duration_ms"_s).toInteger(), acknowledged * 1000);
    QTemporaryDir downloads;
    const QString savedAudio = downloads.filePath(u"opptak.m4a"_s);
    {
        QNetworkAccessManager network;
        std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(runTask(model.notesStore().audioURL(inputID, true)))));
        ASSERT_TRUE(waitUntil([&] { return reply->isFinished(); }, 20s));
        QFile saved(savedAudio);
        ASSERT_TRUE(saved.open(QIODevice::WriteOnly));
        saved.write(reply->readAll());
    }
    EXPECT_NEAR(probe(savedAudio).durationSeconds * 1000, double(input.value(u"total_duration_ms"_s).toInteger()), 1500);

    // The routine's note, written from its template, and its PDF.
    ASSERT_EQ(detail.notes.size(), 1);
    EXPECT_EQ(detail.notes.first().userTemplateId, std::optional(meetingTemplate->id));
    const NoteContent note = runTask(model.fetchNote(detail.notes.first().id));
    EXPECT_TRUE(note.markdown.startsWith(u"# "_s + meetingTemplate->name)) << note.markdown.toStdString();
    const QByteArray pdf = runTask(model.client().exportNotePDF(detail.notes.first().id));
    ASSERT_TRUE(pdf.startsWith("%PDF-"));
    const QString pdfFile = downloads.filePath(u"notat.pdf"_s);
    {
        QFile saved(pdfFile);
        ASSERT_TRUE(saved.open(QIODevice::WriteOnly));
        saved.write(pdf);
    }
    QProcess pdftotext;
    pdftotext.start(u"pdftotext"_s, {u"-enc"_s, u"UTF-8"_s, u"-layout"_s, pdfFile, u"-"_s});
    ASSERT_TRUE(pdftotext.waitForFinished(20'000));
    const QString text = QString::fromUtf8(pdftotext.readAllStandardOutput());
    const QStringList lines = text.split(u'\n');
    EXPECT_TRUE(lines.contains(meetingTemplate->name)) << text.toStdString();
    EXPECT_TRUE(lines.contains(u"Hovedpunkter"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"• Prosjektet er i rute."_s)) << text.toStdString();
    EXPECT_FALSE(text.contains(u"<cite"_s) || text.contains(u"## "_s)) << text.toStdString();
    // The long sentence of the note is wrapped: no line runs past the page.
    for (const QString& line : lines)
        EXPECT_LE(line.size(), 110) << line.toStdString();
    model.liveUpdates()->stop();
}

// scripts/run started again: the back-end comes back with its data file (on
// other ports), and the application restores the sign-in against it.
TEST_F(LocalBackendEndToEnd, ARestartKeepsTheDataAndTheSignIn)
{
    auto backend = std::make_unique<LocalBackend>(QStringLiteral(ORVANE_BUILD_DIR), dataFile);
    ASSERT_FALSE(backend->value(u"api"_s).isEmpty()) << "the local back-end did not start";
    AppViewModel& first = launchSignedIn(*backend);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    const Folder folder = runTask(first.client().createFolder(u"Prosjekter"_s));
    first.liveUpdates()->stop();
    first.session().resetSignedInState();

    backend = std::make_unique<LocalBackend>(QStringLiteral(ORVANE_BUILD_DIR), dataFile);
    ASSERT_FALSE(backend->value(u"api"_s).isEmpty()) << "the local back-end did not come back";
    const QJsonArray kept =
        backend->control(u"/__store"_s).object().value(u"folders"_s).toObject().value(u"org-local"_s).toArray();
    EXPECT_FALSE(byID(kept, folder.id).isEmpty());
    const std::unique_ptr<AppViewModel> relaunched = relaunch(*backend);
    ASSERT_FALSE(::testing::Test::HasFailure());
    AppViewModel& model = *relaunched;
    runTask(model.loadFolders());
    const auto listed = std::find_if(model.folders().cbegin(), model.folders().cend(),
                                     [&](const Folder& f) { return f.id == folder.id && f.name == u"Prosjekter"_s; });
    EXPECT_NE(listed, model.folders().cend()) << model.logger().lines().join(u"\n"_s).toStdString();
    model.liveUpdates()->stop();
}

} // namespace
} // namespace orvane::test
