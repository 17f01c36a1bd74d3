/*
 * Checks how recordings are resumed and how they are started from a routine, using a scripted HTTP
 * peer and a capture probe. The tables pair the answers of the peer and the probe with the
 * requests, capture calls and error that must follow. Both starters undo their server-side work
 * when capture cannot start: a resumed input is paused again and a new session is deleted. A
 * routine that cannot be applied is different, as it is logged and the recording continues.
 */
#include "OrvaneRecordingCore/Capture/RecordingCaptureStarting.h"
#include "OrvaneRecordingCore/Coordinator/RecordingOperationBusy.h"
#include "OrvaneRecordingCore/Starters/ResumedRecordingStarter.h"
#include "OrvaneRecordingCore/Starters/RoutineRecordingStarter.h"

#include "OrvaneClient/Api/BackendFixture.h"
#include "OrvaneRecordingCore/Starters/CaptureStarterProbe.h"

#include <array>

using namespace Qt::StringLiterals;

using namespace orvane;
using namespace orvane::test;

namespace {

struct ResumedRoutineStartersTest : BackendFixture {
    CaptureStarterProbe probe;
    QStringList logLines;

    // Each call builds a new starter, but all of them report to the fixture's probe and logLines,
    // so results are read there after the starter is gone.
    RoutineRecordingStarter routine()
    {
        return RoutineRecordingStarter(*client, probe, InputOrigin::macApp, [this](const QString& line) { logLines << line; });
    }

    // Clears what one table row leaves for the next. It does not touch probe.failure, so every
    // loop has to set that itself after calling this.
    void resetPeer()
    {
        s_peer->controlPost(u"/__reset"_s, QJsonDocument(QJsonObject{}));
        probe.calls.clear();
        logLines.clear();
    }

    // Gives the recorded requests as "METHOD path" in their recorded order, so one list comparison
    // covers which steps ran and in what sequence.
    static QStringList paths()
    {
        QStringList out;
        for (const auto& r : requests())
            out << r.toObject().value(u"method"_s).toString() + u" "_s + r.toObject().value(u"path"_s).toString();
        return out;
    }

    // The error the start ends with, as the test can name it: the HTTP
    // status of an API error, or -2 for the coordinator's busy refusal.
    template <typename T>
    std::optional<qint64> failureOf(QCoro::Task<T> task)
    {
        // Only these two error types are turned into a value. Any other exception leaves this
        // method and fails the test that called it.
        try {
            run(std::move(task));
        } catch (const DravikClient::APIError& error) {
            return error.status();
        } catch (const RecordingOperationBusy&) {
            return -2;
        }
        // The task ended without an error. Its result is dropped, so a test that needs the result
        // calls run() directly.
        return std::nullopt;
    }

