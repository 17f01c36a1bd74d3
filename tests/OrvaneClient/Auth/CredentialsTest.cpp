/*
 * Checks, with no network or keyring, how a provider's answer becomes credentials, how those
 * survive being stored, and what form PKCE values take. The snake_case JSON is decoded into a
 * TokenResponse, which becomes OAuthCredentials through fromTokenResponse() or refreshed(), and
 * these go to camelCase JSON and back. The time of arrival is passed in, so the expected expiry is
 * exact and does not depend on when the tests run.
 */
#include "OrvaneClient/Auth/OAuthCredentials.h"
#include "OrvaneClient/Auth/PKCE.h"
#include "OrvaneClient/Auth/TokenResponse.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <array>

using namespace Qt::StringLiterals;

using namespace orvane;

namespace {
const QDateTime arrival = QDateTime(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);

// Throwing turns an unreadable fixture into a test failure that quotes the JSON, where
// dereferencing the empty optional would be undefined behaviour.
TokenResponse answer(const char* json)
{
    const auto decoded = TokenResponse::fromJson(QByteArray(json));
    if (!decoded)
        throw std::runtime_error(std::string("does not decode: ") + json);
    return *decoded;
}
} // namespace

TEST(TokenResponse, ReadsTheSnakeCaseAnswerAndRequiresAnAccessToken)
{
    struct Case {
        const char* json;
        bool reads;
    };
    // An answer reads if access_token is a string, even an empty one next to an error. Null counts
    // as absent for the optional fields and unknown keys are skipped, but a known field of the
    // wrong type rejects the whole answer: for expires_in both the string "3600" and 1.5 fail.
    const std::array cases{
        Case{R"({"access_token":"a"})", true},
        Case{R"({"access_token":"","error":"invalid_grant"})", true},
        Case{R"({"access_token":"a","refresh_token":null,"expires_in":null,"other":[1]})", true},
        Case{R"({"error":"invalid_grant","error_description":"expired"})", false},
        Case{R"({"access_token":7})", false},
        Case{R"({"access_token":"a","expires_in":"3600"})", false},
        Case{R"({"access_token":"a","expires_in":1.5})", false},
        Case{R"({"access_token":"a","scope":["openid"]})", false},
        Case{R"(["access_token"])", false},
        Case{"<html>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(TokenResponse::fromJson(QByteArray(c.json)).has_value(), c.reads);
    }
    // 9007199254740993 is 2^53 + 1, which a double cannot hold: read through one, expires_in would
    // come out as 9007199254740992 and the comparison would fail.
    const TokenResponse full = answer(R"({"access_token":"at","refresh_token":"rt","id_token":"it","token_type":"bearer",)"
                                      R"("expires_in":9007199254740993,"scope":"openid","error":"e","error_description":"d"})");
    EXPECT_EQ(full, (TokenResponse{u"at"_s, u"rt"_s, u"it"_s, u"bearer"_s, 9007199254740993LL, u"openid"_s, u"e"_s, u"d"_s}));
}

TEST(TokenResponse, ShapeNamesKeysAndTypesButNeverValues)
{
    const QString shape = TokenResponse::shapeOf(R"({"access_token":12345,"refresh_token":"SECRET-RT"})");
    EXPECT_TRUE(shape.contains(QStringLiteral("access_token: number")));
    EXPECT_TRUE(shape.contains(QStringLiteral("refresh_token: string")));
    EXPECT_FALSE(shape.contains(QStringLiteral("SECRET")));
    EXPECT_FALSE(shape.contains(QStringLiteral("12345")));
    // Input that is not JSON is described by its length alone, 12 bytes for SECRET-TOKEN, and an
    // array by its kind, so none of the content shows.
    EXPECT_EQ(TokenResponse::shapeOf("SECRET-TOKEN"), QStringLiteral("not JSON (12 bytes)"));
    EXPECT_EQ(TokenResponse::shapeOf("[\"SECRET\"]"), QStringLiteral("a JSON array"));
}

TEST(OAuthCredentials, FirstSignInAndRefreshFillTheFieldsByTheirRules)
{
    struct Case {
        const char* name;
        const char* json;
        std::optional<OAuthCredentials> stored;
        OAuthCredentials expected;
    };
    // The stored expiry equals arrival, so a refresh that kept it would miss the expected arrival
    // + 600 s or + 3600 s.
    const OAuthCredentials stored{u"old-at"_s, u"old-rt"_s, u"old-it"_s, u"Bearer"_s, arrival, u"user-1"_s};
    // A missing expires_in counts as 3600 s from arrival, while 0 is taken literally and gives
    // arrival itself. A missing token_type becomes Bearer on a first sign-in. On a refresh the
    // stored refresh and ID tokens fill the gaps, and the subject is carried over from the stored
    // record.
    const std::array cases{
        Case{"no expiry, no type",
             R"({"access_token":"at"})",
             std::nullopt,
             {u"at"_s, std::nullopt, std::nullopt, u"Bearer"_s, arrival.addSecs(3600), std::nullopt}},
        Case{"expires at once, lower-case type kept",
             R"({"access_token":"at","expires_in":0,"token_type":"bearer","refresh_token":"rt","id_token":"it"})",
             std::nullopt,
             {u"at"_s, u"rt"_s, u"it"_s, u"bearer"_s, arrival, std::nullopt}},
        Case{"refresh keeps what the answer leaves out",
             R"({"access_token":"at2","expires_in":600})",
             stored,
             {u"at2"_s, u"old-rt"_s, u"old-it"_s, u"Bearer"_s, arrival.addSecs(600), u"user-1"_s}},
        Case{"refresh takes what the answer brings",
             R"({"access_token":"at2","refresh_token":"rt2","id_token":"it2","token_type":"DPoP"})",
             stored,
             {u"at2"_s, u"rt2"_s, u"it2"_s, u"DPoP"_s, arrival.addSecs(3600), u"user-1"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TokenResponse response = answer(c.json);
        const OAuthCredentials made = c.stored ? OAuthCredentials::refreshed(*c.stored, response, arrival)
                                               : OAuthCredentials::fromTokenResponse(response, arrival);
        EXPECT_EQ(made, c.expected);
    }
}

TEST(OAuthCredentials, StoredJsonUsesCamelCaseAndSecondsSince2001)
{
    // One minute, 40 s and 500 ms into 2001 must be written as 100.5, so fractions of a second
    // survive.
    const OAuthCredentials minimal{
        u"at"_s,     std::nullopt, std::nullopt, u"Bearer"_s, QDateTime(QDate(2001, 1, 1), QTime(0, 1, 40, 500), Qt::UTC),
        std::nullopt};
    const QJsonObject written = QJsonDocument::fromJson(minimal.toJson()).object();
    // QJsonObject returns its keys sorted, hence this order. Empty optionals are left out of the
    // record, not written as null.
    EXPECT_EQ(written.keys(), (QStringList{u"accessToken"_s, u"expiresAt"_s, u"tokenType"_s}));
    EXPECT_DOUBLE_EQ(written[u"expiresAt"_s].toDouble(), 100.5);
    EXPECT_EQ(OAuthCredentials::fromJson(minimal.toJson()), minimal);

    const OAuthCredentials full{u"at"_s, u"rt"_s, u"it"_s, u"Bearer"_s, QDateTime(QDate(2026, 3, 10), QTime(8, 0), Qt::UTC),
                                u"sub"_s};
    EXPECT_EQ(OAuthCredentials::fromJson(full.toJson()), full);

    struct Case {
        const char* json;
        const char* problem;
    };
    // A null problem marks a record that must read; otherwise it is the start of the expected
    // error text.
    const std::array cases{
        Case{R"({"accessToken":"a","tokenType":"Bearer","expiresAt":7.5,"subject":null,"extra":1})", nullptr},
        Case{R"({"accessToken":"a","tokenType":"Bearer","expiresAt":7.5})", nullptr},
        Case{R"({"accessToken":"a","tokenType":"Bearer","expiresAt":"2026-03-10T08:00:00Z"})", "\"expiresAt\" is not a number"},
        Case{R"({"accessToken":"a","expiresAt":1})", "\"tokenType\" is missing"},
        Case{R"({"accessToken":"a","tokenType":"Bearer","expiresAt":1,"refreshToken":5})", "\"refreshToken\" is not a string"},
        Case{R"({})", "\"accessToken\" is missing"},
        Case{R"([])", "not a JSON object"},
        Case{"SECRET garbage", "not valid JSON"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        if (!c.problem) {
            const OAuthCredentials read = OAuthCredentials::fromJson(QByteArray(c.json));
            EXPECT_EQ(read.subject, std::nullopt);
            // 2001 begins 978307200 s after the Unix epoch, and 7.5 s more gives 978307207500 ms.
            EXPECT_EQ(read.expiresAt.toMSecsSinceEpoch(), 978307207500LL);
            continue;
        }
        try {
            OAuthCredentials::fromJson(QByteArray(c.json));
            ADD_FAILURE() << "read a broken record";
        } catch (const OAuthCredentials::DecodingError& error) {
            // Comparing the start leaves the rest of the text free to give details, as long as it
            // does not quote the input.
            EXPECT_TRUE(error.text().startsWith(QString::fromUtf8(c.problem))) << error.text().toStdString();
            EXPECT_FALSE(error.text().contains(QStringLiteral("SECRET")));
        }
    }
}

TEST(PKCE, VerifierChallengeAndStateHaveTheirForms)
{
    // RFC 7636, appendix B.
    EXPECT_EQ(PKCE::challengeOf(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
              QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));

    const QRegularExpression verifierForm(QStringLiteral("^[A-Za-z0-9._~-]{64}$"));
    // A SHA-256 digest has 256 bits; at 6 bits a character, base64url without padding needs 43
    // characters.
    const QRegularExpression challengeForm(QStringLiteral("^[A-Za-z0-9_-]{43}$"));
    const QRegularExpression stateForm(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    QSet<QString> verifiers;
    QSet<QString> states;
    // Collects the characters seen in all verifiers: 26 upper-case and 26 lower-case letters, 10
    // digits and the four marks . _ ~ - make the 66 expected below.
    QSet<QChar> used;
    for (int i = 0; i < 200; ++i) {
        const PKCE pkce = PKCE::generate();
        EXPECT_TRUE(verifierForm.match(pkce.verifier).hasMatch()) << pkce.verifier.toStdString();
        EXPECT_TRUE(challengeForm.match(pkce.challenge).hasMatch()) << pkce.challenge.toStdString();
        EXPECT_TRUE(stateForm.match(pkce.state).hasMatch()) << pkce.state.toStdString();
        EXPECT_EQ(pkce.challenge, PKCE::challengeOf(pkce.verifier));
        verifiers.insert(pkce.verifier);
        states.insert(pkce.state);
        for (const QChar c : pkce.verifier)
            used.insert(c);
    }
    // A set drops duplicates, so a size of 200 means that no two rounds gave the same value.
    EXPECT_EQ(verifiers.size(), 200);
    EXPECT_EQ(states.size(), 200);
    EXPECT_EQ(used.size(), 66) << "12,800 draws reach every character of the alphabet";
    EXPECT_EQ(PKCE::randomString(0), QString());
}
