#pragma once

#include <QString>

#include <exception>
#include <optional>

namespace orvane {

// Turns any failure into the one Norwegian sentence the user sees. The
// back-end's own "detail" explanation wins over every status sentence.
struct ErrorPresentation {
    static const QString genericMessage;

    // Never empty for a DravikClient::APIError; any other error speaks for
    // itself through its own description.
    static QString message(const std::exception& error);
    // The same for a stored error; the generic sentence for one that is no
    // std::exception.
    static QString message(std::exception_ptr error);
    // The trimmed string member "detail" of a JSON object body, if any.
    static std::optional<QString> serverDetail(const QString& body);
    static QString statusMessage(qint64 status);
};

} // namespace orvane
