/*
 * Renders JSON event data as readable text by recursing through arrays and objects. Strings go in
 * without quotes or escapes, so the result cannot be parsed back reliably.
 */
#include "OrvaneClient/Realtime/SocketEventText.h"

#include <QStringList>

#include <limits>

namespace orvane {

QString SocketEventText::describe(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const qint64 sentinel = std::numeric_limits<qint64>::min();
        // The sentinel comes back for a number that is not whole, so 3.0 prints as 3 while 0.1
        // falls back to 17 digits, 0.10000000000000001.
        const qint64 integer = value.toInteger(sentinel);
        return integer != sentinel ? QString::number(integer) : QString::number(value.toDouble(), 'g', 17);
    }
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Array: {
        QStringList parts;
        for (const QJsonValue& item : value.toArray())
            parts << describe(item);
        return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    case QJsonValue::Object:
        return describe(value.toObject());
    }
    return QString();
}

QString SocketEventText::describe(const QJsonArray& items)
{
    if (items.isEmpty())
        return QStringLiteral("[]");
    if (items.size() == 1)
        return describe(items.first());
    // The QJsonValue wrapper selects the overload that adds the brackets; passing items itself
    // would call this method again without end.
    return describe(QJsonValue(items));
}

QString SocketEventText::describe(const QJsonObject& payload)
{
    // QJsonObject keeps its keys in ascending order.
    QStringList parts;
    for (auto it = payload.constBegin(); it != payload.constEnd(); ++it)
        parts << it.key() + QLatin1Char('=') + describe(it.value());
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

} // namespace orvane
