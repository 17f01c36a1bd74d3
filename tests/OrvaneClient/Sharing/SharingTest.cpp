/*
 * Checks the sharing types against the JSON they are read from and written to. The plain models
 * are driven by a fixture file, while the tests below cover what needs more than a round trip:
 * share target types that this code does not know, and request bodies in which a missing key and a
 * null mean different things. Encoded bodies are compared as exact bytes.
 */
#include "OrvaneClient/Sharing/CreateShareBody.h"
#include "OrvaneClient/Sharing/NoteShare.h"
#include "OrvaneClient/Sharing/ShareTarget.h"
#include "OrvaneClient/Sharing/ShareTargetsResponse.h"
#include "OrvaneClient/Sharing/SharedNoteDetail.h"
#include "OrvaneClient/Sharing/SharedWithMeResponse.h"
#include "OrvaneClient/Sharing/SharingPolicy.h"
#include "OrvaneClient/Sharing/UpdateShareBody.h"
#include "OrvaneClient/Wire/WireJson.h"

#include "../Wire/WireFixture.h"

#include <gtest/gtest.h>

#include <array>

using namespace orvane;

TEST(SharingWireModel, ReadsAndWritesAsTheFixturesSay)
{
    // The samples are kept in JSON; this table ties each type name to the round-trip function made
    // for that C++ type.
    test::runWireFixtures(QStringLiteral("tests/OrvaneClient/Sharing/fixtures/sharing_types.json"),
                          {{QStringLiteral("NoteShare"), &test::readWriteRoundTrip<NoteShare>},
                           {QStringLiteral("ShareTarget"), &test::readWriteRoundTrip<ShareTarget>},
                           {QStringLiteral("ShareTargetsResponse"), &test::readWriteRoundTrip<ShareTargetsResponse>},
                           {QStringLiteral("SharingPolicy"), &test::readWriteRoundTrip<SharingPolicy>},
                           {QStringLiteral("SharedNoteItem"), &test::readWriteRoundTrip<SharedNoteItem>},
                           {QStringLiteral("SharedWithMeResponse"), &test::readWriteRoundTrip<SharedWithMeResponse>},
                           {QStringLiteral("SharedNoteDetail"), &test::readWriteRoundTrip<SharedNoteDetail>}});
}

// Known types are recognised in any letter case. Another text is kept, lower-cased, under the kind
// unknown, so that it can be written back later instead of being lost.
TEST(ShareTargetType, ReadsAnyLetterCaseAndKeepsUnknownTextsLowerCased)
{
    struct Case {
        std::optional<QString> text;
        ShareTargetType::Case kind;
        QString rawValue;
    };
    // Only the exact words count: "Organization" with a z is unknown although "Organisation" is
    // known. An absent text is unknown with an empty raw value.
    const std::array cases{
        Case{QStringLiteral("PUBLIC"), ShareTargetType::publicLink, QStringLiteral("public")},
        Case{QStringLiteral("Organisation"), ShareTargetType::organisation, QStringLiteral("organisation")},
        Case{QStringLiteral("eMail"), ShareTargetType::email, QStringLiteral("email")},
        Case{QStringLiteral("Organization"), ShareTargetType::unknown, QStringLiteral("organization")},
        Case{QStringLiteral("GRUPPE"), ShareTargetType::unknown, QStringLiteral("gruppe")},
        Case{std::nullopt, ShareTargetType::unknown, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.value_or(QStringLiteral("<absent>")).toStdString());
        const auto type = ShareTargetType::fromRawValue(c.text);
        EXPECT_EQ(type.kind(), c.kind);
        EXPECT_EQ(type.rawValue(), c.rawValue);
    }
    // A JSON null reads the same as an absent text.
    EXPECT_EQ(ShareTargetType::fromJson(QJsonValue(QJsonValue::Null)), ShareTargetType::unknownWith(QString()));
    // Equality looks at the kind too. Both sides carry the text "public", but one of them stands
    // for a type that was not recognised.
    EXPECT_FALSE(ShareTargetType::unknownWith(QStringLiteral("public")) == ShareTargetType(ShareTargetType::publicLink));
}

// An update has to tell three wishes apart: keep the expiry (no key), remove it (null) and change
// it (a text). A plain optional holds only two of them, hence ExpiryIntent.
TEST(ShareBodies, ExpiryIsWrittenThreeWays)
{
    struct Case {
        const char* name;
        UpdateShareBody body;
        const char* json;
    };
    const std::array cases{
        Case{"leave unchanged, no permission", {UpdateShareBody::ExpiryIntent::leaveUnchanged(), std::nullopt}, "{}"},
        Case{"set to nothing", {UpdateShareBody::ExpiryIntent::set(std::nullopt), std::nullopt}, R"({"expires_at":null})"},
        Case{"set to a text",
             {UpdateShareBody::ExpiryIntent::set(QStringLiteral("2026-04-01T00:00:00Z")), std::nullopt},
             R"({"expires_at":"2026-04-01T00:00:00Z"})"},
        Case{"permission only",
             {UpdateShareBody::ExpiryIntent::leaveUnchanged(), QStringLiteral("full_access")},
             R"({"permission":"full_access"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The bytes are compared whole, so an extra key or a null written for an absent permission
        // fails here.
        EXPECT_EQ(WireJson::encode(c.body.toJson()), QByteArray(c.json));
    }
    EXPECT_EQ(UpdateShareBody::ExpiryIntent::set(std::nullopt), UpdateShareBody::ExpiryIntent::set(std::nullopt));
    // Were these two equal, removing an expiry could be taken for leaving it alone.
    EXPECT_NE(UpdateShareBody::ExpiryIntent::set(std::nullopt), UpdateShareBody::ExpiryIntent::leaveUnchanged());

    // Here, unlike in an update's expiry, an absent value leaves its key out altogether.
    EXPECT_EQ(WireJson::encode(CreateShareBody{ShareTargetType::publicLink, std::nullopt, std::nullopt}.toJson()),
              QByteArray(R"({"target_type":"public"})"));
    // The unknown type goes out as its lower-cased text "team". The keys stand in alphabetical
    // order, and the expected bytes depend on that.
    EXPECT_EQ(WireJson::encode(CreateShareBody{ShareTargetType::fromRawValue(QStringLiteral("Team")), QStringLiteral("t"),
                                               QStringLiteral("view_note")}
                                   .toJson()),
              QByteArray(R"({"permission":"view_note","target_id":"t","target_type":"team"})"));
}
