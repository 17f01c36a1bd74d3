// The recording commands against the stateful back-end peer, with tone
// captures and a real encrypted chunk queue: every command's outcome, the
// state and message each failure ends in, and what stays on the server.
#include "OrvaneAppCore/Application/RecordingCommands.h"

#include "OrvaneAppCore/Application/InterruptedRecording.h"

#include "OrvaneAppCore/Application/RecordingRig.h"
#include "OrvaneClient/Api/ErrorPresentation.h"
#include "OrvaneClient/Routines/RoutineAction.h"
#include "OrvaneClient/Storage/QueuedChunk.h"
#include "OrvaneDesktopAudioCore/Capture/MicrophoneCapture.h"
#include "OrvaneRecordingCore/Recovery/OrvaneRecoverySocket.h"
#include "OrvaneRecordingCore/Recovery/StrandedRecordingUploader.h"
#include "OrvaneRecordingCore/ToneCapture.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <stdexcept>

namespace orvane {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using test::BackendPeer;
using test::RecordingRig;
using test::runTask;
using test::ToneCaptureProvider;
using test::waitUntil;

using Kind = RecordingActionOutcome::Kind;

// The expected text comes from the same mapping the app uses, so the tests check that a status
// reaches the user as its message and do not depend on the wording.
QString serverText(int status)
{
    return ErrorPresentation::statusMessage(status);
}

// Builds a routine with exactly one generate action, through the same JSON parser that a server
// answer would take. The number of notes a start expects must therefore come from the answer to
// the apply request when it is anything other than one.
Routine routine(const QString& id, const std::optional<QString>& folderID)
{
    QJsonObject config{{u"template_id"_s, u"tmpl-1"_s}};
    // Without a folder the key is left out altogether, not sent as null, so the parser sees a
    // routine that names no folder.
    if (folderID)
        config.insert(u"folder_id"_s, *folderID);
    const QJsonObject generate{{u"type"_s, u"generate"_s}, {u"config"_s, config}};
    return Routine::fromJson(QJsonObject{{u"id"_s, id}, {u"name"_s, u"Ukemøte"_s}, {u"actions"_s, QJsonArray{generate}}});
}

// Builds the server's answer to applying a routine: one queued generate result per note, then one
// deliver result. With generates = 2 the answer holds three results, and a start must still expect
// two notes; with 0 the deliver result stands alone.
QJsonObject applyAnswer(const QString& id, int generates)
{
    QJsonArray results;
    for (int i = 0; i < generates; ++i)
        results.append(QJsonObject{{u"type"_s, u"generate"_s}, {u"execution"_s, u"deferred"_s}, {u"status"_s, u"queued"_s}});
    results.append(QJsonObject{{u"type"_s, u"deliver"_s}, {u"execution"_s, u"deferred"_s}, {u"status"_s, u"queued"_s}});
    return QJsonObject{{u"id"_s, id}, {u"results"_s, results}};
}

// The fixture shared by the tests that need a server. Member order matters: the rig is built from
// the peer and the provider, so both must be declared before it, and they are destroyed after it.
class RecordingCommandsOnPeer : public ::testing::Test {
protected:
    BackendPeer peer;
    std::shared_ptr<ToneCaptureProvider> provider = std::make_shared<ToneCaptureProvider>();
    RecordingRig rig{peer, provider};

