/*
 * Turns body bytes into a JSON value and JSON values into compact bytes. Parsing reports each
 * failure as dataCorrupted with an empty path, since no key has been reached yet. encodeObject
 * builds its text by hand to keep the member order and leans on encode for the keys.
 */
#include "OrvaneClient/Wire/WireJson.h"

#include "OrvaneClient/Wire/WireDecodingError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSet>

namespace orvane {

QJsonValue WireJson::parse(const QByteArray& body)
{
    using Kind = WireDecodingError::Kind;
    // Caught before the parser so that an empty or blank body gets a message of its own.
    if (body.trimmed().isEmpty())
        throw WireDecodingError(Kind::dataCorrupted, QString(), QStringLiteral("The given data was empty, not valid JSON."));

    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    // Tested ahead of the general error below, which would otherwise swallow the encoding case.
    if (error.error == QJsonParseError::IllegalUTF8String)
        throw WireDecodingError(Kind::dataCorrupted, QString(),
                                QStringLiteral("The given data was not valid UTF-8 (near byte ") + QString::number(error.offset) +
                                    QStringLiteral(")."));
    if (error.error != QJsonParseError::NoError)
        throw WireDecodingError(Kind::dataCorrupted, QString(),
                                QStringLiteral("The given data was not valid JSON: ") + error.errorString() +
                                    QStringLiteral(" (near byte ") + QString::number(error.offset) + QStringLiteral(")."));
    if (document.isArray())
        return document.array();
    return document.object();
}

QByteArray WireJson::encode(const QJsonValue& value)
{
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    // A lone scalar: wrap it and strip the brackets, as the document writer
    // only takes objects and arrays.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // For true the wrapped bytes are [true], and dropping the first and last byte leaves true.
    return wrapped.mid(1, wrapped.size() - 2);
}

QByteArray WireJson::encodeObject(const QList<EncodedMember>& members)
{
    QByteArray written = "{";
    QSet<QString> seen;
    // The members b=1, a=2, b=3 give {"b":1,"a":2}: the second b is skipped before a comma is
    // written.
    for (const auto& [key, value] : members) {
        if (seen.contains(key))
            continue;
        seen.insert(key);
        if (written.size() > 1)
            written += ',';
        // The key is quoted and escaped by encode, but the value is inserted as it is, so it must
        // already be valid JSON.
        written += encode(QJsonValue(key)) + ':' + value;
    }
    return written + '}';
}

} // namespace orvane
