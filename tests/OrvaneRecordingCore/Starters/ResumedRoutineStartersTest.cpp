#include "OrvaneRecordingCore/Capture/RecordingCaptureStarting.h"
#include "OrvaneRecordingCore/Coordinator/RecordingOperationBusy.h"
#include "OrvaneRecordingCore/Starters/ResumedRecordingStarter.h"
#include "OrvaneRecordingCore/Starters/RoutineRecordingStarter.h"

#include "OrvaneClient/Api/BackendFixture.h"
#include "OrvaneRecordingCore/Starters/CaptureStarterProbe.h"

#include <array>

using namespace orvane;
using namespace orvane::test;

namespace {

struct ResumedRoutineStartersTest : BackendFixture {
    CaptureStarterProbe probe;
    QStringList logLines;

    RoutineRecordingStarter routine()
    {
        return RoutineRecordingStarter(*client, probe, InputOrigin::macApp,
                                       [this](const QString& line) { logLines << line; });
    }

    void resetPeer()
    {
        s_peer->controlPost("/__reset", QJsonDocument(QJsonObject{}));
        probe.calls.clear();
        logLines.clear();
    }

    static QStringList paths()
    {
        QStringList out;
        for (const auto& r : requests())
            out << r.toObject().value("method").toString() + " " + r.toObject().value("path").toString();
        return out;
    }

    // The error the start ends with, as the test can name it: the HTTP
    // status of an API error, or -2 for the coordinator's busy refusal.
    template <typename T>
    std::optional<qint64> failureOf(QCoro::Task<T> task)
    {
        try {
            run(std::move(task));
        } catch (const DravikClient::APIError& error) {
            return error.status();
        } catch (const RecordingOperationBusy&) {
            return -2;
        }
        return std::nullopt;
    }

    static QJsonObject applyResult(const char* type)
    {
        return QJsonObject{{"type", type}, {"execution", "auto"}, {"status", "queued"}, {"note_id", "n-1"}};
    }
};

constexpr qint64 busy = -2;

TEST_F(ResumedRoutineStartersTest, ResumeCarriesOnFromTheCapturedTimeOrPausesTheInputAgain)
{
    struct Case {
        const char* name;
        std::int64_t alreadyCapturedMs;
        int resumeStatus;
        bool captureFails;
        int pauseStatus;
        std::optional<qint64> failure;
        QStringList expectedPaths;
        std::optional<double> captureOffset;
    };
    const QString resume = "POST /api/notes/inputs/in-1/resume";
    const QString pause = "POST /api/notes/inputs/in-1/pause";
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
        probe.failure = c.captureFails ? std::make_exception_ptr(RecordingOperationBusy("stop")) : nullptr;
        script("POST", "/api/notes/inputs/in-1/resume", c.resumeStatus);
        script("POST", "/api/notes/inputs/in-1/pause", c.pauseStatus);
        ResumedRecordingStarter starter(*client, probe);
        if (c.failure) {
            EXPECT_EQ(failureOf(starter.resume("ses-1", "in-1", c.alreadyCapturedMs)), c.failure);
        } else {
            EXPECT_EQ(run(starter.resume("ses-1", "in-1", c.alreadyCapturedMs)), (ResumedRecording{"ses-1", "in-1"}));
        }
        EXPECT_EQ(paths(), c.expectedPaths);
        if (c.captureOffset) {
            ASSERT_EQ(probe.calls.size(), 1);
            EXPECT_EQ(probe.calls[0], std::make_tuple(QString("ses-1"), QString("in-1"), *c.captureOffset));
        } else {
            EXPECT_TRUE(probe.calls.isEmpty());
        }
    }
}