    // Runs a start to its end and hands back the outcome. Without an argument it is a plain
    // recording with no routine.
    RecordingActionOutcome start(std::optional<QString> routineID = std::nullopt)
    {
        return runTask(rig.commands->startRecording(std::move(routineID)), 60s);
    }
    // A recording of a few seconds, parked: paused on the server.
    InterruptedRecording::Mark parkedRecording()
    {
        // Parking signs the session in again, to the account's organisation.
        peer.account(QJsonObject{{u"organisations"_s, QJsonArray{rig.org.toJson()}}});
        // The ids of the session and the input are only known from the details of a successful
        // start, so the mark is read from the outcome.
        const RecordingActionOutcome started = start();
        // The checks here are EXPECT and not ASSERT, because a GoogleTest ASSERT returns from the
        // function without a value and this helper has to return a mark. Callers look at
        // HasFailure() before they use it.
        EXPECT_EQ(started.kind, Kind::ok);
        const InterruptedRecording::Mark mark{started.details.value(u"sessionID"_s), started.details.value(u"inputID"_s)};
        // After a failed start there may be no capture to feed, so the helper leaves before it
        // touches provider->last.
        if (started.kind != Kind::ok)
            return mark;
        runTask(provider->last->feed(4.0), 30s);
        // Parking waits until the server holds at least three chunks, so that tests which continue
        // the recording have a first part to compare with.
        EXPECT_TRUE(waitUntil([&] { return peer.chunks(mark.inputID).size() >= 3; }, 30s));
        EXPECT_EQ(runTask(rig.commands->parkRecordingForLater(), 60s).kind, Kind::ok);
        return mark;
    }
    SessionPhase::Kind phase() const { return rig.session->phase().kind(); }
    // Stricter than comparing the kind of phase: a ready phase for another user or organisation
    // does not count. The pointer is null in any other phase, so it is tested before it is read.
    bool readyAsBefore() const
    {
        const auto* ready = rig.session->phase().as<SessionPhase::Ready>();
        return ready && ready->user == rig.user && ready->org == rig.org;
    }
};

TEST_F(RecordingCommandsOnPeer, StartsEndInTheirOutcomeStateAndMessage)
{
    // One row per start. The arrange step is a function, so the failures and permissions of a row
    // are put in place when its turn comes and cannot disturb the rows before it.
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::optional<QString> routineID;
        Kind kind;
        // Compared only when the start does not end in ok, which is why the successful row can
        // leave it empty.
        QString reason;
        // The phase after the start; ready means the ready phase of before.
        SessionPhase::Kind phase;
        // The text left for the user. It stays empty for a refusal because of the phase, for a
        // successful start, and when the user is signed out instead.
        std::optional<QString> startError;
        // Sessions the server holds after the start.
        int sessionsLeft;
    };
    const QString notReady = u"not-ready"_s;
    const QString microphoneNotStarted = u"Mikrofonen kunne ikke startes. Sjekk at en mikrofon er koblet til, og prøv igjen."_s;
    const std::array cases{
        Case{"not ready", [&] { rig.session->setPhase(SessionPhase::startingRecording()); }, std::nullopt, Kind::refused,
             notReady, SessionPhase::Kind::startingRecording, std::nullopt, 0},
        Case{"system audio without screen capture access",
             [&] {
                 // Screen capture access matters only when system audio is recorded. This row asks
                 // for both sources and is refused; the next row lacks the same permission but
                 // records the microphone alone, and must go through.
                 rig.recording->setCaptureMode(CaptureSourceMode::both);
                 rig.screen.granted = false;
             },
             std::nullopt, Kind::refused, u"permission-required"_s, SessionPhase::Kind::ready, RecordingCommands::permissionText,
             0},
        Case{"microphone only needs no screen capture access",
             [&] { rig.screen.granted = false; },
             std::nullopt,
             Kind::ok,
             {},
             SessionPhase::Kind::recording,
             std::nullopt,
             1},
        Case{"the input cannot be created", [&] { peer.fail(u"POST"_s, u"^/api/notes/inputs$"_s, 500); }, std::nullopt,
             Kind::failed, serverText(500), SessionPhase::Kind::ready, serverText(500), 0},
        Case{"the capture cannot start",
             [&] {
                 // The prepare hook gets the capture before it starts and gives it the error that
                 // the start will raise. The session is on the server by then, so an expected
                 // count of zero means the failed start has deleted it again.
                 provider->prepare = [](test::ToneCapture& c) {
                     c.startFailure = std::make_exception_ptr(std::runtime_error("no device"));
                 };
             },
             std::nullopt, Kind::failed, u"no device"_s, SessionPhase::Kind::ready, u"no device"_s, 0},
        Case{"the microphone cannot start",
             [&] {
                 // A microphone error is shown as advice on what to check, and its inner text is
                 // left out. The plain runtime error of the row above is shown as it stands. The
                 // two rows together pin down that difference.
                 provider->prepare = [](test::ToneCapture& c) {
                     c.startFailure = std::make_exception_ptr(
                         MicrophoneCapture::CaptureError::engineStart(u"Connection refused"_s));
                 };
             },
             std::nullopt, Kind::failed, microphoneNotStarted, SessionPhase::Kind::ready, microphoneNotStarted, 0},
        Case{"routine start whose capture cannot start",
             [&] {
                 // Here the routine can be applied, and the capture fails afterwards. The start
                 // must take back both the session and the notes it had begun to track.
                 rig.routines = {routine(u"r-1"_s, u"f-1"_s)};
                 peer.routines(QJsonArray{applyAnswer(u"r-1"_s, 1)});
                 provider->prepare = [](test::ToneCapture& c) {
                     c.startFailure = std::make_exception_ptr(std::runtime_error("no device"));
                 };
             },
             u"r-1"_s, Kind::failed, u"no device"_s, SessionPhase::Kind::ready, u"no device"_s, 0},
        Case{"routine start whose input cannot be created",
             [&] {
                 // No answer to an apply request is planted, since the routine is applied only
                 // once the session and its input exist, and here the input is refused first.
                 rig.routines = {routine(u"r-1"_s, std::nullopt)};
                 peer.fail(u"POST"_s, u"^/api/notes/inputs$"_s, 503);
             },
             u"r-1"_s, Kind::failed, serverText(503), SessionPhase::Kind::ready, serverText(503), 0},
        // Refused with the only token the rig has: the start fails and the
        // user is sent back to sign in.
        Case{"the server refuses the token", [&] { peer.fail(u"POST"_s, u"^/api/sessions$"_s, 401); }, std::nullopt,
             Kind::failed, serverText(401), SessionPhase::Kind::signedOut, std::nullopt, 0},
    };
    // The rows share one peer, one provider and one rig, so what a row changes has to be put back
    // before the next. SCOPED_TRACE adds the name of the row to each failure message.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rig.freshCase();
        // The provider is shared by the rows. A capture failure planted by one row would otherwise
        // hit every later row that expects its capture to start.
        provider->prepare = nullptr;
        // Sessions are counted as a difference from this point, because a successful row leaves
        // its session on the server and the total would carry it into the rows that follow.
        const QStringList before = peer.sessionIDs();
        // A banner is set beforehand so that clearing it can be seen. Had it been empty from the
        // outset, a start that forgot to clear it would pass.
        rig.state().lastRecordingBanner.set(PostRecordingBanner::notes());
        c.arrange();
        const RecordingActionOutcome outcome = start(c.routineID);
        EXPECT_EQ(outcome.kind, c.kind) << outcome.reason.toStdString();
        if (c.kind != Kind::ok) {
            EXPECT_EQ(outcome.reason, c.reason);
        }
        EXPECT_EQ(phase(), c.phase);
        // The user must come back to the same account and organisation, not just to some ready
        // phase.
        if (c.phase == SessionPhase::Kind::ready) {
            EXPECT_TRUE(readyAsBefore());
        }
        EXPECT_EQ(rig.state().startError.get(), c.startError);
        EXPECT_EQ(peer.sessionIDs().size() - before.size(), c.sessionsLeft) << rig.logs.join(u'\n').toStdString();
        // Every start but a refusal for the phase begins a new banner.
        EXPECT_EQ(rig.state().lastRecordingBanner.get(),
                  c.reason == notReady ? PostRecordingBanner::notes() : PostRecordingBanner::none());
        // A failed start has to let go of everything it opened: no active recording and no socket
        // may remain, or the next start would find the old one in its way.
        if (c.kind == Kind::failed) {
            EXPECT_TRUE(rig.logged(u"startRecording failed: "_s));
            EXPECT_TRUE(rig.logged(u"recording start failed micPermission=granted"_s));
            EXPECT_FALSE(rig.recording->hasActiveRecording());
            EXPECT_EQ(rig.recording->socket(), nullptr);
        }
        // With a routine the notes of the session may have been announced before the failure. One
        // untracked entry shows that this was withdrawn, so nobody waits for notes of a deleted
        // session.
        if (c.routineID && c.kind == Kind::failed) {
            EXPECT_TRUE(rig.logged(u"deleted orphaned session="_s));
            EXPECT_EQ(rig.untracked.size(), 1);
        }
        // The system is asked for access exactly once, and only in the row that needs it. The
        // microphone row lacks the access as well but must not raise a request.
        EXPECT_EQ(rig.screen.requests, c.reason == u"permission-required" ? 1 : 0);
    }
}

