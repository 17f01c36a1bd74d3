/*
 * Pins down how errors become text. For an API error, ErrorPresentation::message() takes a usable
 * detail from the response body first, then the sentence for the status; failures without a status
 * get a fixed sentence by kind. Other errors show their own description or what(). The last test
 * covers the English description() of an API error, which keeps the technical reason that the
 * fixed Norwegian sentences leave out. Errors are made directly, so no peer or client is needed.
 */
#include "OrvaneClient/Api/ErrorPresentation.h"

#include "OrvaneClient/Api/DravikClient.h"
#include "OrvaneClient/Auth/AuthError.h"

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>

using namespace orvane;
using APIError = DravikClient::APIError;

namespace {

// The sentences are written out again here, so a changed wording in ErrorPresentation fails a
// test.
const QString expired = QStringLiteral("Økten er utløpt. Logg inn på nytt.");
const QString forbidden = QStringLiteral("Ingen tilgang. Sjekk at du er på et nettverk som har tilgang til dette miljøet.");
const QString notFound = QStringLiteral("Fant ikke det du spurte etter.");
const QString busy = QStringLiteral("Tjenesten er opptatt. Prøv igjen om litt.");
const QString down = QStringLiteral("Tjenesten svarer ikke akkurat nå. Prøv igjen om litt.");
const QString generic = QStringLiteral("Noe gikk galt. Prøv igjen.");
const QString network = QStringLiteral("Nettverksfeil. Sjekk tilkoblingen og prøv igjen.");
const QString signedOut = QStringLiteral("Du er ikke logget inn.");

// An error that is neither an API error nor a sign-in error, so message() has just its description
// to go by.
class OwnError : public OrvaneError {
public:
    QString description() const override { return QStringLiteral("Innloggingen ble avbrutt."); }
};

} // namespace

TEST(ErrorPresentation, MapsEveryStatusToItsSentence)
{
    struct Case {
        qint64 status;
        QString text;
    };
    // 408 shares its sentence with 429. The neighbours 499 and 600 mark the edges of the 500 to
    // 599 range, and values below it without a sentence of their own, down to -1, get the generic
    // one.
    const std::array cases{
        Case{401, expired}, Case{403, forbidden}, Case{404, notFound}, Case{408, busy},    Case{429, busy},
        Case{500, down},    Case{503, down},      Case{599, down},     Case{499, generic}, Case{600, generic},
        Case{422, generic}, Case{400, generic},   Case{-1, generic},   Case{0, generic},   Case{199, generic},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(ErrorPresentation::statusMessage(c.status), c.text);
        // An empty body holds no detail, so message() has to arrive at the same sentence as
        // statusMessage().
        EXPECT_EQ(ErrorPresentation::message(APIError::http(c.status, QString())), c.text);
    }
    EXPECT_EQ(ErrorPresentation::genericMessage, generic);
}

TEST(ErrorPresentation, PrefersTheServersDetailOverTheStatusSentence)
{
    struct Case {
        const char* name;
        qint64 status;
        QString body;
        QString text;
    };
    // The doubled backslashes put a JSON escape into the body, which parsing turns into a line
    // break. White space goes at both ends, while a break inside the text stays. A detail that is
    // blank, is not a string or does not sit in a top-level object is passed over, as is a body
    // that is not JSON, and the status decides.
    const std::array cases{
        Case{"detail wins over 404", 404, QStringLiteral("{\"detail\":\"  Notatet finnes ikke.\\n\"}"),
             QStringLiteral("Notatet finnes ikke.")},
        Case{"detail wins over 401", 401, QStringLiteral("{\"detail\":\"Not authenticated\"}"),
             QStringLiteral("Not authenticated")},
        Case{"detail wins over 403", 403, QStringLiteral("{\"detail\":\"Ikke medlem\"}"), QStringLiteral("Ikke medlem")},
        Case{"inner line breaks stay", 400, QStringLiteral("{\"detail\":\"a\\n b\"}"), QStringLiteral("a\n b")},
        Case{"blank detail", 401, QStringLiteral("{\"detail\":\" \\n\\t \"}"), expired},
        Case{"detail list of problems", 422, QStringLiteral("{\"detail\":[{\"msg\":\"bad\"}]}"), generic},
        Case{"detail is a number", 404, QStringLiteral("{\"detail\":5}"), notFound},
        Case{"detail is null", 403, QStringLiteral("{\"detail\":null}"), forbidden},
        Case{"no detail member", 500, QStringLiteral("{\"error\":\"x\"}"), down},
        Case{"top level array", 404, QStringLiteral("[{\"detail\":\"x\"}]"), notFound},
        Case{"html page", 502, QStringLiteral("<html>Bad Gateway</html>"), down},
        Case{"plain text", 429, QStringLiteral("slow down"), busy},
        Case{"empty body", 502, QString(), down},
        Case{"non-HTTP answer", -1, QStringLiteral("non-HTTP response"), generic},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ErrorPresentation::message(APIError::http(c.status, c.body)), c.text);
    }
    // nullopt rather than an empty string, which is what lets message() fall back instead of
    // showing a blank error.
    EXPECT_EQ(ErrorPresentation::serverDetail(QStringLiteral("{\"detail\":\"\"}")), std::nullopt);
    EXPECT_EQ(ErrorPresentation::serverDetail(QStringLiteral("{\"detail\":\" x \"}")), QStringLiteral("x"));
}

