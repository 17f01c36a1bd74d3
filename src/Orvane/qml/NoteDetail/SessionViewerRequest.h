#pragma once

#include <QByteArray>
#include <QHashFunctions>
#include <QString>

namespace orvane {

// The value of a session's own window: the session's id and nothing else.
// Its coded form is the JSON object {"sessionID": "<id>"}.
struct SessionViewerRequest {
    QString sessionID;

    QByteArray encoded() const;
    // Throws SessionViewerRequestError when "sessionID" is missing or not a
    // string.
    static SessionViewerRequest decoded(const QByteArray& json);

    friend bool operator==(const SessionViewerRequest&, const SessionViewerRequest&) = default;
};

inline size_t qHash(const SessionViewerRequest& request, size_t seed = 0)
{
    return qHash(request.sessionID, seed);
}

} // namespace orvane
