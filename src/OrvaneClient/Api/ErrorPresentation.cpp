/*
 * Picks the sentence shown to the user for a failure. A stored exception is rethrown to reach the
 * object inside it, then handled like a direct one. Errors of the REST client are sorted by kind,
 * and an HTTP failure first looks for an explanation in the body before it falls back on the
 * status code. Errors of other types are described by describeError.
 */
#include "OrvaneClient/Api/ErrorPresentation.h"

#include "OrvaneClient/Api/DravikClient.h"
#include "OrvaneClient/Wire/WireText.h"
#include "OrvanePlatform/OrvaneError.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace orvane {

const QString ErrorPresentation::genericMessage = QCoreApplication::translate("ErrorPresentation", "Noe gikk galt. Prøv igjen.");

namespace {
const QString networkMessage =
    QCoreApplication::translate("ErrorPresentation", "Nettverksfeil. Sjekk tilkoblingen og prøv igjen.");
}

// Rethrowing is the way to get at the object behind an exception_ptr. A null pointer is tested
// first because rethrowing null is undefined behaviour.
QString ErrorPresentation::message(std::exception_ptr error)
{
    if (!error)
        return genericMessage;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return message(e);
    } catch (...) {
    }
    return genericMessage;
}

QString ErrorPresentation::message(const std::exception& error)
{
    // The static type is just std::exception, so the cast looks at the real object; a pointer cast
    // gives null for another type instead of throwing.
    const auto* apiError = dynamic_cast<const DravikClient::APIError*>(&error);
    if (!apiError)
        return describeError(error);
    using Kind = DravikClient::APIError::Kind;
    switch (apiError->kind()) {
    case Kind::http:
        // A 404 with the body {"detail": " Borte "} gives "Borte"; with a list as its detail, or
        // with no JSON at all, the 404 sentence is used.
        if (auto detail = serverDetail(apiError->body()))
            return *detail;
        return statusMessage(apiError->status());
    case Kind::encoding:
    case Kind::decoding:
        return genericMessage;
    case Kind::transport:
        return networkMessage;
    case Kind::notAuthenticated:
        return QCoreApplication::translate("ErrorPresentation", "Du er ikke logget inn.");
    }
    return genericMessage;
}

// Gives nothing, rather than an empty string, for each unusable body, so that the caller can fall
// back with a single test.
std::optional<QString> ErrorPresentation::serverDetail(const QString& body)
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(body.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonValue detail = document.object().value(QLatin1String("detail"));
    if (!detail.isString())
        return std::nullopt;
    // Trimming comes before the emptiness test, so a detail made of blanks alone counts as absent
    // and does not show the user an empty message.
    QString trimmed = WireText::trimmedWhitespaceAndNewlines(detail.toString());
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

QString ErrorPresentation::statusMessage(qint64 status)
{
    switch (status) {
    case 401:
        return QCoreApplication::translate("ErrorPresentation", "Økten er utløpt. Logg inn på nytt.");
    case 403:
        return QCoreApplication::translate("ErrorPresentation",
                                           "Ingen tilgang. Sjekk at du er på et nettverk som har tilgang til dette miljøet.");
    case 404:
        return QCoreApplication::translate("ErrorPresentation", "Fant ikke det du spurte etter.");
    case 408:
    case 429:
        return QCoreApplication::translate("ErrorPresentation", "Tjenesten er opptatt. Prøv igjen om litt.");
    default:
        break;
    }
    // Single codes are handled above and the server range here: 503 is reported as a service that
    // does not answer, while 418 or 302 falls through to the generic sentence.
    if (status >= 500 && status <= 599)
        return QCoreApplication::translate("ErrorPresentation", "Tjenesten svarer ikke akkurat nå. Prøv igjen om litt.");
    return genericMessage;
}

} // namespace orvane
