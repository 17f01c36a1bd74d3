/*
 * Turns a window's request into compact JSON and back, refusing input that does not carry the
 * session's id as a string.
 */
#include "NoteDetail/SessionViewerRequest.h"

#include "OrvanePlatform/OrvaneError.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace orvane {
namespace {

class SessionViewerRequestError : public OrvaneError {
public:
    explicit SessionViewerRequestError(QString why) : m_why(std::move(why)) {}
    QString description() const override { return m_why; }

private:
    QString m_why;
};

} // namespace

QByteArray SessionViewerRequest::encoded() const
{
    return QJsonDocument(QJsonObject{{u"sessionID"_s, sessionID}}).toJson(QJsonDocument::Compact);
}

SessionViewerRequest SessionViewerRequest::decoded(const QByteArray& json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    const QJsonValue id = document.object().value(QLatin1String("sessionID"));
    // Malformed JSON parses to a null document, which is not an object, so it is refused here
    // along with a top-level array.
    if (!document.isObject() || id.isUndefined())
        throw SessionViewerRequestError(u"No value associated with key \"sessionID\"."_s);
    // A null or numeric id stops here; toString() would turn it into an empty string.
    if (!id.isString())
        throw SessionViewerRequestError(u"Expected to decode String for key \"sessionID\"."_s);
    return {id.toString()};
}

} // namespace orvane
