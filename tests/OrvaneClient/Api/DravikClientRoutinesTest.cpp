/*
 * Checks how DravikClient turns routines and their actions into JSON and back, using a scripted
 * peer that records what it receives. Each test queues answers, makes the calls and compares the
 * recorded requests in the order the calls were made. What a call returns is built from the peer's
 * answer and not from its arguments, so the scripted answers differ on purpose from what is sent.
 * The last test covers an answer that cannot be decoded.
 */
#include "OrvaneClient/Api/DravikClient.h"
#include "OrvaneClient/Api/ErrorPresentation.h"

#include "BackendFixture.h"

using namespace Qt::StringLiterals;

using namespace orvane;
using namespace orvane::test;
using Kind = DravikClient::APIError::Kind;

namespace {
class DravikClientRoutines : public BackendFixture {};
} // namespace

TEST_F(DravikClientRoutines, SendsTheWholeRoutineAndReturnsWhatTheBackEndHolds)
{
    // The same object answers the list, both creations and the update, so the values returned can
    // be told apart from the values sent.
    const QJsonObject stored{{u"id"_s, u"r1"_s},
                             {u"name"_s, u"Styremøte"_s},
                             {u"actions"_s, QJsonArray{QJsonObject{{u"type"_s, u"generate"_s},
                                                                   {u"config"_s, QJsonObject{{u"template_id"_s, u"t1"_s}}}}}}};
    script(QStringLiteral("GET"), QStringLiteral("/api/routines"), 200, QJsonArray{stored});
    script(QStringLiteral("POST"), QStringLiteral("/api/routines"), 201, stored);
    script(QStringLiteral("PATCH"), QStringLiteral("/api/routines/r1"), 200, stored);
    script(QStringLiteral("DELETE"), QStringLiteral("/api/routines/r1"), 200, QJsonObject{{u"deleted"_s, true}});

    const QList<Routine> routines = run(client->listRoutines());
    ASSERT_EQ(routines.size(), 1);
    EXPECT_EQ(routines[0].actions[0].config.templateID, QStringLiteral("t1"));
    // The three actions cover the forms of config: a template alone, a template with a folder, and
    // none at all.
    const QList<RoutineAction> actions{RoutineAction::generate(QStringLiteral("t1"), std::nullopt),
                                       RoutineAction::generate(QStringLiteral("t2"), QStringLiteral("f1")),
                                       RoutineAction::deliverLocal()};
    EXPECT_EQ(run(client->createRoutine(QStringLiteral("Styremøte"), actions)).id, QStringLiteral("r1"));
    // An empty list of actions is allowed and is sent as an empty array; the key is not left out.
    run(client->createRoutine(QStringLiteral("Tom"), {}));
    // "Nytt navn" is sent but "Styremøte" comes back, because the caller gets the routine the
    // back-end holds. Code that shows the name after a change should take it from the result.
    EXPECT_EQ(run(client->updateRoutine(QStringLiteral("r1"), QStringLiteral("Nytt navn"), actions)).name,
              QStringLiteral("Styremøte"));
    run(client->deleteRoutine(QStringLiteral("r1")));

    // A missing folder leaves "folder_id" out instead of sending null. The local delivery still
    // carries an empty "config" object; the last test shows that reading an action without that
    // key fails.
    const QJsonArray encodedActions{
        QJsonObject{{u"type"_s, u"generate"_s}, {u"config"_s, QJsonObject{{u"template_id"_s, u"t1"_s}}}},
        QJsonObject{{u"type"_s, u"generate"_s},
                    {u"config"_s, QJsonObject{{u"template_id"_s, u"t2"_s}, {u"folder_id"_s, u"f1"_s}}}},
        QJsonObject{{u"type"_s, u"deliver_local"_s}, {u"config"_s, QJsonObject{}}}};
    const QJsonArray all = requests();
    // The size is checked first because the indexes below rely on it: one GET, two POSTs, one
    // PATCH and one DELETE make five.
    ASSERT_EQ(all.size(), 5);
    expectRequest(all[0].toObject(), {QStringLiteral("GET"), QStringLiteral("/api/routines")});
    expectRequest(all[1].toObject(), {QStringLiteral("POST"),
                                      QStringLiteral("/api/routines"),
                                      {},
                                      QJsonObject{{u"name"_s, u"Styremøte"_s}, {u"actions"_s, encodedActions}}});
    expectRequest(all[2].toObject(), {QStringLiteral("POST"),
                                      QStringLiteral("/api/routines"),
                                      {},
                                      QJsonObject{{u"name"_s, u"Tom"_s}, {u"actions"_s, QJsonArray{}}}});
    expectRequest(all[3].toObject(), {QStringLiteral("PATCH"),
                                      QStringLiteral("/api/routines/r1"),
                                      {},
                                      QJsonObject{{u"name"_s, u"Nytt navn"_s}, {u"actions"_s, encodedActions}}});
    expectRequest(all[4].toObject(), {QStringLiteral("DELETE"), QStringLiteral("/api/routines/r1")});
}

