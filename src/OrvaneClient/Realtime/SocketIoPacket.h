#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace orvane {

// One Socket.IO (protocol 5) packet as it travels inside an Engine.IO 4
// message: "<type>[<attachments>-][<namespace>,][<id>][<json>]". Binary
// attachments travel as separate binary frames after the text frame, each
// standing in the JSON as {"_placeholder":true,"num":n}.
struct SocketIoPacket {
    enum class Type { connect = 0, disconnect = 1, event = 2, ack = 3, connectError = 4, binaryEvent = 5, binaryAck = 6 };

    Type type = Type::event;
    QString nsp = QStringLiteral("/");
    std::optional<qint64> id;
    // Absent when the packet carries no JSON at all.
    std::optional<QJsonValue> data;
    int attachments = 0;

    friend bool operator==(const SocketIoPacket&, const SocketIoPacket&) = default;

    QByteArray encode() const;
    // Nothing when the text is not a Socket.IO packet.
    static std::optional<SocketIoPacket> decode(const QByteArray& text);

    // An event packet for a name and one object whose listed top-level keys
    // carry bytes: those keys become placeholders and the bytes, in order,
    // the attachments to send after the packet.
    static std::pair<SocketIoPacket, QList<QByteArray>> event(const QString& name, QJsonObject item,
                                                              const QList<std::pair<QString, QByteArray>>& binaryFields);

    static QJsonObject placeholder(int num);
    // The attachment number of a placeholder object, or nothing.
    static std::optional<int> placeholderNumber(const QJsonValue& value);
};

} // namespace orvane
