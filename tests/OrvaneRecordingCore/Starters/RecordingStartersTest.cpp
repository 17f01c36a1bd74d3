/*
 * Runs the quick and composed starters against a scripted HTTP peer and a capture probe, and
 * checks what they leave behind. A test first scripts the peer's answers, then runs a start to its
 * end, then compares the recorded requests, the probe's calls and, for the composed starter, the
 * callback events. The failure tests check that a session already created is deleted again and
 * that the caller sees the error of the step that failed.
 */
#include "OrvaneRecordingCore/Capture/RecordingCaptureStarting.h"
#include "OrvaneRecordingCore/Coordinator/RecordingOperationBusy.h"
#include "OrvaneRecordingCore/Starters/ComposedRecordingStarter.h"
#include "OrvaneRecordingCore/Starters/QuickRecordingStarter.h"

#include "OrvaneClient/Api/BackendFixture.h"
#include "OrvaneRecordingCore/Starters/CaptureStarterProbe.h"

#include <array>

using namespace Qt::StringLiterals;

using namespace orvane;
using namespace orvane::test;

namespace {

UserTemplate templateWithID(const QString& id)
{
    UserTemplate t;
    t.id = id;
    t.name = id;
    return t;
}

struct RecordingStartersTest : BackendFixture {
    CaptureStarterProbe probe;
    // The four callbacks passed in composed() share this list, so one comparison also checks their
    // order relative to each other.
    QStringList events;

    // Builds a new starter whose callbacks are flattened to text. A missing session ID becomes
    // "none" and a template list only its size, so attaching two templates to ses-1 is recorded as
    // "attached ses-1 2".
    ComposedRecordingStarter composed()
    {
        return ComposedRecordingStarter(
            *client, probe, InputOrigin::macApp,
            [this](const std::optional<QString>& id) { events << u"composer "_s + id.value_or(u"none"_s); },
            [this](const QString& id, const QList<UserTemplate>& list) {
                events << QStringLiteral("attached %1 %2").arg(id).arg(list.size());
            },
            [this](const QString& id) { events << u"orphan "_s + id; }, [this](const QString& line) { events << line; });
    }

