/*
 * Converts a field value between its two-case variant and JSON, tests it for emptiness and hashes
 * it. Only one case is held at a time, so the readers try the text first and then dereference the
 * list without a check. A new case in the variant would break that assumption in isEmpty, toJson
 * and qHash alike.
 */
#include "OrvaneClient/Templates/FieldValue.h"

#include "OrvaneClient/Wire/WireDecodingError.h"
#include "OrvaneClient/Wire/WireText.h"

#include <QHashFunctions>
#include <QJsonArray>

namespace orvane {

bool FieldValue::isEmpty() const
{
    if (const QString* text = asString())
        return WireText::trimmedWhitespace(*text).isEmpty();
    return asStringArray()->isEmpty();
}

FieldValue FieldValue::fromJson(const QJsonValue& value, const QString& path)
{
    if (value.isString())
        return string(value.toString());
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        QStringList texts;
        texts.reserve(array.size());
        bool allTexts = true;
        for (const QJsonValue& element : array) {
            if (!element.isString()) {
                allTexts = false;
                break;
            }
            texts.append(element.toString());
        }
        // An empty array never enters the loop and becomes an empty list, while ["a", 1] stops at
        // its second element and ends in the throw.
        if (allTexts)
            return stringArray(texts);
    }
    throw WireDecodingError(WireDecodingError::Kind::typeMismatch, path, QStringLiteral("not string or [string]"));
}

QJsonValue FieldValue::toJson() const
{
    if (const QString* text = asString())
        return *text;
    return QJsonArray::fromStringList(*asStringArray());
}

size_t qHash(const FieldValue& value, size_t seed)
{
    // The case takes part, so a text and a one-text list hash apart.
    if (const QString* text = value.asString())
        return qHashMulti(seed, 0, *text);
    return qHashMulti(seed, 1, *value.asStringArray());
}

} // namespace orvane