TEST(ErrorPresentation, GivesEachOtherFailureItsSentence)
{
    struct Case {
        const char* name;
        APIError error;
        QString text;
    };
    // The three transport failures differ in their NetworkFailure and reason, yet share one
    // sentence.
    const std::array cases{
        Case{"encoding", APIError::encoding(QStringLiteral("bad id")), generic},
        Case{"decoding", APIError::decoding(QStringLiteral("missing key")), generic},
        Case{"transport", APIError::transport(APIError::NetworkFailure::other, QStringLiteral("Connection refused")), network},
        Case{"simulated offline",
             APIError::transport(APIError::NetworkFailure::notConnectedToInternet, QStringLiteral("offline")), network},
        Case{"time-out", APIError::transport(APIError::NetworkFailure::timedOut, QStringLiteral("timed out")), network},
        Case{"not signed in", APIError::notAuthenticated(), signedOut},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ErrorPresentation::message(c.error), c.text);
    }
}

TEST(ErrorPresentation, AnyOtherErrorSpeaksForItself)
{
    EXPECT_EQ(ErrorPresentation::message(OwnError()), QStringLiteral("Innloggingen ble avbrutt."));
    // The bytes of what() are read as UTF-8; read as Latin-1, the dash and the æ would come out
    // garbled.
    EXPECT_EQ(ErrorPresentation::message(std::runtime_error("disk full – æ")), QStringLiteral("disk full – æ"));
}

TEST(ErrorPresentation, ASignInErrorShowsItsOwnDescriptionWhateverItsCause)
{
    // The same words in an API transport error give the general network sentence. In a sign-in
    // error they stay, behind a prefix that tells which step failed.
    EXPECT_EQ(ErrorPresentation::message(AuthError::refreshFailed(QStringLiteral("Connection refused"))),
              QStringLiteral("Kunne ikke fornye innloggingen: Connection refused"));
    EXPECT_EQ(ErrorPresentation::message(AuthError::refreshFailed(QStringLiteral("Grant expired"))),
              QStringLiteral("Kunne ikke fornye innloggingen: Grant expired"));
    EXPECT_EQ(ErrorPresentation::message(AuthError::tokenExchangeFailed(QStringLiteral("Connection refused"))),
              QStringLiteral("Kunne ikke fullføre pålogging: Connection refused"));
}

TEST(APIError, DescribesEachCaseInEnglish)
{
    struct Case {
        APIError error;
        QString description;
    };
    // The HTTP body appears here as received, JSON and all, where message() would show just x.
    const std::array cases{
        Case{APIError::http(404, QStringLiteral("{\"detail\":\"x\"}")), QStringLiteral("HTTP 404: {\"detail\":\"x\"}")},
        Case{APIError::http(-1, QStringLiteral("non-HTTP response")), QStringLiteral("HTTP -1: non-HTTP response")},
        Case{APIError::encoding(QStringLiteral("why")), QStringLiteral("Request encoding failed: why")},
        Case{APIError::decoding(QStringLiteral("why")), QStringLiteral("Response decoding failed: why")},
        Case{APIError::transport(APIError::NetworkFailure::other, QStringLiteral("why")), QStringLiteral("Network error: why")},
        Case{APIError::notAuthenticated(), QStringLiteral("Not signed in")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description.toStdString());
        EXPECT_EQ(c.error.description(), c.description);
        // The temporary from toUtf8() lives until the comparison is done, so its pointer is still
        // valid there.
        EXPECT_STREQ(c.error.what(), c.description.toUtf8().constData());
    }
    const QString longBody(100000, QLatin1Char('x'));
    // "HTTP 500: " is 10 characters, so 100010 are expected: a long body is not cut.
    EXPECT_EQ(APIError::http(500, longBody).description().size(), 10 + longBody.size());
}
