#include "OrvaneClient/Api/DravikClient.h"

#include "BackendFixture.h"

using namespace orvane;
using namespace orvane::test;
using Kind = DravikClient::APIError::Kind;

namespace {
class DravikClientAccount : public BackendFixture {};
} // namespace

TEST_F(DravikClientAccount, FetchesTheProfileAndTheOrganisationsInTheirOrder)
{
    script(QStringLiteral("GET"), QStringLiteral("/api/users/me"), 200,
           QJsonObject{{"id", "u1"}, {"email", "kari@example.no"}, {"name", "Kari Nordmann"}});
    script(QStringLiteral("GET"), QStringLiteral("/api/organisations"), 200,
           QJsonArray{QJsonObject{{"id", "o2"}, {"name", "Beta"}, {"slug", "beta"}, {"role", "Owner"}},
                      QJsonObject{{"id", "o1"}, {"name", "Alfa"}}});

    const UserProfile me = run(client->fetchCurrentUser());
    EXPECT_EQ(me.id, QStringLiteral("u1"));
    EXPECT_EQ(me.email, QStringLiteral("kari@example.no"));
    EXPECT_EQ(me.name, QStringLiteral("Kari Nordmann"));
    const QList<Organisation> organisations = run(client->listOrganisations());
    ASSERT_EQ(organisations.size(), 2);
    EXPECT_EQ(organisations[0].id, QStringLiteral("o2"));
    EXPECT_EQ(organisations[0].role, QStringLiteral("Owner"));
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
    script(QStringLiteral("GET"), QStringLiteral("/api/users/me"), 200, QJsonArray{QJsonObject{{"id", "u1"}}});
    script(QStringLiteral("GET"), QStringLiteral("/api/organisations"), 200, QJsonObject{{"id", "o1"}});
    const auto profileError = failure(client->fetchCurrentUser());
    ASSERT_TRUE(profileError);
    EXPECT_EQ(profileError->kind(), Kind::decoding);
    const auto listError = failure(client->listOrganisations());
    ASSERT_TRUE(listError);
    EXPECT_EQ(listError->kind(), Kind::decoding);

    s_peer->controlPost(QStringLiteral("/__reset"), QJsonDocument(QJsonObject{}));
    script(QStringLiteral("GET"), QStringLiteral("/api/organisations"), 200, QJsonArray{});
    EXPECT_TRUE(run(client->listOrganisations()).isEmpty());
}
