#include "OrvaneRecordingCore/Starters/ComposedRecordingStarter.h"
#include "OrvaneRecordingCore/Starters/QuickRecordingStarter.h"
#include "OrvaneRecordingCore/Capture/RecordingCaptureStarting.h"
#include "OrvaneRecordingCore/Coordinator/RecordingOperationBusy.h"

#include "OrvaneClient/Api/BackendFixture.h"
#include "OrvaneRecordingCore/Starters/CaptureStarterProbe.h"

#include <array>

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
    QStringList events;

    ComposedRecordingStarter composed()
    {
        return ComposedRecordingStarter(
            *client, probe, InputOrigin::macApp,
            [this](const std::optional<QString>& id) { events << "composer " + id.value_or("none"); },
            [this](const QString& id, const QList<UserTemplate>& list) {
                events << QStringLiteral("attached %1 %2").arg(id).arg(list.size());
            },
            [this](const QString& id) { events << "orphan " + id; }, [this](const QString& line) { events << line; });
    }

    static QStringList paths()
    {
        QStringList out;
        for (const auto& r : requests())
            out << r.toObject().value("method").toString() + " " + r.toObject().value("path").toString();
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
    const QStringList full{"POST /api/sessions", "POST /api/notes/inputs", "DELETE /api/sessions/ses-1"};
    const std::array cases{
        Case{"input creation fails", 500, false, 204, full, 0},
        Case{"capture is busy", 201, true, 204, full, 1},
        Case{"deletion fails too", 500, false, 500, full, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_peer->controlPost("/__reset", QJsonDocument(QJsonObject{}));
        probe.calls.clear();
        probe.failure = c.captureFails ? std::make_exception_ptr(RecordingOperationBusy("stop")) : nullptr;
        script("POST", "/api/sessions", 201, QJsonObject{{"id", "ses-1"}});
        script("POST", "/api/notes/inputs", c.inputStatus, QJsonObject{{"id", "in-1"}});
        script("DELETE", "/api/sessions/ses-1", c.deleteStatus);
        QuickRecordingStarter starter(*client, probe, InputOrigin::macApp);
        try {
            run(starter.start());
            ADD_FAILURE() << "the start succeeded";
        } catch (const DravikClient::APIError& error) {
            EXPECT_FALSE(c.captureFails);
            EXPECT_EQ(error.status(), c.inputStatus) << "the failed step's error, not the deletion's";
        } catch (const RecordingOperationBusy& busy) {
            EXPECT_TRUE(c.captureFails);
            EXPECT_EQ(busy.inFlight(), "stop");
        }
        EXPECT_EQ(paths(), c.expectedPaths);
        EXPECT_EQ(probe.calls.size(), c.captureCalls);
    }
}

TEST_F(RecordingStartersTest, QuickStartStartsCaptureWithNoElapsedTime)
{
    script("POST", "/api/sessions", 201, QJsonObject{{"id", "ses-1"}});
    script("POST", "/api/notes/inputs", 201, QJsonObject{{"id", "in-1"}});
    QuickRecordingStarter starter(*client, probe, InputOrigin::macApp);
    EXPECT_EQ(run(starter.start()), (StartedQuickRecording{"ses-1", "in-1"}));
    ASSERT_EQ(probe.calls.size(), 1);
    EXPECT_EQ(probe.calls[0], std::make_tuple(QString("ses-1"), QString("in-1"), 0.0));
}

TEST_F(RecordingStartersTest, ComposedStartAttachesEveryTemplateInOrderBeforeTheInput)
{
    script("POST", "/api/sessions", 201, QJsonObject{{"id", "ses-1"}});
    script("POST", "/api/sessions/ses-1/notes", 201, QJsonObject{{"id", "n"}, {"status", "pending"}});
    script("POST", "/api/notes/inputs", 201, QJsonObject{{"id", "in-1"}});
    const StartedComposedRecording result =
        run(composed().start(QStringLiteral("Møte"), {templateWithID("t1"), templateWithID("t2")}, {}));
    EXPECT_EQ(result, (StartedComposedRecording{"ses-1", "in-1"}));
    EXPECT_EQ(paths(), (QStringList{"POST /api/sessions", "POST /api/sessions/ses-1/notes",
                                    "POST /api/sessions/ses-1/notes", "POST /api/notes/inputs"}));
    const QJsonArray all = requests();
    EXPECT_EQ(bodyJson(all[0].toObject()).toObject().value("title").toString(), "Møte");
    EXPECT_EQ(bodyJson(all[0].toObject()).toObject().value("language").toString(), "no");
    EXPECT_EQ(bodyJson(all[1].toObject()), (QJsonObject{{"user_template_id", "t1"}, {"generation_mode", "auto_if_ready"}}));
    EXPECT_EQ(bodyJson(all[2].toObject()).toObject().value("user_template_id").toString(), "t2");
    EXPECT_EQ(events, (QStringList{"composer none", "composer ses-1", "attached ses-1 2",
                                   "created composed session=ses-1 input=in-1"}));
    EXPECT_EQ(std::get<2>(probe.calls.value(0)), 0.0);
}

TEST_F(RecordingStartersTest, ComposedStartWithoutTemplatesReportsAnEmptyListAndAttachesNothing)
{
    script("POST", "/api/sessions", 201, QJsonObject{{"id", "ses-1"}});
    script("POST", "/api/notes/inputs", 201, QJsonObject{{"id", "in-1"}});
    run(composed().start(std::nullopt, {}, {}));
    EXPECT_EQ(paths(), (QStringList{"POST /api/sessions", "POST /api/notes/inputs"}));
    EXPECT_EQ(events.mid(0, 3), (QStringList{"composer none", "composer ses-1", "attached ses-1 0"}));
}

TEST_F(RecordingStartersTest, ComposedStartRemovesTheOrphanWhenAnAttachmentFails)
{
    script("POST", "/api/sessions", 201, QJsonObject{{"id", "ses-1"}});
    QJsonObject once{{"method", "POST"}, {"path", "/api/sessions/ses-1/notes"}, {"status", 201},
                     {"body", QJsonObject{{"id", "n"}, {"status", "pending"}}}, {"times", 1}};
    s_peer->controlPost("/__script", QJsonDocument(once));
    script("POST", "/api/sessions/ses-1/notes", 422, QJsonObject{{"detail", "nope"}});
    script("DELETE", "/api/sessions/ses-1", 500);
    const auto error = failure(composed().start(std::nullopt, {templateWithID("t1"), templateWithID("t2"), templateWithID("t3")}, {}));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->status(), 422);
    EXPECT_EQ(paths(), (QStringList{"POST /api/sessions", "POST /api/sessions/ses-1/notes",
                                    "POST /api/sessions/ses-1/notes", "DELETE /api/sessions/ses-1"}));
    EXPECT_EQ(events, (QStringList{"composer none", "composer ses-1", "orphan ses-1", "composer none",
                                   "deleted orphaned session=ses-1 after start failure"}));
    EXPECT_TRUE(probe.calls.isEmpty());
}

} // namespace