TEST_F(DravikClientRoutines, AppliesARoutineToASession)
{
    // One result has a note and the other has none. The deferred action lacks "note_id"
    // altogether, which is read as no value and not as an error.
    script(
        QStringLiteral("POST"), QStringLiteral("/api/routines/r1/apply"), 200,
        QJsonArray{QJsonObject{{u"type"_s, u"generate"_s},
                               {u"execution"_s, u"immediate"_s},
                               {u"status"_s, u"queued"_s},
                               {u"note_id"_s, u"n1"_s}},
                   QJsonObject{{u"type"_s, u"deliver_local"_s}, {u"execution"_s, u"deferred"_s}, {u"status"_s, u"pending"_s}}});
    const QList<RoutineApplyResult> results = run(client->applyRoutine(QStringLiteral("r1"), QStringLiteral("s1")));
    ASSERT_EQ(results.size(), 2);
    EXPECT_EQ(results[0].noteID, QStringLiteral("n1"));
    EXPECT_EQ(results[1].noteID, std::nullopt);
    expectRequest(
        onlyRequest(),
        {QStringLiteral("POST"), QStringLiteral("/api/routines/r1/apply"), {}, QJsonObject{{u"session_id"_s, u"s1"_s}}});

    // Clears the first answer, which would otherwise be given again to the same path. An empty
    // array is a valid answer and gives an empty list.
    s_peer->controlPost(QStringLiteral("/__reset"), QJsonDocument(QJsonObject{}));
    script(QStringLiteral("POST"), QStringLiteral("/api/routines/r1/apply"), 200, QJsonArray{});
    EXPECT_TRUE(run(client->applyRoutine(QStringLiteral("r1"), QStringLiteral("s1"))).isEmpty());
}

TEST_F(DravikClientRoutines, AnActionWithoutConfigFailsTheWholeList)
{
    // The first routine is complete, with an empty list of actions, and only the second has an
    // action without "config". The first is not returned on its own: one unreadable action makes
    // the whole call fail.
    script(QStringLiteral("GET"), QStringLiteral("/api/routines"), 200,
           QJsonArray{QJsonObject{{u"id"_s, u"r1"_s}, {u"name"_s, u"OK"_s}, {u"actions"_s, QJsonArray{}}},
                      QJsonObject{{u"id"_s, u"r2"_s},
                                  {u"name"_s, u"Brutt"_s},
                                  {u"actions"_s, QJsonArray{QJsonObject{{u"type"_s, u"generate"_s}}}}}});
    const auto error = failure(client->listRoutines());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Kind::decoding);
    // A decoding error has no text meant for the user, so the generic message is shown.
    EXPECT_EQ(ErrorPresentation::message(*error), ErrorPresentation::genericMessage);
}