    // Reduces the peer's recorded requests to "METHOD path" strings in their recorded order.
    // Comparing the whole list therefore catches missing, extra and reordered requests, while
    // bodies have to be checked separately.
    static QStringList paths()
    {
        QStringList out;
        for (const auto& r : requests())
            out << r.toObject().value(u"method"_s).toString() + u" "_s + r.toObject().value(u"path"_s).toString();
        return out;
    }
};

TEST_F(RecordingStartersTest, QuickStartDeletesTheSessionWhenALaterStepFails)
{
    struct Case {
        const char* name;
        int inputStatus;
        bool captureFails;
        int deleteStatus;
        QStringList expectedPaths;
        int captureCalls;
    };
    // All the cases expect the same requests, because starting capture goes to the probe and not
    // to the peer. What tells them apart is captureCalls: 0 when input creation stops the start, 1
    // when capture itself refuses.
    const QStringList full{u"POST /api/sessions"_s, u"POST /api/notes/inputs"_s, u"DELETE /api/sessions/ses-1"_s};
    const std::array cases{
        Case{"input creation fails", 500, false, 204, full, 0},
        Case{"capture is busy", 201, true, 204, full, 1},
        Case{"deletion fails too", 500, false, 500, full, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one peer and one probe. Each expects exactly three requests, so those of
        // the case before must be gone first.
        s_peer->controlPost(u"/__reset"_s, QJsonDocument(QJsonObject{}));
        probe.calls.clear();
        // Assigned in every case, since a failure left over from the busy case would also make the
        // next one throw.
        probe.failure = c.captureFails ? std::make_exception_ptr(RecordingOperationBusy(u"stop"_s)) : nullptr;
        script(u"POST"_s, u"/api/sessions"_s, 201, QJsonObject{{u"id"_s, u"ses-1"_s}});
        script(u"POST"_s, u"/api/notes/inputs"_s, c.inputStatus, QJsonObject{{u"id"_s, u"in-1"_s}});
        script(u"DELETE"_s, u"/api/sessions/ses-1"_s, c.deleteStatus);
        QuickRecordingStarter starter(*client, probe, InputOrigin::macApp);
        try {
            run(starter.start());
            // This does not end the test, so the request and call counts below are still checked
            // for this case.
            ADD_FAILURE() << "the start succeeded";
        } catch (const DravikClient::APIError& error) {
            EXPECT_FALSE(c.captureFails);
            EXPECT_EQ(error.status(), c.inputStatus) << "the failed step's error, not the deletion's";
        } catch (const RecordingOperationBusy& busy) {
            EXPECT_TRUE(c.captureFails);
            EXPECT_EQ(busy.inFlight(), u"stop"_s);
        }
        EXPECT_EQ(paths(), c.expectedPaths);
        // The probe records a call before it throws, so the refused capture counts as 1.
        EXPECT_EQ(probe.calls.size(), c.captureCalls);
    }
}

TEST_F(RecordingStartersTest, QuickStartStartsCaptureWithNoElapsedTime)
{
    script(u"POST"_s, u"/api/sessions"_s, 201, QJsonObject{{u"id"_s, u"ses-1"_s}});
    script(u"POST"_s, u"/api/notes/inputs"_s, 201, QJsonObject{{u"id"_s, u"in-1"_s}});
    QuickRecordingStarter starter(*client, probe, InputOrigin::macApp);
    // The extra parentheses keep the commas inside the braces from being read as further macro
    // arguments.
    EXPECT_EQ(run(starter.start()), (StartedQuickRecording{u"ses-1"_s, u"in-1"_s}));
    // An ASSERT, because the next line indexes the list and must not run when it is empty.
    ASSERT_EQ(probe.calls.size(), 1);
    EXPECT_EQ(probe.calls[0], std::make_tuple(u"ses-1"_s, u"in-1"_s, 0.0));
}

TEST_F(RecordingStartersTest, ComposedStartAttachesEveryTemplateInOrderBeforeTheInput)
{
    script(u"POST"_s, u"/api/sessions"_s, 201, QJsonObject{{u"id"_s, u"ses-1"_s}});
    // This answer has no limit on its use, so it serves the requests for both templates.
    script(u"POST"_s, u"/api/sessions/ses-1/notes"_s, 201, QJsonObject{{u"id"_s, u"n"_s}, {u"status"_s, u"pending"_s}});
    script(u"POST"_s, u"/api/notes/inputs"_s, 201, QJsonObject{{u"id"_s, u"in-1"_s}});
    const StartedComposedRecording result =
        run(composed().start(QStringLiteral("Møte"), {templateWithID(u"t1"_s), templateWithID(u"t2"_s)}, {}));
    EXPECT_EQ(result, (StartedComposedRecording{u"ses-1"_s, u"in-1"_s}));
    EXPECT_EQ(paths(), (QStringList{u"POST /api/sessions"_s, u"POST /api/sessions/ses-1/notes"_s,
                                    u"POST /api/sessions/ses-1/notes"_s, u"POST /api/notes/inputs"_s}));
    const QJsonArray all = requests();
    EXPECT_EQ(bodyJson(all[0].toObject()).toObject().value(u"title"_s).toString(), u"Møte"_s);
    EXPECT_EQ(bodyJson(all[0].toObject()).toObject().value(u"language"_s).toString(), u"no"_s);
    // The whole body is compared here, so an added field would fail the test. For the second
    // template the ID is enough to prove the order.
    EXPECT_EQ(bodyJson(all[1].toObject()),
              (QJsonObject{{u"user_template_id"_s, u"t1"_s}, {u"generation_mode"_s, u"auto_if_ready"_s}}));
    EXPECT_EQ(bodyJson(all[2].toObject()).toObject().value(u"user_template_id"_s).toString(), u"t2"_s);
    // The composer callback runs first without a session and again once ses-1 exists. The attached
    // callback then comes once for the whole list, not once per template.
    EXPECT_EQ(events, (QStringList{u"composer none"_s, u"composer ses-1"_s, u"attached ses-1 2"_s,
                                   u"created composed session=ses-1 input=in-1"_s}));
    EXPECT_EQ(std::get<2>(probe.calls.value(0)), 0.0);
}

TEST_F(RecordingStartersTest, ComposedStartWithoutTemplatesReportsAnEmptyListAndAttachesNothing)
{
    script(u"POST"_s, u"/api/sessions"_s, 201, QJsonObject{{u"id"_s, u"ses-1"_s}});
    script(u"POST"_s, u"/api/notes/inputs"_s, 201, QJsonObject{{u"id"_s, u"in-1"_s}});
    run(composed().start(std::nullopt, {}, {}));
    EXPECT_EQ(paths(), (QStringList{u"POST /api/sessions"_s, u"POST /api/notes/inputs"_s}));
    // Only the first three events are compared, which leaves the log line out. The attached
    // callback is still expected, with a count of 0.
    EXPECT_EQ(events.mid(0, 3), (QStringList{u"composer none"_s, u"composer ses-1"_s, u"attached ses-1 0"_s}));
}

TEST_F(RecordingStartersTest, ComposedStartRemovesTheOrphanWhenAnAttachmentFails)
{
    script(u"POST"_s, u"/api/sessions"_s, 201, QJsonObject{{u"id"_s, u"ses-1"_s}});
    // Limited to one use, so the first template is attached with 201 and the second gets the 422
    // scripted below.
    QJsonObject once{{u"method"_s, u"POST"_s},
                     {u"path"_s, u"/api/sessions/ses-1/notes"_s},
                     {u"status"_s, 201},
                     {u"body"_s, QJsonObject{{u"id"_s, u"n"_s}, {u"status"_s, u"pending"_s}}},
                     {u"times"_s, 1}};
    s_peer->controlPost(u"/__script"_s, QJsonDocument(once));
    script(u"POST"_s, u"/api/sessions/ses-1/notes"_s, 422, QJsonObject{{u"detail"_s, u"nope"_s}});
    script(u"DELETE"_s, u"/api/sessions/ses-1"_s, 500);
    const auto error =
        failure(composed().start(std::nullopt, {templateWithID(u"t1"_s), templateWithID(u"t2"_s), templateWithID(u"t3"_s)}, {}));
    ASSERT_TRUE(error);
    // The deletion is scripted to answer 500, so 422 shows that the attachment's error is the one
    // that reaches the caller.
    EXPECT_EQ(error->status(), 422);
    // Two attachment requests for three templates: the start stops at the first failure, and t3 is
    // not sent.
    EXPECT_EQ(paths(), (QStringList{u"POST /api/sessions"_s, u"POST /api/sessions/ses-1/notes"_s,
                                    u"POST /api/sessions/ses-1/notes"_s, u"DELETE /api/sessions/ses-1"_s}));
    // The orphan is reported before the composer callback runs again without a session, and there
    // is no attached event because the list was not completed.
    EXPECT_EQ(events, (QStringList{u"composer none"_s, u"composer ses-1"_s, u"orphan ses-1"_s, u"composer none"_s,
                                   u"deleted orphaned session=ses-1 after start failure"_s}));
    EXPECT_TRUE(probe.calls.isEmpty());
}

} // namespace
