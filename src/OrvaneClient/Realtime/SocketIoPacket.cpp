/*
 * Converts Socket.IO packets between the struct and their text, with the fields in strict wire
 * order. encode() leaves out the root namespace and an absent id or data, while decode() moves one
 * index through the text and returns nothing as soon as a part does not fit. event() builds an
 * outgoing packet together with its byte arrays, and placeholderNumber() reads back the objects
 * that placeholder() makes.
 */
#include "OrvaneClient/Realtime/SocketIoPacket.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace orvane {

namespace {
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}
} // namespace

// A binary event "a" with one attachment under the key "f" becomes
// 51-["a",{"f":{"_placeholder":true,"num":0}}].
QByteArray SocketIoPacket::encode() const
{
    QByteArray out;
    out.reserve(32);
    out.append(char('0' + int(type)));
    if (type == Type::binaryEvent || type == Type::binaryAck)
        out.append(QByteArray::number(attachments)).append('-');
    if (!nsp.isEmpty() && nsp != QLatin1String("/"))
        out.append(nsp.toUtf8()).append(',');
    if (id)
        out.append(QByteArray::number(*id));
    if (data) {
        if (data->isObject())
            out.append(QJsonDocument(data->toObject()).toJson(QJsonDocument::Compact));
        else if (data->isArray())
            out.append(QJsonDocument(data->toArray()).toJson(QJsonDocument::Compact));
        else {
            // A bare scalar: wrap it so QJsonDocument can write it, then unwrap.
            const QByteArray wrapped = QJsonDocument(QJsonArray{*data}).toJson(QJsonDocument::Compact);
            // The scalar true is written as [true], and dropping the first and last byte leaves
            // true.
            out.append(wrapped.mid(1, wrapped.size() - 2));
        }
    }
    return out;
}

// For example, 2/a,7["x"] gives an event in namespace "/a" with id 7 and the array ["x"] as data.
std::optional<SocketIoPacket> SocketIoPacket::decode(const QByteArray& text)
{
    if (text.isEmpty() || !isDigit(text[0]))
        return std::nullopt;
    const int typeNumber = text[0] - '0';
    if (typeNumber > int(Type::binaryAck))
        return std::nullopt;
    SocketIoPacket packet;
    packet.type = Type(typeNumber);
    qsizetype i = 1;
    const qsizetype n = text.size();

    if (packet.type == Type::binaryEvent || packet.type == Type::binaryAck) {
        const qsizetype start = i;
        while (i < n && isDigit(text[i]))
            ++i;
        // Binary types must have a count and a dash: 51-[...] passes this check, 5[...] does not.
        if (i == start || i >= n || text[i] != '-')
            return std::nullopt;
        bool ok = false;
        packet.attachments = text.mid(start, i - start).toInt(&ok);
        if (!ok || packet.attachments < 0)
            return std::nullopt;
        ++i;
    }
    if (i < n && text[i] == '/') {
        const qsizetype comma = text.indexOf(',', i);
        // Without a comma the namespace takes the rest of the text, as in 0/a, and no id or data
        // follows.
        const qsizetype end = comma < 0 ? n : comma;
        packet.nsp = QString::fromUtf8(text.mid(i, end - i));
        i = comma < 0 ? n : comma + 1;
    }
    {
        const qsizetype start = i;
        // Digits here are read as the id, not as data: 27 gives id 7 and no data.
        while (i < n && isDigit(text[i]))
            ++i;
        if (i > start) {
            bool ok = false;
            const qint64 id = text.mid(start, i - start).toLongLong(&ok);
            // Digits that do not fit 64 bits refuse the whole packet.
            if (!ok)
                return std::nullopt;
            packet.id = id;
        }
    }
    if (i < n) {
        // Wrapping in an array lets one parser take objects, arrays and scalars.
        QByteArray wrapped;
        wrapped.reserve(n - i + 2);
        wrapped.append('[').append(text.constData() + i, n - i).append(']');
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(wrapped, &error);
        // The size check refuses text such as {},{}, which the added brackets turn into a valid
        // array of two.
        if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1)
            return std::nullopt;
        packet.data = document.array().first();
    }
    return packet;
}

std::pair<SocketIoPacket, QList<QByteArray>> SocketIoPacket::event(const QString& name, QJsonObject item,
                                                                   const QList<std::pair<QString, QByteArray>>& binaryFields)
{
    QList<QByteArray> attachments;
    attachments.reserve(binaryFields.size());
    for (const auto& [key, bytes] : binaryFields) {
        // The number is taken before the append, so it equals the index of these bytes in the
        // list. A field already under this key is replaced.
        item.insert(key, placeholder(int(attachments.size())));
        attachments.append(bytes);
    }
    SocketIoPacket packet;
    packet.type = attachments.isEmpty() ? Type::event : Type::binaryEvent;
    packet.attachments = int(attachments.size());
    packet.data = QJsonArray{name, item};
    return {packet, attachments};
}

QJsonObject SocketIoPacket::placeholder(int num)
{
    return QJsonObject{{QStringLiteral("_placeholder"), true}, {QStringLiteral("num"), num}};
}

std::optional<int> SocketIoPacket::placeholderNumber(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    if (object.value(QLatin1String("_placeholder")) != QJsonValue(true))
        return std::nullopt;
    const QJsonValue num = object.value(QLatin1String("num"));
    if (!num.isDouble())
        return std::nullopt;
    const double d = num.toDouble();
    // Negative numbers and fractions are no attachment index: 1.5 becomes 1 as an integer, differs
    // from itself and is refused.
    if (d < 0 || d != double(qint64(d)))
        return std::nullopt;
    return int(d);
}

} // namespace orvane
