/*
 * Creates inputs, lists them by session and steers them through pause, resume, retry and finalize
 * requests. The control calls differ just in their path suffix: each sends a POST without a body
 * and returns no state, so a caller that needs the resulting state must ask fetchInputState for
 * it.
 */
#include "OrvaneClient/Api/DravikClient.h"

#include "OrvaneClient/Wire/CreateInputBody.h"

#include <QJsonObject>

namespace orvane {

namespace {
// The suffix must bring its own leading slash: an id that encodes to "42" with "/state" gives
// "/api/notes/inputs/42/state". It is joined unencoded, so it should be a fixed literal and not
// caller data.
QString inputPath(const QString& inputID, const char* suffix)
{
    return QStringLiteral("/api/notes/inputs/") + DravikClient::pathSegment(inputID) + QLatin1String(suffix);
}
} // namespace

QCoro::Task<InputSummary> DravikClient::createInput(std::optional<QString> sessionID, std::optional<QString> title,
                                                    InputOrigin origin, QString language)
{
    CreateInputBody body;
    body.sessionId = std::move(sessionID);
    body.title = std::move(title);
    body.language = std::move(language);
    // Label and content type are fixed here, so every input created through this call is declared
    // as an audio/mp4 transcript.
    body.label = QStringLiteral("transcript");
    body.contentType = QStringLiteral("audio/mp4");
    body.origin = origin;
    const QJsonObject encoded = body.toJson();
    co_return decoded<InputSummary>(co_await post(QStringLiteral("/api/notes/inputs"), encoded));
}

QCoro::Task<InputState> DravikClient::fetchInputState(QString inputID)
{
    const QString path = inputPath(inputID, "/state");
    co_return decoded<InputState>(co_await get(path));
}

QCoro::Task<void> DravikClient::reportOfflineSpan(QString inputID, OfflineSpanBody span)
{
    const QString path = inputPath(inputID, "/offline-span");
    const QJsonObject body = span.toJson();
    // The answer is not parsed, so an empty success body is accepted here.
    co_await postIgnoringAnswer(path, body);
}

QCoro::Task<QList<SessionInput>> DravikClient::listSessionInputs(QString sessionID)
{
    // The session id goes into the query because this reads the same collection path that
    // createInput posts to.
    QueryItems query{{QStringLiteral("session_id"), sessionID}};
    co_return decodedList<SessionInput>(co_await get(QStringLiteral("/api/notes/inputs"), std::move(query)));
}

QCoro::Task<void> DravikClient::ensureStreamWorker(QString inputID)
{
    const QString path = inputPath(inputID, "/ensure-stream-worker");
    co_await postWithoutBody(path);
}

QCoro::Task<void> DravikClient::pauseInput(QString inputID)
{
    const QString path = inputPath(inputID, "/pause");
    co_await postWithoutBody(path);
}

QCoro::Task<void> DravikClient::resumeInput(QString inputID)
{
    const QString path = inputPath(inputID, "/resume");
    co_await postWithoutBody(path);
}

QCoro::Task<void> DravikClient::retryInput(QString inputID)
{
    const QString path = inputPath(inputID, "/retry");
    co_await postWithoutBody(path);
}

QCoro::Task<void> DravikClient::finalizeInput(QString inputID)
{
    const QString path = inputPath(inputID, "/finalize");
    co_await postWithoutBody(path);
}

} // namespace orvane