    // Builds one entry of the apply response, with only the type varying. The tests script it as
    // the peer's answer and also decode it for the expected value, so both sides come from the
    // same fields.
    static QJsonObject applyResult(const char* type)
    {
        return QJsonObject{{u"type"_s, QString::fromUtf8(type)},
                           {u"execution"_s, u"auto"_s},
                           {u"status"_s, u"queued"_s},
                           {u"note_id"_s, u"n-1"_s}};
    }
};

// Must stay equal to what failureOf() returns for a busy refusal. Being negative, it cannot be
// mistaken for an HTTP status in the tables.
constexpr qint64 busy = -2;

TEST_F(ResumedRoutineStartersTest, ResumeCarriesOnFromTheCapturedTimeOrPausesTheInputAgain)
{
    struct Case {
        const char* name;
        // Milliseconds here, while captureOffset below is in seconds.
        std::int64_t alreadyCapturedMs;
        int resumeStatus;
        bool captureFails;
        int pauseStatus;
        // Empty when the resume is expected to succeed, which also selects the branch that checks
        // the returned IDs.
        std::optional<qint64> failure;
        QStringList expectedPaths;
        // Empty when capture must not be reached at all. A value means only that capture was asked
        // for: the last two rows expect 1.5 although the probe then throws.
        std::optional<double> captureOffset;
    };
    const QString resume = u"POST /api/notes/inputs/in-1/resume"_s;
    const QString pause = u"POST /api/notes/inputs/in-1/pause"_s;
    // The offset is the captured time divided by 1000: 90500 ms gives 90.5 and 1500 ms gives 1.5.
    // These values have exact binary forms, so comparing doubles for equality works. A refused
    // resume has no pause after it, because the input was not set going.
    const std::array cases{
        Case{"capture continues after 90.5 s", 90500, 204, false, 204, std::nullopt, {resume}, 90.5},
        Case{"no known time starts at zero", 0, 204, false, 204, std::nullopt, {resume}, 0.0},
        Case{"server refuses the resume", 90500, 409, false, 204, 409, {resume}, std::nullopt},
        Case{"capture cannot start", 1500, 204, true, 204, busy, {resume, pause}, 1.5},
        Case{"capture cannot start and the pause fails", 1500, 204, true, 500, busy, {resume, pause}, 1.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetPeer();
        probe.failure = c.captureFails ? std::make_exception_ptr(RecordingOperationBusy(u"stop"_s)) : nullptr;
        script(u"POST"_s, u"/api/notes/inputs/in-1/resume"_s, c.resumeStatus);
        // Scripted for every row, also where no pause is expected. A pause sent by mistake is
        // caught by the comparison of paths.
        script(u"POST"_s, u"/api/notes/inputs/in-1/pause"_s, c.pauseStatus);
        ResumedRecordingStarter starter(*client, probe);
        if (c.failure) {
            // In the last row the pause answers 500, yet busy is expected, so a failed clean-up
            // must not hide why capture did not start.
            EXPECT_EQ(failureOf(starter.resume(u"ses-1"_s, u"in-1"_s, c.alreadyCapturedMs)), c.failure);
        } else {
            EXPECT_EQ(run(starter.resume(u"ses-1"_s, u"in-1"_s, c.alreadyCapturedMs)), (ResumedRecording{u"ses-1"_s, u"in-1"_s}));
        }
        EXPECT_EQ(paths(), c.expectedPaths);
        if (c.captureOffset) {
            ASSERT_EQ(probe.calls.size(), 1);
            EXPECT_EQ(probe.calls[0], std::make_tuple(u"ses-1"_s, u"in-1"_s, *c.captureOffset));
        } else {
            EXPECT_TRUE(probe.calls.isEmpty());
        }
    }
}

TEST_F(ResumedRoutineStartersTest, RoutineStartCreatesTheRecordingAppliesTheRoutineAndCaptures)
{
    script(u"POST"_s, u"/api/sessions"_s, 201, QJsonObject{{u"id"_s, u"ses-1"_s}});
    script(u"POST"_s, u"/api/notes/inputs"_s, 201, QJsonObject{{u"id"_s, u"in-1"_s}});
    script(u"POST"_s, u"/api/routines/r-7/apply"_s, 200, QJsonArray{applyResult("note"), applyResult("email")});

    const StartedRoutineRecording started = run(routine().start(u"r-7"_s));

    // The expected results keep the order of the response, note before email.
    const QList<RoutineApplyResult> expectedResults{RoutineApplyResult::fromJson(applyResult("note")),
                                                    RoutineApplyResult::fromJson(applyResult("email"))};
    EXPECT_EQ(started, (StartedRoutineRecording{u"ses-1"_s, u"in-1"_s, expectedResults}));
    EXPECT_EQ(paths(), (QStringList{u"POST /api/sessions"_s, u"POST /api/notes/inputs"_s, u"POST /api/routines/r-7/apply"_s}));
    const QJsonArray all = requests();
    const QJsonObject session = bodyJson(all[0].toObject()).toObject();
    EXPECT_EQ(session.value(u"language"_s).toString(), u"no"_s);
    // The title may be left out or sent as null. Only a real value fails.
    EXPECT_FALSE(session.contains(u"title"_s) && !session.value(u"title"_s).isNull());
    const QJsonObject input = bodyJson(all[1].toObject()).toObject();
    EXPECT_EQ(input.value(u"session_id"_s).toString(), u"ses-1"_s);
    // The macApp origin given to the starter in routine() is sent in this form.
    EXPECT_EQ(input.value(u"origin"_s).toString(), u"mac_app"_s);
    EXPECT_EQ(input.value(u"language"_s).toString(), u"no"_s);
    EXPECT_EQ(input.value(u"content_type"_s).toString(), u"audio/mp4"_s);
    EXPECT_EQ(bodyJson(all[2].toObject()), (QJsonObject{{u"session_id"_s, u"ses-1"_s}}));
    ASSERT_EQ(probe.calls.size(), 1);
    EXPECT_EQ(probe.calls[0], std::make_tuple(u"ses-1"_s, u"in-1"_s, 0.0));
    // The new session is logged before the routine is applied.
    EXPECT_EQ(logLines, QStringList{u"created session=ses-1 input=in-1"_s});
}

TEST_F(ResumedRoutineStartersTest, RoutineThatCannotBeAppliedIsLoggedAndTheRecordingGoesOn)
{
    script(u"POST"_s, u"/api/sessions"_s, 201, QJsonObject{{u"id"_s, u"ses-1"_s}});
    script(u"POST"_s, u"/api/notes/inputs"_s, 201, QJsonObject{{u"id"_s, u"in-1"_s}});
    script(u"POST"_s, u"/api/routines/r-7/apply"_s, 422, QJsonObject{{u"detail"_s, u"routine has no steps"_s}});

    const StartedRoutineRecording started = run(routine().start(u"r-7"_s));

    // With nullopt the caller can tell a routine that failed from one that was applied and gave no
    // results.
    EXPECT_EQ(started, (StartedRoutineRecording{u"ses-1"_s, u"in-1"_s, std::nullopt}));
    EXPECT_NE(started, (StartedRoutineRecording{u"ses-1"_s, u"in-1"_s, QList<RoutineApplyResult>{}}))
        << "absent results differ from an empty list";
    // Builds the expected text through the same error type, with the status and body scripted
    // above, so the test does not depend on how a description is worded. The JSON is written
    // without spaces to match the body as sent.
    const QString apiText = DravikClient::APIError::http(422, uR"({"detail":"routine has no steps"})"_s).description();
    EXPECT_EQ(logLines, (QStringList{u"created session=ses-1 input=in-1"_s, u"applyRoutine failed: "_s + apiText}));
    // Capture is still started after the failed apply, and the session is not deleted.
    EXPECT_EQ(probe.calls.size(), 1);
    EXPECT_FALSE(paths().contains(u"DELETE /api/sessions/ses-1"_s));
}

TEST_F(ResumedRoutineStartersTest, RoutineStartRemovesTheSessionWhenALaterStepFails)
{
    struct Case {
        const char* name;
        int sessionStatus;
        int inputStatus;
        bool captureFails;
        int deleteStatus;
        // Not optional, unlike in the resume table, because every row here ends in an error.
        qint64 failure;
        QStringList expectedPaths;
        int captureCalls;
    };
    const QString create = u"POST /api/sessions"_s;
    const QString input = u"POST /api/notes/inputs"_s;
    const QString apply = u"POST /api/routines/r-7/apply"_s;
    const QString remove = u"DELETE /api/sessions/ses-1"_s;
    // The length of each path shows how far the start came. Without a session there is nothing to
    // remove, so the first row has no DELETE. Failed input creation skips the routine, while a
    // capture failure comes after it. In the rows where deletion answers 500, the expected error
    // is still 503 or busy.
    const std::array cases{
        Case{"session creation fails", 500, 201, false, 204, 500, {create}, 0},
        Case{"input creation fails", 201, 503, false, 204, 503, {create, input, remove}, 0},
        Case{"input creation and deletion fail", 201, 503, false, 500, 503, {create, input, remove}, 0},
        Case{"capture cannot start", 201, 201, true, 204, busy, {create, input, apply, remove}, 1},
        Case{"capture and deletion fail", 201, 201, true, 500, busy, {create, input, apply, remove}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetPeer();
        probe.failure = c.captureFails ? std::make_exception_ptr(RecordingOperationBusy(u"stop"_s)) : nullptr;
        script(u"POST"_s, u"/api/sessions"_s, c.sessionStatus, QJsonObject{{u"id"_s, u"ses-1"_s}});
        script(u"POST"_s, u"/api/notes/inputs"_s, c.inputStatus, QJsonObject{{u"id"_s, u"in-1"_s}});
        script(u"POST"_s, u"/api/routines/r-7/apply"_s, 200, QJsonArray{applyResult("note")});
        script(u"DELETE"_s, u"/api/sessions/ses-1"_s, c.deleteStatus);
        // failureOf() returns an empty optional on success, which equals no number, so a start
        // that wrongly succeeds fails here.
        EXPECT_EQ(failureOf(routine().start(u"r-7"_s)), c.failure);
        EXPECT_EQ(paths(), c.expectedPaths);
        EXPECT_EQ(probe.calls.size(), c.captureCalls);
        // The session is logged once its input exists, before the routine.
        EXPECT_EQ(logLines, c.expectedPaths.contains(apply) ? QStringList{u"created session=ses-1 input=in-1"_s}
                                                            : QStringList());
    }
}

} // namespace