TEST_F(RecordingCommandsOnPeer, ARoutineStartTracksItsNotesAndNamesItsFolder)
{
    struct Case {
        const char* name;
        std::optional<QString> folderID;
        // The number of generate results in the server's answer, which need not match the routine:
        // the first row applies a routine with one generate action, is answered with two, and must
        // expect two notes.
        int generates;
        PostRecordingBanner banner;
    };
    const std::array cases{
        Case{"folder known", u"f-1"_s, 2, PostRecordingBanner::routineDelivered(u"Kunder"_s)},
        Case{"folder not in the list", u"f-gone"_s, 1, PostRecordingBanner::routineDelivered(std::nullopt)},
        Case{"no folder, and the server applies no generate action", std::nullopt, 0,
             PostRecordingBanner::routineDelivered(std::nullopt)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rig.freshCase();
        // Only f-1 is in the list of folders. A routine that names f-gone therefore gets a banner
        // without a folder name, while its recording is still filed under the id f-gone.
        rig.folders = {Folder{u"f-1"_s, u"Kunder"_s, 0}};
        rig.routines = {routine(u"r-1"_s, c.folderID)};
        peer.routines(QJsonArray{applyAnswer(u"r-1"_s, c.generates)});
        const RecordingActionOutcome outcome = start(u"r-1"_s);
        ASSERT_EQ(outcome.kind, Kind::ok) << outcome.reason.toStdString();
        const QString sessionID = outcome.details.value(u"sessionID"_s);
        EXPECT_TRUE(peer.sessionIDs().contains(sessionID));
        EXPECT_EQ(outcome.details.value(u"routineApplied"_s), u"true"_s);
        // One entry is tracked even when the answer holds no generate result. In that row the
        // entry is there with zero expected notes.
        ASSERT_EQ(rig.tracked.size(), 1u);
        EXPECT_EQ(rig.tracked[0].sessionID, sessionID);
        EXPECT_EQ(rig.tracked[0].expectedNotes, c.generates);
        EXPECT_EQ(rig.tracked[0].folderID, c.folderID);
        EXPECT_EQ(rig.state().pendingRecordingBanner.get(), c.banner);
        // The home of the recording follows the id in the routine and does not depend on whether
        // the folder is known. Only the text of the banner needs the name.
        EXPECT_EQ(rig.state().activeRecordingHome.get(), RecordingHome::notes(c.folderID));
        EXPECT_EQ(rig.state().startError.get(), std::nullopt);
        const qsizetype created =
            rig.logs.indexOf(u"created session=%1 input=%2"_s.arg(sessionID, outcome.details.value(u"inputID"_s)));
        EXPECT_GE(created, 0);
    }

    // A routine id the routines store does not hold starts a plain recording.
    rig.freshCase();
    const RecordingActionOutcome plain = start(u"r-unknown"_s);
    ASSERT_EQ(plain.kind, Kind::ok);
    // The key is absent here, not "false". A routine that was found but could not be applied
    // reports "false", so the two situations can be told apart from the outcome.
    EXPECT_FALSE(plain.details.contains(u"routineApplied"_s));
    EXPECT_EQ(rig.state().activeRecordingHome.get(), RecordingHome::notes());
    EXPECT_EQ(rig.state().pendingRecordingBanner.get(), std::nullopt);
    EXPECT_TRUE(rig.tracked.empty());
}

// A routine that cannot be applied is only logged: the recording goes on
// and the user is shown nothing of it. The new session is logged before the
// routine is applied.
TEST_F(RecordingCommandsOnPeer, ARoutineThatCannotBeAppliedIsOnlyLoggedWhileTheRecordingGoesOn)
{
    rig.routines = {routine(u"r-1"_s, u"f-1"_s)};
    // Only the apply request fails. The session and the input are created as usual, which is what
    // lets the recording carry on.
    peer.fail(u"POST"_s, u"^/api/routines/r-1/apply$"_s, 500);
    const RecordingActionOutcome outcome = start(u"r-1"_s);
    ASSERT_EQ(outcome.kind, Kind::ok);
    EXPECT_EQ(outcome.details.value(u"routineApplied"_s), u"false"_s);
    EXPECT_TRUE(rig.recording->hasActiveRecording());
    const QString created = u"created session=%1 input=%2"_s.arg(outcome.details.value(u"sessionID"_s),
                                                                 outcome.details.value(u"inputID"_s));
    const qsizetype createdAt = rig.logs.indexOf(created);
    // The created line is known in full and is looked up by equality. The failure line goes on
    // with an error text, so it is found by its prefix instead.
    const auto failedLine = std::find_if(rig.logs.cbegin(), rig.logs.cend(),
                                         [](const QString& line) { return line.startsWith(u"applyRoutine failed: "_s); });
    // A missing line becomes -1, as with indexOf, so that the check below reports it and the order
    // is compared only between two lines that exist.
    const qsizetype failedAt = failedLine == rig.logs.cend() ? -1 : failedLine - rig.logs.cbegin();
    ASSERT_GE(createdAt, 0) << rig.logs.join(u'\n').toStdString();
    ASSERT_GE(failedAt, 0) << rig.logs.join(u'\n').toStdString();
    EXPECT_LT(createdAt, failedAt);
    // Logging the session before the routine is applied must not lead to a second line once the
    // routine has failed.
    EXPECT_EQ(rig.logs.count(created), 1);
    EXPECT_EQ(rig.state().startError.get(), std::nullopt);
    EXPECT_TRUE(rig.tracked.empty());
    EXPECT_EQ(rig.state().pendingRecordingBanner.get(), std::nullopt);
}

TEST_F(RecordingCommandsOnPeer, ResumeContinuesOnlyAPausedInputOfThisKindOfClient)
{
    // The paused session, as the server lists it.
    const QString sessionID = runTask(rig.client->createSession(CreateSessionBody{std::nullopt, u"no"_s, std::nullopt})).id;
    // Builds a row as the session list would give it. Only the row varies here; the input on the
    // peer keeps the status it was planted with, so a refusal can only come from what the row
    // says.
    const auto listed = [&](const QString& state, const QString& inputID, const QString& origin) {
        return SessionListItem::fromJson(QJsonObject{{u"id"_s, sessionID},
                                                     {u"status"_s, u"active"_s},
                                                     {u"primary_input"_s, QJsonObject{{u"id"_s, inputID},
                                                                                      {u"status"_s, u"paused"_s},
                                                                                      {u"origin"_s, origin},
                                                                                      {u"total_duration_ms"_s, 90'000}}},
                                                     {u"presentation"_s, QJsonObject{{u"state"_s, state}}}});
    };
    // Two paused inputs in one session that differ in origin alone. The refusal of the second is
    // thereby tied to where it was recorded and not to its status.
    const QString fromHere = peer.plantInput(sessionID, u"paused"_s, u"mac_app"_s);
    const QString fromWeb = peer.plantInput(sessionID, u"paused"_s, u"web"_s);
    SessionListItem withoutInput = listed(u"paused"_s, fromHere, u"mac_app"_s);
    withoutInput.primaryInput.reset();

    struct Case {
        const char* name;
        SessionListItem item;
        QString refusal;
    };
    const std::array cases{
        Case{"still recording", listed(u"recording"_s, fromHere, u"mac_app"_s), u"not-paused"_s},
        Case{"no input", withoutInput, u"no-input"_s},
        Case{"recorded in the browser", listed(u"paused"_s, fromWeb, u"web"_s), u"not-resumable-here"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RecordingActionOutcome outcome = runTask(rig.commands->resumeRecording(c.item));
        // The whole outcome is compared, so unexpected details would fail the test too. A refused
        // row must leave the phase ready, or the rows after it would be refused for another
        // reason.
        EXPECT_EQ(outcome, RecordingActionOutcome::refused(c.refusal));
        EXPECT_EQ(phase(), SessionPhase::Kind::ready);
    }

    rig.state().lastRecordingBanner.set(PostRecordingBanner::notes());
    const RecordingActionOutcome resumed =
        runTask(rig.commands->resumeRecording(listed(u"paused"_s, fromHere, u"mac_app"_s)), 60s);
    ASSERT_EQ(resumed.kind, Kind::ok) << resumed.reason.toStdString();
    EXPECT_EQ(resumed.details.value(u"inputID"_s), fromHere);
    EXPECT_EQ(peer.inputStatus(fromHere), u"active"_s);
    // The clock goes on from the length in the row: 90'000 ms become 90.0 seconds. No audio has
    // been fed yet, so the value can be compared exactly.
    EXPECT_DOUBLE_EQ(rig.recording->capturedElapsed(), 90.0);
    EXPECT_TRUE(rig.logs.contains(u"resume recording session=%1 input=%2"_s.arg(sessionID, fromHere)));
    // Continuing a recording keeps the last banner, whereas a new start clears it.
    EXPECT_EQ(rig.state().lastRecordingBanner.get(), PostRecordingBanner::notes());

    // Another paused session while this one records.
    EXPECT_EQ(runTask(rig.commands->resumeRecording(listed(u"paused"_s, fromHere, u"mac_app"_s))),
              RecordingActionOutcome::refused(u"not-ready"_s));
    // The phase is checked before the recording itself, so the second guard is hidden while the
    // phase is recording. Setting the phase to ready by hand, with the recording still live,
    // brings it out.
    rig.session->setPhase(SessionPhase::ready(rig.user, rig.org));
    EXPECT_EQ(runTask(rig.commands->resumeRecording(listed(u"paused"_s, fromHere, u"mac_app"_s))),
              RecordingActionOutcome::refused(u"already-recording"_s));
}

// Takes its list by value and returns the sorted copy. The order in which chunks reach the server
// can differ from their numbers, and the tests that use this compare what arrived, not when.
QList<qint64> sorted(QList<qint64> chunks)
{
    std::sort(chunks.begin(), chunks.end());
    return chunks;
}

TEST(InterruptedRecording, IsToldOnlyWhileTheServerHoldsTheInputOpenAndNothingRecordsItHere)
{
    using Decision = InterruptedRecording::Decision;
    // The live field is the input being recorded in this process, if any. The mark under test is
    // i-1 in every row, so a live i-2 is somebody else's recording and a live i-1 means that the
    // marked one already goes on.
    struct Case {
        const char* name;
        std::optional<InputStatus> server;
        std::optional<QString> live;
        Decision expected;
        // Defaults to false, so only the rows about audio still queued here have to name it.
        bool queuedHere = false;
    };
    // Unsettled audio delays the notice only while the input is open on the server. Once the input
    // has ended there is nothing to continue, so the mark is forgotten even with audio in the
    // queue. An unreachable server decides nothing, and the mark waits.
    const std::array cases{
        Case{"paused", InputStatus::paused, std::nullopt, Decision::tell},
        Case{"still recording on the server", InputStatus::active, std::nullopt, Decision::tell},
        Case{"another recording live here", InputStatus::paused, u"i-2"_s, Decision::tell},
        Case{"continued here already", InputStatus::paused, u"i-1"_s, Decision::forget},
        Case{"stop delivered, note on its way", InputStatus::processing, std::nullopt, Decision::forget},
        Case{"completed", InputStatus::completed, std::nullopt, Decision::forget},
        Case{"gone from the server", InputStatus::unknownWith(u"gone"_s), std::nullopt, Decision::forget},
        Case{"server not reached", std::nullopt, std::nullopt, Decision::wait},
        Case{"recording on the server, not settled here yet", InputStatus::active, std::nullopt, Decision::wait, true},
        Case{"paused, not settled here yet", InputStatus::paused, std::nullopt, Decision::wait, true},
        Case{"ended, not settled here yet", InputStatus::completed, std::nullopt, Decision::forget, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(InterruptedRecording::decide(c.server, c.live, u"i-1"_s, c.queuedHere), c.expected);
    }
}

// What the queue holds of an input, and whether the recovery has yet to
// settle it there.
TEST(InterruptedRecording, IsUnsettledWhileTheQueueHoldsItsAudioOrItsOpenRecording)
{
    // How far the single chunk of a row has come: still to be sent, acknowledged and removed, or
    // set aside.
    enum class Chunk { pending, delivered, stranded };
    struct Case {
        const char* name;
        QString inputID;
        Chunk chunk;
        QueuedRecordingStatus status;
        bool unsettled;
    };
    using Status = QueuedRecordingStatus;
    // Either of two things makes an input unsettled: a chunk still pending, or a recording that is
    // active or owes its stop. The third row has no chunk left and is unsettled all the same; the
    // last has a stranded chunk and a preserved recording, and is not.
    const std::array cases{
        Case{"nothing of it", u"i-2"_s, Chunk::pending, Status::active, false},
        Case{"audio to deliver", u"i-1"_s, Chunk::pending, Status::active, true},
        Case{"its recording open, every chunk delivered", u"i-1"_s, Chunk::delivered, Status::active, true},
        Case{"a stop owed, every chunk delivered", u"i-1"_s, Chunk::delivered, Status::pendingFinalize, true},
        Case{"kept for salvage only", u"i-1"_s, Chunk::stranded, Status::stoppedPreserved, false},
    };
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a directory of its own, so no chunk carries over. It is declared before
        // the queue and therefore outlives it.
        QTemporaryDir dir;
        ChunkQueueDatabase queue(dir.filePath(u"queue.db"_s), QByteArray(32, '\x42'));
        // Inserting a chunk also opens its recording as active: the row with every chunk delivered
        // relies on that, as nothing else in the loop creates the recording.
        queue.insertChunk(QueuedChunk{c.inputID, 0, 0, 1000, u"audio/mp4"_s, "audio"}, now);
        if (c.chunk == Chunk::delivered)
            queue.deleteChunk(c.inputID, 0, 0);
        if (c.chunk == Chunk::stranded)
            queue.strandChunk(c.inputID, 0, 0);
        // An active recording needs no change after the insert, so the status is only written for
        // the rows that want another one.
        if (c.status != Status::active)
            queue.setStatus(c.inputID, c.status, std::nullopt, now);
        // The question is put about i-1 in every row. The first row queues a chunk for i-2, which
        // must not make i-1 unsettled.
        EXPECT_EQ(InterruptedRecording::unsettledIn(queue, u"i-1"_s), c.unsettled);
        queue.close();
    }
}

// Every end the process lives through takes the live recording's mark out;
// one left by a process that died is told after the recovery, once, and
// "Fortsett" continues that input here.
TEST_F(RecordingCommandsOnPeer, OnlyARecordingTheProcessDidNotEndIsToldAndItsNoticeContinuesIt)
{
    peer.account(QJsonObject{{u"organisations"_s, QJsonArray{rig.org.toJson()}}});
    InterruptedRecording::Hooks hooks;
    // The id is taken by value because a coroutine goes on using its parameters after it has been
    // suspended, when a reference to the caller's argument might no longer be valid.
    hooks.serverStatus = [this](QString inputID) -> QCoro::Task<std::optional<InputStatus>> {
        co_return InputStatus::fromRawValue((co_await rig.client->fetchInputState(inputID)).status);
    };
    // The notice knows only the two ids in the mark, so a paused row is made up from them and sent
    // through the same command that a row in the session list would use.
    hooks.resume = [this](InterruptedRecording::Mark mark) {
        return rig.commands->resumeRecording(InterruptedRecording::pausedRow(mark, 4'000));
    };
    // Held by pointer so that it can be replaced further down, which plays the part of the next
    // launch of the app. A watch reads the stored mark when it is constructed.
    auto watch = std::make_unique<InterruptedRecording>(rig.defaults, *rig.recording, hooks);
    EXPECT_FALSE(watch->pending());

    // A parked recording ends while the process lives: nothing is left.
    const RecordingActionOutcome started = start();
    ASSERT_EQ(started.kind, Kind::ok);
    const InterruptedRecording::Mark live{started.details.value(u"sessionID"_s), started.details.value(u"inputID"_s)};
    // The mark is stored as soon as the recording is live, not when it ends. A process that dies
    // has no chance to write anything.
    EXPECT_EQ(InterruptedRecording::storedMark(rig.defaults), live);
    ASSERT_EQ(runTask(rig.commands->parkRecordingForLater(), 60s).kind, Kind::ok);
    EXPECT_FALSE(InterruptedRecording::storedMark(rig.defaults));
    // The last part of the test depends on this: the same input is used again there and is only
    // told of because the server still has it paused.
    ASSERT_EQ(peer.inputStatus(live.inputID), u"paused"_s);

    // Neither does one that a clean quit paused.
    rig.freshCase();
    const RecordingActionOutcome quitting = start();
    ASSERT_EQ(quitting.kind, Kind::ok);
    // Checked before the quit, so that the missing mark afterwards shows it was removed and not
    // that it had never been stored.
    ASSERT_TRUE(InterruptedRecording::storedMark(rig.defaults));
    runTask(rig.recording->pauseForTermination(), 60s);
    watch->processEnding();
    EXPECT_FALSE(InterruptedRecording::storedMark(rig.defaults));
    runTask(rig.recording->teardown());

    // The parked one, as a process that died mid-recording leaves it.
    rig.freshCase();
    // The ends above have taken their marks out, so the mark is written by hand. It has to be
    // there before the new watch is constructed, or that watch would have nothing pending.
    rig.defaults.setValue(InterruptedRecording::markKey,
                          QVariantMap{{u"sessionID"_s, live.sessionID}, {u"inputID"_s, live.inputID}});
    watch = std::make_unique<InterruptedRecording>(rig.defaults, *rig.recording, hooks);
    ASSERT_EQ(watch->pending(), live);
    // The watch asks the server now, finds the input paused and shows the notice. Before this call
    // the mark is only pending.
    runTask(watch->recoveryFinished());
    ASSERT_TRUE(watch->shown());
    EXPECT_EQ(watch->told(), live);
    // Told: no later start tells it again, and a second run tells nothing.
    EXPECT_FALSE(InterruptedRecording::storedMark(rig.defaults));
    // A further watch on the same settings stands for another launch. It finds no mark, because
    // telling the user has removed it.
    EXPECT_FALSE(InterruptedRecording(rig.defaults, *rig.recording, hooks).pending());
    runTask(watch->recoveryFinished());

    // "Fortsett": the same input records again, and the notice goes.
    watch->resume();
    // The resume call returns while the work is still going on, so busy is checked before anything
    // else gets to run. The wait below then lets the continuation finish.
    EXPECT_TRUE(watch->busy());
    ASSERT_TRUE(waitUntil([&] { return !watch->shown(); }, 60s)) << watch->error().toStdString();
    EXPECT_EQ(rig.recording->activeInputID(), live.inputID);
    EXPECT_EQ(peer.inputStatus(live.inputID), u"active"_s);
    // The continued recording is live and has its mark stored anew, so a second crash would be
    // told like the first.
    EXPECT_EQ(InterruptedRecording::storedMark(rig.defaults), live);
}

// A recording a crash left recording on the server, every chunk of it
// delivered, whose pause by the recovery failed: the server would take a
// continuation as copies of the chunks it has, so it is not offered until
// a later recovery run has paused the input. Continued then, it goes on in a
// new segment and both parts are kept.
TEST_F(RecordingCommandsOnPeer, ARecordingTheRecoveryCouldNotPauseIsOfferedOnlyOnceItIsPausedAndKeepsBothParts)
{
    peer.account(QJsonObject{{u"organisations"_s, QJsonArray{rig.org.toJson()}}});
    const RecordingActionOutcome started = start();
    ASSERT_EQ(started.kind, Kind::ok);
    const InterruptedRecording::Mark mark{started.details.value(u"sessionID"_s), started.details.value(u"inputID"_s)};
    runTask(provider->last->feed(4.0), 30s);
    // Both conditions are needed. A chunk leaves the queue only after its acknowledgement, so
    // chunks on the server alone would not show that the queue is empty, and this test is about a
    // recording with no audio left to deliver.
    ASSERT_TRUE(waitUntil([&] { return peer.chunks(mark.inputID).size() >= 3 && rig.queue->pendingChunkCount(mark.inputID) == 0; },
                          30s));
    const QList<qint64> firstPart = sorted(peer.chunksBySegment(mark.inputID).value(0));
    // As the crash leaves it: recording on the server, its recording open in
    // the queue here; the next launch is ready.
    rig.freshCase();
    ASSERT_EQ(peer.inputStatus(mark.inputID), u"active"_s);
    // Stored before the watch is constructed, as the process that died would have left it.
    rig.defaults.setValue(InterruptedRecording::markKey,
                          QVariantMap{{u"sessionID"_s, mark.sessionID}, {u"inputID"_s, mark.inputID}});

    InterruptedRecording::Hooks hooks;
    hooks.serverStatus = [this](QString inputID) -> QCoro::Task<std::optional<InputStatus>> {
        co_return InputStatus::fromRawValue((co_await rig.client->fetchInputState(inputID)).status);
    };
    // The queue is read each time the question comes up. The answer can thus change from unsettled
    // to settled between two recovery runs without a new watch.
    hooks.queuedHere = [this](QString inputID) { return InterruptedRecording::unsettledIn(*rig.queue, inputID); };
    hooks.resume = [this](InterruptedRecording::Mark told) {
        return rig.commands->resumeRecording(InterruptedRecording::pausedRow(told, 4'000));
    };
    InterruptedRecording watch(rig.defaults, *rig.recording, hooks);
    // The uploader makes its own recovery socket and shares only the client, the queue and the log
    // with the rig. It works here as it would after a launch, with no live recording to lean on.
    StrandedRecordingUploader uploader(
        *rig.client,
        [this] { return std::make_shared<OrvaneRecoverySocket>(rig.configuration, std::nullopt, std::nullopt, rig.offline); },
        []() -> QCoro::Task<QString> { co_return u"token-of-the-test"_s; }, SystemClock::wall(),
        [this](const QString& line) { rig.logs << line; });

    // Only the request to pause fails. No audio is left to send, so the open recording in the
    // queue is the one thing that keeps the input unsettled.
    peer.fail(u"POST"_s, u"^/api/notes/inputs/[^/]+/pause$"_s, 503);
    runTask(uploader.recover(rig.queue, std::nullopt, [] { return true; }), 60s);
    EXPECT_EQ(peer.inputStatus(mark.inputID), u"active"_s);
    runTask(watch.recoveryFinished());
    EXPECT_FALSE(watch.shown()) << rig.logs.join(u'\n').toStdString();
    // Waiting keeps the mark pending. Had it been forgotten here, the second run below would have
    // nothing to show.
    EXPECT_EQ(watch.pending(), mark);

    runTask(uploader.recover(rig.queue, std::nullopt, [] { return true; }), 60s);
    // Nothing was reset in between: the second run finds the recording still open in the queue and
    // pauses the input, which also settles it here. Both are needed before the notice may appear.
    EXPECT_EQ(peer.inputStatus(mark.inputID), u"paused"_s);
    runTask(watch.recoveryFinished());
    ASSERT_TRUE(watch.shown()) << rig.logs.join(u'\n').toStdString();

    watch.resume();
    // The notice goes as the input is live again; the capture runs once the
    // start is through.
    ASSERT_TRUE(waitUntil([&] { return !watch.shown() && phase() == SessionPhase::Kind::recording; }, 60s))
        << watch.error().toStdString() << rig.logs.join(u'\n').toStdString();
    ASSERT_EQ(rig.recording->activeInputID(), mark.inputID);
    // A second's chunk first, as a live capture sends it, so that the
    // server's answer to its segment comes before the next one.
    runTask(provider->last->feed(1.5), 30s);
    // The log line shows that the client has learnt of segment 1. Feeding the remaining audio
    // before that would send more chunks to the old segment, where they are refused.
    ASSERT_TRUE(waitUntil([&] { return rig.logs.join(u'\n').contains(u"segment mismatch — server on segment 1"_s); }, 30s))
        << rig.logs.join(u'\n').toStdString();
    runTask(provider->last->feed(4.0), 30s);
    ASSERT_TRUE(waitUntil([&] { return peer.chunksBySegment(mark.inputID).value(1).size() >= 3; }, 60s))
        << rig.logs.join(u'\n').toStdString();
    runTask(rig.recording->stop(), 60s);

    const QMap<qint64, QList<qint64>> segments = peer.chunksBySegment(mark.inputID);
    // Exactly two segments, the first with the same chunks as before the crash. No duplicates
    // means that the server took nothing from the continuation for a chunk it already had,
    // although the numbering starts over.
    EXPECT_EQ(segments.keys(), (QList<qint64>{0, 1}));
    EXPECT_EQ(sorted(segments.value(0)), firstPart);
    EXPECT_EQ(peer.recording(mark.inputID).value(u"duplicates"_s).toInteger(), 0);
}

// A recording continued later numbers its chunks from chunk 0 in segment 0
// again, while the server has opened a new segment for the resumed input:
// the server refuses the old segment, and the rest of the recording goes
// into the new one without touching the first part.
TEST_F(RecordingCommandsOnPeer, AResumedRecordingGoesOnInTheSegmentTheServerOpenedForIt)
{
    const auto [sessionID, inputID] = parkedRecording();
    // The helper only records its failures, so the test stops here instead of going on with empty
    // ids.
    ASSERT_FALSE(HasFailure());
    const QList<qint64> firstPart = peer.chunksBySegment(inputID).value(0);
    // Before the continuation everything lies in segment 0. This makes the second key found at the
    // end the work of the resume.
    ASSERT_EQ(peer.chunksBySegment(inputID).keys(), QList<qint64>{0});

    const SessionListItem paused = SessionListItem::fromJson(QJsonObject{
        {u"id"_s, sessionID},
        {u"status"_s, u"active"_s},
        {u"primary_input"_s, QJsonObject{{u"id"_s, inputID}, {u"status"_s, u"paused"_s}, {u"origin"_s, u"mac_app"_s}}},
        {u"presentation"_s, QJsonObject{{u"state"_s, u"paused"_s}}}});
    const RecordingActionOutcome resumed = runTask(rig.commands->resumeRecording(paused), 60s);
    ASSERT_EQ(resumed.kind, Kind::ok) << resumed.reason.toStdString() << rig.logs.join(u'\n').toStdString();
    // A second's chunk first, as a live capture sends it, so that the
    // server's answer comes before the next one.
    const auto refused = [&] { return rig.logs.join(u'\n').contains(u"segment mismatch — server on segment 1"_s); };
    runTask(provider->last->feed(1.5), 30s);
    ASSERT_TRUE(waitUntil(refused, 30s)) << rig.logs.join(u'\n').toStdString();
    runTask(provider->last->feed(4.0), 30s);
    ASSERT_TRUE(waitUntil([&] { return peer.chunksBySegment(inputID).value(1).size() >= 3; }, 30s))
        << rig.logs.join(u'\n').toStdString();
    runTask(rig.recording->stop(), 60s);

    const QJsonObject held = peer.recording(inputID);
    EXPECT_EQ(held.value(u"segment"_s).toInteger(), 1);
    // At least one refusal must have happened, otherwise the test would not have gone through the
    // change of segment it is about.
    EXPECT_GE(held.value(u"mismatches"_s).toInteger(), 1);
    EXPECT_EQ(held.value(u"duplicates"_s).toInteger(), 0);
    const QMap<qint64, QList<qint64>> segments = peer.chunksBySegment(inputID);
    EXPECT_EQ(segments.keys(), (QList<qint64>{0, 1}));
    EXPECT_EQ(segments.value(0), firstPart);
    // Only what was sent before the refusal came back is missing.
    const QList<qint64> continued = segments.value(1);
    ASSERT_FALSE(continued.isEmpty());
    // Chunk 0 went to the old segment and was refused. One more may have followed before the
    // answer arrived, so the new segment may begin as late as chunk 2.
    EXPECT_LE(continued.first(), 2);
    // Shows that there is no gap. With the chunks 1, 2, 3 and 4 the span is 4 - 1 + 1 = 4, equal
    // to the count; were 3 missing, the span would still be 4 but the count 3.
    EXPECT_EQ(continued.last() - continued.first() + 1, continued.size());
}

// Runs one recovery and reports whether the input has no pending chunk left. The queue and the id
// are taken by value because they are used after the wait; the uploader is a reference and must
// live until the task is done.
QCoro::Task<bool> recoveredAll(StrandedRecordingUploader& uploader, std::shared_ptr<ChunkQueueDatabase> queue, QString inputID)
{
    co_await uploader.recover(queue, std::nullopt, [] { return true; });
    co_return queue->pendingChunkCount(inputID) == 0;
}

// A recording paused on the server while audio of it is still queued here,
// as a crash with the network cut leaves it. Continued, the input moves on
// to a new segment, and the server refuses what the old one still lacks:
// "Fortsett" waits for the recovery to deliver that audio first, and is
// held back while it cannot. Every chunk reaches the server once.
TEST_F(RecordingCommandsOnPeer, AContinuedRecordingWaitsForItsQueuedAudioAndLosesNone)
{
    const auto [sessionID, inputID] = parkedRecording();
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(peer.inputStatus(inputID), u"paused"_s);
    // The server's and the queue's: parked, a chunk whose ack had not come
    // stays queued.
    QList<qint64> firstPart = peer.chunksBySegment(inputID).value(0);
    // A chunk whose acknowledgement had not come can be both on the server and in the queue, so it
    // is added only if the server's list lacks it. Counting it twice would break the comparison at
    // the end.
    for (const QueuedChunk& queued : rig.queue->pendingChunks(inputID))
        if (!firstPart.contains(queued.chunkNumber))
            firstPart << queued.chunkNumber;
    // Sorted so that last() is the highest number and the new chunks can be numbered on from it.
    firstPart = sorted(firstPart);
    ASSERT_FALSE(firstPart.isEmpty());
    // What the crash left unsent, numbered on from there.
    const qint64 unsentFrom = firstPart.last() + 1;
    // If the first part ended at chunk 3, this queues 4, 5, 6 and 7 in segment 0. Each carries its
    // number in its content, and each joins the list that segment 0 must hold in the end.
    for (qint64 chunk = unsentFrom; chunk < unsentFrom + 4; ++chunk) {
        rig.queue->insertChunk(QueuedChunk{inputID, 0, chunk, 1000, u"audio/mp4"_s, "unsent " + QByteArray::number(chunk)},
                               QDateTime::currentDateTimeUtc());
        firstPart << chunk;
    }
    // Taken before the first attempt, to show later that an attempt without a network neither
    // loses nor delivers a chunk.
    const std::int64_t queued = rig.queue->pendingChunkCount(inputID);

    StrandedRecordingUploader uploader(
        *rig.client,
        [this] { return std::make_shared<OrvaneRecoverySocket>(rig.configuration, std::nullopt, std::nullopt, rig.offline); },
        []() -> QCoro::Task<QString> { co_return u"token-of-the-test"_s; }, SystemClock::wall(),
        [this](const QString& line) { rig.logs << line; });
    // The step that the resume command waits for before it continues the input. Its result
    // decides: false while audio is still pending, and the command then refuses.
    rig.deliverQueued = [&](QString id) { return recoveredAll(uploader, rig.queue, std::move(id)); };
    const SessionListItem paused = InterruptedRecording::pausedRow({sessionID, inputID}, 3'000);

    // Still cut off: the audio stays queued, and so does the input paused.
    rig.offline.setOffline(true);
    // The refusal has to come before the server is asked to continue the input. Otherwise the
    // input would move on to a new segment and the old one would take no more of the queued audio.
    EXPECT_EQ(runTask(rig.commands->resumeRecording(paused), 120s),
              RecordingActionOutcome::refused(u"queued-audio-undelivered"_s));
    rig.offline.setOffline(false);
    // The refused attempt leaves everything as it was: ready phase, no recording, input still
    // paused and the queue unchanged. That is what makes a second try possible.
    EXPECT_TRUE(readyAsBefore());
    EXPECT_FALSE(rig.recording->hasActiveRecording());
    EXPECT_EQ(peer.inputStatus(inputID), u"paused"_s);
    EXPECT_EQ(rig.queue->pendingChunkCount(inputID), queued);

    // Back on line, and with acks that come slowly.
    peer.ackDelay(500);
    // The same row is used again. The queued audio now goes into segment 0 first, and only then is
    // the input continued.
    const RecordingActionOutcome resumed = runTask(rig.commands->resumeRecording(paused), 120s);
    ASSERT_EQ(resumed.kind, Kind::ok) << resumed.reason.toStdString() << rig.logs.join(u'\n').toStdString();
    runTask(provider->last->feed(4.0), 30s);
    ASSERT_TRUE(waitUntil([&] { return peer.chunksBySegment(inputID).value(1).size() >= 2; }, 60s))
        << rig.logs.join(u'\n').toStdString();
    runTask(rig.recording->stop(), 60s);
    // Whatever is left goes in at the next run.
    runTask(uploader.recover(rig.queue, std::nullopt, [] { return true; }), 120s);

    const QMap<qint64, QList<qint64>> segments = peer.chunksBySegment(inputID);
    EXPECT_EQ(segments.keys(), (QList<qint64>{0, 1})) << rig.logs.join(u'\n').toStdString();
    // Segment 0 holds what was there at the parking and the four chunks added above, each once. A
    // repeated chunk would make this list longer than the expected one.
    EXPECT_EQ(sorted(segments.value(0)), firstPart);
    const QList<qint64> continued = sorted(segments.value(1));
    ASSERT_FALSE(continued.isEmpty());
    // Unlike a continuation that learns of its segment from a refusal, this one must have its
    // chunks in segment 1 from chunk 0 on.
    EXPECT_EQ(continued.first(), 0);
    // Starting at 0, the highest number plus one equals the count only if no number is missing: 0,
    // 1 and 2 give 3.
    EXPECT_EQ(continued.last() + 1, continued.size());
    // Pending and stranded chunks are counted apart. An empty pending queue alone would also be
    // reached by setting undeliverable audio aside, which would be a loss.
    EXPECT_EQ(rig.queue->strandedChunkCount(inputID), 0);
    EXPECT_EQ(rig.queue->pendingChunkCount(inputID), 0);
}

TEST_F(RecordingCommandsOnPeer, ParkingPausesOnTheServerAndOpensTheSessionInTheNotesList)
{
    // With nothing to act on, the two commands answer differently: parking is refused, while
    // discarding has nothing left to do and reports a no-op.
    EXPECT_EQ(runTask(rig.commands->parkRecordingForLater()), RecordingActionOutcome::refused(u"not-recording"_s));
    EXPECT_EQ(runTask(rig.commands->discardRecording()), RecordingActionOutcome::noop(u"not-recording"_s));

    // Parking signs the session in again, so the peer must list the rig's organisation for the
    // phase to come back to ready.
    peer.account(QJsonObject{{u"organisations"_s, QJsonArray{rig.org.toJson()}}});
    const RecordingActionOutcome started = start();
    ASSERT_EQ(started.kind, Kind::ok);
    const QString sessionID = started.details.value(u"sessionID"_s);
    const QString inputID = started.details.value(u"inputID"_s);
    const RecordingActionOutcome parked = runTask(rig.commands->parkRecordingForLater(), 60s);
    // The details hold the session id and nothing else, since the whole outcome is compared.
    EXPECT_EQ(parked, RecordingActionOutcome::ok({{u"sessionID"_s, sessionID}}));
    EXPECT_EQ(peer.inputStatus(inputID), u"paused"_s);
    EXPECT_TRUE(peer.sessionIDs().contains(sessionID));
    EXPECT_FALSE(rig.recording->hasActiveRecording());
    EXPECT_EQ(phase(), SessionPhase::Kind::ready);
    ASSERT_EQ(rig.parked.size(), 1u);
    EXPECT_EQ(rig.parked[0], sessionID);

    // A pause the server refuses leaves the recording running.
    rig.freshCase();
    const RecordingActionOutcome again = start();
    ASSERT_EQ(again.kind, Kind::ok);
    peer.fail(u"POST"_s, u"/pause$"_s, 500);
    // Reading the state of the input fails as well as the pause, so the command cannot learn from
    // the server that the input is paused after all. The outcome is a failure with the server's
    // text.
    peer.fail(u"GET"_s, u"/state$"_s, 500);
    const RecordingActionOutcome refused = runTask(rig.commands->parkRecordingForLater(), 60s);
    EXPECT_EQ(refused, RecordingActionOutcome::failed(serverText(500)));
    EXPECT_EQ(rig.state().startError.get(), serverText(500));
    EXPECT_TRUE(rig.logged(u"parkRecordingForLater failed: "_s));
    // No session is opened in the notes list when the pause did not succeed, as the recording has
    // not been put aside.
    EXPECT_TRUE(rig.parked.empty());
}

TEST_F(RecordingCommandsOnPeer, ADiscardedRecordingLeavesNoSessionAndNoQueuedAudio)
{
    // Acks that never come in time: every chunk stays queued until discarded.
    peer.ackDelay(600'000);
    const RecordingActionOutcome started = start();
    ASSERT_EQ(started.kind, Kind::ok);
    const QString sessionID = started.details.value(u"sessionID"_s);
    const QString inputID = started.details.value(u"inputID"_s);
    runTask(provider->last->feed(4.0), 30s);
    // Both waits are needed: the chunks must be in the queue and on the server at once, so that
    // the discard has something to remove on either side.
    ASSERT_TRUE(waitUntil([&] { return rig.queue->pendingChunkCount(inputID) >= 3; }, 20s));
    ASSERT_TRUE(waitUntil([&] { return peer.chunks(inputID).size() >= 3; }, 20s));
    // Puts the session into the state after a stop, so that the check below can see the discard
    // take it out again.
    rig.postStop->beginFollowing(sessionID);

    const RecordingActionOutcome discarded = runTask(rig.commands->discardRecording(), 60s);
    EXPECT_EQ(discarded, RecordingActionOutcome::ok());
    EXPECT_FALSE(peer.sessionIDs().contains(sessionID));
    EXPECT_EQ(rig.untracked, QStringList{sessionID});
    // Reading back() of an empty list is undefined, so the list is checked first. The last entry
    // must be empty, which means the composer no longer points to the deleted session.
    ASSERT_FALSE(rig.composerSessionIDs.empty());
    EXPECT_EQ(rig.composerSessionIDs.back(), std::nullopt);
    EXPECT_EQ(rig.postStop->state().lastFinishedSessionID.get(), std::nullopt);
    // Nothing is left for a recovery to send.
    EXPECT_EQ(rig.queue->pendingChunkCount(inputID), 0);
    EXPECT_EQ(rig.queue->strandedChunkCount(inputID), 0);
    // The chunks are not the whole of it: an open recording without any chunk still counts as
    // unsettled, and a recovery would take it up. The entry of the recording itself must therefore
    // be gone too.
    for (const QueuedRecordingRow& row : rig.queue->recordings())
        EXPECT_NE(row.recordingID, inputID);
}

// A start that waits for a back-end that does not answer stays a start
// until the back-end answers (its requests' time-out bounds the wait); then
// it records.
TEST_F(RecordingCommandsOnPeer, AStartWaitingForTheBackEndStaysStartingUntilItAnswers)
{
    peer.freeze(true);
    // The task is kept and not waited for. A QCoro task runs at once up to its first suspension,
    // so the phase has already changed when the next line looks at it.
    QCoro::Task<RecordingActionOutcome> waiting = rig.commands->startRecording();
    ASSERT_EQ(phase(), SessionPhase::Kind::startingRecording);
    // One request has reached the frozen peer, so the start is really waiting for the server and
    // not for something before it.
    ASSERT_TRUE(waitUntil([&] { return peer.frozenRequests() == 1; }, 10s));
    // Another start meanwhile is refused: the phase is no longer ready.
    EXPECT_EQ(runTask(rig.commands->startRecording(), 10s), RecordingActionOutcome::refused(u"not-ready"_s));
    // The refused second start must not put the phase back to ready, or a third one could slip in
    // beside the one that waits.
    EXPECT_EQ(phase(), SessionPhase::Kind::startingRecording);

    peer.freeze(false);
    // A task can be moved but not copied, so the waiting start is handed over to be run to its
    // end.
    const RecordingActionOutcome started = runTask(std::move(waiting), 60s);
    ASSERT_EQ(started.kind, Kind::ok) << started.reason.toStdString();
    EXPECT_EQ(phase(), SessionPhase::Kind::recording);
    // One capture and one session in all: the refused start has left neither behind.
    EXPECT_EQ(provider->made.size(), 1);
    EXPECT_EQ(peer.sessionIDs(), QStringList{started.details.value(u"sessionID"_s)});
    runTask(rig.commands->discardRecording(), 60s);
}

TEST_F(RecordingCommandsOnPeer, AComposedStartNamesItsSessionAndTracksItsTemplates)
{
    UserTemplate referat;
    referat.id = u"tmpl-a"_s;
    referat.name = u"Referat"_s;
    UserTemplate tiltak;
    tiltak.id = u"tmpl-b"_s;
    tiltak.name = u"Tiltak"_s;
    runTask(rig.commands->startComposedRecording(u"Styremøte"_s, {referat, tiltak}, {}), 60s);
    ASSERT_TRUE(rig.recording->hasActiveRecording()) << rig.logs.join(u'\n').toStdString();
    const QString sessionID = rig.recording->activeSessionIDText();
    ASSERT_FALSE(rig.composerSessionIDs.empty());
    EXPECT_EQ(rig.composerSessionIDs.back(), sessionID);
    // Each template gives one expected note, so two templates make two. The title comes from the
    // name given at the start.
    ASSERT_EQ(rig.tracked.size(), 1u);
    EXPECT_EQ(rig.tracked[0].title, u"Styremøte"_s);
    EXPECT_EQ(rig.tracked[0].expectedNotes, 2);
    EXPECT_EQ(rig.templateNames, (QMap<QString, QString>{{u"tmpl-a"_s, u"Referat"_s}, {u"tmpl-b"_s, u"Tiltak"_s}}));
    // A composed start announces its notes with the plain banner, not with the one for a delivered
    // routine.
    EXPECT_EQ(rig.state().pendingRecordingBanner.get(), PostRecordingBanner::notes());
    EXPECT_TRUE(rig.logs.contains(u"start composed recording (mode=microphone, templates=2)"_s));

    // A template that cannot be attached: no session stays, the text shows.
    rig.freshCase();
    // The pattern is tied to the end of the path, so creating the input, whose path ends in
    // /inputs, still works. The failure thus comes when the session already exists and has to be
    // removed.
    peer.fail(u"POST"_s, u"/notes$"_s, 500);
    runTask(rig.commands->startComposedRecording(std::nullopt, {referat}, {}), 60s);
    EXPECT_FALSE(rig.recording->hasActiveRecording());
    EXPECT_EQ(rig.state().startError.get(), serverText(500));
    EXPECT_EQ(phase(), SessionPhase::Kind::ready);
    EXPECT_FALSE(peer.sessionIDs().contains(rig.composerSessionIDs.size() > 1 ? rig.composerSessionIDs[1].value_or(QString())
                                                                              : QString()));
    // The composer was given the id of the new session and must have it taken away again after the
    // failure.
    EXPECT_EQ(rig.composerSessionIDs.back(), std::nullopt);
    EXPECT_TRUE(rig.logged(u"startComposedRecording failed: "_s));
}

} // namespace
} // namespace orvane