TEST_F(ResumedRoutineStartersTest, RoutineStartCreatesTheRecordingAppliesTheRoutineAndCaptures)
{
    script("POST", "/api/sessions", 201, QJsonObject{{"id", "ses-1"}});
    script("POST", "/api/notes/inputs", 201, QJsonObject{{"id", "in-1"}});
    script("POST", "/api/routines/r-7/apply", 200, QJsonArray{applyResult("note"), applyResult("email")});

    const StartedRoutineRecording started = run(routine().start("r-7"));

    const QList<RoutineApplyResult> expectedResults{RoutineApplyResult::fromJson(applyResult("note")),
                                                    RoutineApplyResult::fromJson(applyResult("email"))};
    EXPECT_EQ(started, (StartedRoutineRecording{"ses-1", "in-1", expectedResults}));
    EXPECT_EQ(paths(), (QStringList{"POST /api/sessions", "POST /api/notes/inputs", "POST /api/routines/r-7/apply"}));
    const QJsonArray all = requests();
    const QJsonObject session = bodyJson(all[0].toObject()).toObject();
    EXPECT_EQ(session.value("language").toString(), "no");
    EXPECT_FALSE(session.contains("title") && !session.value("title").isNull());
    const QJsonObject input = bodyJson(all[1].toObject()).toObject();
    EXPECT_EQ(input.value("session_id").toString(), "ses-1");
    EXPECT_EQ(input.value("origin").toString(), "mac_app");
    EXPECT_EQ(input.value("language").toString(), "no");
    EXPECT_EQ(input.value("content_type").toString(), "audio/mp4");
    EXPECT_EQ(bodyJson(all[2].toObject()), (QJsonObject{{"session_id", "ses-1"}}));
    ASSERT_EQ(probe.calls.size(), 1);
    EXPECT_EQ(probe.calls[0], std::make_tuple(QString("ses-1"), QString("in-1"), 0.0));
    EXPECT_TRUE(logLines.isEmpty());
}

TEST_F(ResumedRoutineStartersTest, RoutineThatCannotBeAppliedIsLoggedAndTheRecordingGoesOn)
{
    script("POST", "/api/sessions", 201, QJsonObject{{"id", "ses-1"}});
    script("POST", "/api/notes/inputs", 201, QJsonObject{{"id", "in-1"}});
    script("POST", "/api/routines/r-7/apply", 422, QJsonObject{{"detail", "routine has no steps"}});

    const StartedRoutineRecording started = run(routine().start("r-7"));

    EXPECT_EQ(started, (StartedRoutineRecording{"ses-1", "in-1", std::nullopt}));
    EXPECT_NE(started, (StartedRoutineRecording{"ses-1", "in-1", QList<RoutineApplyResult>{}}))
        << "absent results differ from an empty list";
    const QString apiText = DravikClient::APIError::http(422, R"({"detail":"routine has no steps"})").description();
    EXPECT_EQ(logLines, QStringList{"applyRoutine failed: " + apiText});
    EXPECT_EQ(probe.calls.size(), 1);
    EXPECT_FALSE(paths().contains("DELETE /api/sessions/ses-1"));
}

TEST_F(ResumedRoutineStartersTest, RoutineStartRemovesTheSessionWhenALaterStepFails)
{
    struct Case {
        const char* name;
        int sessionStatus;
        int inputStatus;
        bool captureFails;
        int deleteStatus;
        qint64 failure;
        QStringList expectedPaths;
        int captureCalls;
    };
    const QString create = "POST /api/sessions";
    const QString input = "POST /api/notes/inputs";
    const QString apply = "POST /api/routines/r-7/apply";
    const QString remove = "DELETE /api/sessions/ses-1";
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
        probe.failure = c.captureFails ? std::make_exception_ptr(RecordingOperationBusy("stop")) : nullptr;
        script("POST", "/api/sessions", c.sessionStatus, QJsonObject{{"id", "ses-1"}});
        script("POST", "/api/notes/inputs", c.inputStatus, QJsonObject{{"id", "in-1"}});
        script("POST", "/api/routines/r-7/apply", 200, QJsonArray{applyResult("note")});
        script("DELETE", "/api/sessions/ses-1", c.deleteStatus);
        EXPECT_EQ(failureOf(routine().start("r-7")), c.failure);
        EXPECT_EQ(paths(), c.expectedPaths);
        EXPECT_EQ(probe.calls.size(), c.captureCalls);
        EXPECT_TRUE(logLines.isEmpty());
    }
}

} // namespace
