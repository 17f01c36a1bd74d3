#include "OrvaneClient/Api/DravikClient.h"
#include "OrvaneClient/Api/ErrorPresentation.h"

#include "BackendFixture.h"

using namespace orvane;
using namespace orvane::test;
using Kind = DravikClient::APIError::Kind;

namespace {
class DravikClientRoutines : public BackendFixture {};
} // namespace

TEST_F(DravikClientRoutines, SendsTheWholeRoutineAndReturnsWhatTheBackEndHolds)
{
    const QJsonObject stored{
        {"id", "r1"},
        {"name", "Styremøte"},
        {"actions", QJsonArray{QJsonObject{{"type", "generate"}, {"config", QJsonObject{{"template_id", "t1"}}}}}}};
    script(QStringLiteral("GET"), QStringLiteral("/api/routines"), 200, QJsonArray{stored});
    script(QStringLiteral("POST"), QStringLiteral("/api/routines"), 201, stored);
    script(QStringLiteral("PATCH"), QStringLiteral("/api/routines/r1"), 200, stored);
    script(QStringLiteral("DELETE"), QStringLiteral("/api/routines/r1"), 200, QJsonObject{{"deleted", true}});

    const QList<Routine> routines = run(client->listRoutines());
    ASSERT_EQ(routines.size(), 1);
    EXPECT_EQ(routines[0].actions[0].config.templateID, QStringLiteral("t1"));
    const QList<RoutineAction> actions{RoutineAction::generate(QStringLiteral("t1"), std::nullopt),
                                       RoutineAction::generate(QStringLiteral("t2"), QStringLiteral("f1")),
                                       RoutineAction::deliverLocal()};
    EXPECT_EQ(run(client->createRoutine(QStringLiteral("Styremøte"), actions)).id, QStringLiteral("r1"));
    run(client->createRoutine(QStringLiteral("Tom"), {}));
    EXPECT_EQ(run(client->updateRoutine(QStringLiteral("r1"), QStringLiteral("Nytt navn"), actions)).name,
              QStringLiteral("Styremøte"));
    run(client->deleteRoutine(QStringLiteral("r1")));

    const QJsonArray encodedActions{
        QJsonObject{{"type", "generate"}, {"config", QJsonObject{{"template_id", "t1"}}}},
        QJsonObject{{"type", "generate"}, {"config", QJsonObject{{"template_id", "t2"}, {"folder_id", "f1"}}}},
        QJsonObject{{"type", "deliver_local"}, {"config", QJsonObject{}}}};
    const QJsonArray all = requests();
    ASSERT_EQ(all.size(), 5);
    expectRequest(all[0].toObject(), {QStringLiteral("GET"), QStringLiteral("/api/routines")});
    expectRequest(all[1].toObject(), {QStringLiteral("POST"), QStringLiteral("/api/routines"), {},
                                      QJsonObject{{"name", "Styremøte"}, {"actions", encodedActions}}});
    expectRequest(all[2].toObject(), {QStringLiteral("POST"), QStringLiteral("/api/routines"), {},
                                      QJsonObject{{"name", "Tom"}, {"actions", QJsonArray{}}}});
    expectRequest(all[3].toObject(), {QStringLiteral("PATCH"), QStringLiteral("/api/routines/r1"), {},
                                      QJsonObject{{"name", "Nytt navn"}, {"actions", encodedActions}}});
    expectRequest(all[4].toObject(), {QStringLiteral("DELETE"), QStringLiteral("/api/routines/r1")});
}

TEST_F(DravikClientRoutines, AppliesARoutineToASession)
{
    script(QStringLiteral("POST"), QStringLiteral("/api/routines/r1/apply"), 200,
           QJsonArray{QJsonObject{{"type", "generate"}, {"execution", "immediate"}, {"status", "queued"}, {"note_id", "n1"}},
                      QJsonObject{{"type", "deliver_local"}, {"execution", "deferred"}, {"status", "pending"}}});
    const QList<RoutineApplyResult> results = run(client->applyRoutine(QStringLiteral("r1"), QStringLiteral("s1")));
    ASSERT_EQ(results.size(), 2);
    EXPECT_EQ(results[0].noteID, QStringLiteral("n1"));
    EXPECT_EQ(results[1].noteID, std::nullopt);
    expectRequest(onlyRequest(), {QStringLiteral("POST"), QStringLiteral("/api/routines/r1/apply"), {},
                                  QJsonObject{{"session_id", "s1"}}});

    s_peer->controlPost(QStringLiteral("/__reset"), QJsonDocument(QJsonObject{}));
    script(QStringLiteral("POST"), QStringLiteral("/api/routines/r1/apply"), 200, QJsonArray{});
    EXPECT_TRUE(run(client->applyRoutine(QStringLiteral("r1"), QStringLiteral("s1"))).isEmpty());
}

TEST_F(DravikClientRoutines, AnActionWithoutConfigFailsTheWholeList)
{
    script(QStringLiteral("GET"), QStringLiteral("/api/routines"), 200,
           QJsonArray{QJsonObject{{"id", "r1"}, {"name", "OK"}, {"actions", QJsonArray{}}},
                      QJsonObject{{"id", "r2"}, {"name", "Brutt"}, {"actions", QJsonArray{QJsonObject{{"type", "generate"}}}}}});
    const auto error = failure(client->listRoutines());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Kind::decoding);
    EXPECT_EQ(ErrorPresentation::message(*error), ErrorPresentation::genericMessage);
}
