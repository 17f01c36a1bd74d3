/*
 * Checks how DravikClient decodes the user profile and the organisation list, and what it sends to
 * fetch them. Each test scripts answers on the back-end first, then runs client calls through run
 * or failure; the first test ends by comparing the recorded requests. Exact request counts rely on
 * the reset that SetUp performs before each test.
 */
#include "OrvaneClient/Api/DravikClient.h"

#include "BackendFixture.h"

using namespace Qt::StringLiterals;

using namespace orvane;
using namespace orvane::test;
using Kind = DravikClient::APIError::Kind;

namespace {
class DravikClientAccount : public BackendFixture {};
} // namespace

TEST_F(DravikClientAccount, FetchesTheProfileAndTheOrganisationsInTheirOrder)
{
    script(QStringLiteral("GET"), QStringLiteral("/api/users/me"), 200,
           QJsonObject{{u"id"_s, u"u1"_s}, {u"email"_s, u"kari@example.no"_s}, {u"name"_s, u"Kari Nordmann"_s}});
    // Neither ids (o2, o1) nor names (Beta, Alfa) are in ascending order, so a client that sorted
    // the list would fail. The second organisation leaves out slug and role to cover absent keys.
    script(QStringLiteral("GET"), QStringLiteral("/api/organisations"), 200,
           QJsonArray{QJsonObject{{u"id"_s, u"o2"_s}, {u"name"_s, u"Beta"_s}, {u"slug"_s, u"beta"_s}, {u"role"_s, u"Owner"_s}},
                      QJsonObject{{u"id"_s, u"o1"_s}, {u"name"_s, u"Alfa"_s}}});

    const UserProfile me = run(client->fetchCurrentUser());
    EXPECT_EQ(me.id, QStringLiteral("u1"));
    EXPECT_EQ(me.email, QStringLiteral("kari@example.no"));
    EXPECT_EQ(me.name, QStringLiteral("Kari Nordmann"));
    const QList<Organisation> organisations = run(client->listOrganisations());
    ASSERT_EQ(organisations.size(), 2);
    EXPECT_EQ(organisations[0].id, QStringLiteral("o2"));
    EXPECT_EQ(organisations[0].role, QStringLiteral("Owner"));
    // An absent key must become an empty optional, not an empty string or a decoding failure.
    EXPECT_EQ(organisations[1].slug, std::nullopt);

    const QJsonArray all = requests();
    ASSERT_EQ(all.size(), 2);
    expectRequest(all[0].toObject(), {QStringLiteral("GET"), QStringLiteral("/api/users/me")});
    expectRequest(all[1].toObject(), {QStringLiteral("GET"), QStringLiteral("/api/organisations")});
    for (const QJsonValue& request : all)
        EXPECT_EQ(header(request.toObject(), "x-organisation-id"), std::nullopt);
}

TEST_F(DravikClientAccount, AnswersOfTheWrongShapeAreDecodingFailures)
{
    // The shapes are swapped: an array where one profile is expected, and an object where a list
    // is expected. Both answers have status 200, so the error must come from the body.
    script(QStringLiteral("GET"), QStringLiteral("/api/users/me"), 200, QJsonArray{QJsonObject{{u"id"_s, u"u1"_s}}});
    script(QStringLiteral("GET"), QStringLiteral("/api/organisations"), 200, QJsonObject{{u"id"_s, u"o1"_s}});
    const auto profileError = failure(client->fetchCurrentUser());
    ASSERT_TRUE(profileError);
    EXPECT_EQ(profileError->kind(), Kind::decoding);
    const auto listError = failure(client->listOrganisations());
    ASSERT_TRUE(listError);
    EXPECT_EQ(listError->kind(), Kind::decoding);

    // After the reset the same path answers with an empty array, which counts as a valid empty
    // list.
    s_peer->controlPost(QStringLiteral("/__reset"), QJsonDocument(QJsonObject{}));
    script(QStringLiteral("GET"), QStringLiteral("/api/organisations"), 200, QJsonArray{});
    EXPECT_TRUE(run(client->listOrganisations()).isEmpty());
}
