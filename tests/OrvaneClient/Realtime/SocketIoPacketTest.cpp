/*
 * Exercises the text form of Socket.IO packets in both directions, with no socket involved. One
 * table feeds each text to decode, compares the parsed parts and encodes the packet again, so
 * reading and writing are held to the same bytes. A second table lists texts that decode must
 * refuse. The last test goes the other way and builds events from a name, a JSON object and binary
 * fields, where the bytes leave the JSON and come back as a separate list of attachments.
 */
#include "OrvaneClient/Realtime/SocketIoPacket.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

#include <array>

using namespace Qt::StringLiterals;

using namespace orvane;

namespace {
// The text is wrapped in an array so that a value of any kind parses, not just an object or array,
// and first() then takes it out again.
QJsonValue json(const char* text)
{
    return QJsonDocument::fromJson(QByteArray("[") + text + "]").array().first();
}
} // namespace

TEST(SocketIoPacket, DecodesEveryPacketShapeTheServerSends)
{
    struct Case {
        const char* text;
        SocketIoPacket::Type type;
        const char* nsp;
        std::optional<qint64> id;
        const char* data; // nullptr: no JSON
        int attachments;
    };
    using T = SocketIoPacket::Type;
    // Digits mean different things by position: "212[...]" is type 2 with id 12, "51-[...]" is
    // type 5 with one attachment before the dash, and in "2/admin,5[...]" the comma ends the
    // namespace and 5 is the id.
    const std::array cases{
        Case{"0", T::connect, "/", {}, nullptr, 0},
        Case{"0{\"sid\":\"abc\"}", T::connect, "/", {}, "{\"sid\":\"abc\"}", 0},
        Case{"1", T::disconnect, "/", {}, nullptr, 0},
        Case{"2[\"ack\",{\"chunk_num\":3}]", T::event, "/", {}, "[\"ack\",{\"chunk_num\":3}]", 0},
        Case{"212[\"x\"]", T::event, "/", 12, "[\"x\"]", 0},
        Case{"2/admin,5[\"x\",1]", T::event, "/admin", 5, "[\"x\",1]", 0},
        Case{"4{\"message\":\"nope\"}", T::connectError, "/", {}, "{\"message\":\"nope\"}", 0},
        Case{"51-[\"blob\",{\"_placeholder\":true,\"num\":0}]",
             T::binaryEvent,
             "/",
             {},
             "[\"blob\",{\"_placeholder\":true,\"num\":0}]",
             1},
        Case{"3"
             "7[]",
             T::ack, "/", 7, "[]", 0},
        Case{"2[\"text\",\"ünïcødé ✓\"]", T::event, "/", {}, "[\"text\",\"ünïcødé ✓\"]", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto packet = SocketIoPacket::decode(QByteArray(c.text));
        // A fatal check, because the lines below dereference the optional.
        ASSERT_TRUE(packet.has_value());
        EXPECT_EQ(packet->type, c.type);
        EXPECT_EQ(packet->nsp, QString::fromUtf8(c.nsp));
        EXPECT_EQ(packet->id, c.id);
        EXPECT_EQ(packet->attachments, c.attachments);
        if (c.data)
            EXPECT_EQ(packet->data, std::optional<QJsonValue>(json(c.data)));
        else
            EXPECT_FALSE(packet->data.has_value());
        // What we decode, we write back the same way.
        EXPECT_EQ(packet->encode(), QByteArray(c.text));
    }
}

TEST(SocketIoPacket, RejectsTextThatIsNoPacket)
{
    // A known type digit is not enough: type 5 needs a number and a dash before its JSON, and
    // broken JSON must fail the whole packet, not yield one without data.
    const std::array cases{"", "x", "9", "5[\"no attachment count\"]", "5a-[]", "2[\"unterminated\"", "2{bad json}"};
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(SocketIoPacket::decode(QByteArray(text)).has_value());
    }
}

TEST(SocketIoPacket, BinaryFieldsBecomePlaceholdersInOrder)
{
    // The explicit length 3 matters: the bytes start with a zero, where a plain C string would
    // end.
    const auto [packet, attachments] = SocketIoPacket::event(
        QStringLiteral("audio_chunk"), QJsonObject{{u"chunk_num"_s, 4}},
        {{QStringLiteral("audio"), QByteArray("\x00\x01\xff", 3)}, {QStringLiteral("extra"), QByteArray("z")}});
    EXPECT_EQ(packet.type, SocketIoPacket::Type::binaryEvent);
    EXPECT_EQ(packet.attachments, 2);
    ASSERT_EQ(attachments.size(), 2);
    EXPECT_EQ(attachments[0], QByteArray("\x00\x01\xff", 3));
    // The event's data is an array of name and item, so the fields sit at index 1.
    const QJsonObject item = packet.data->toArray().at(1).toObject();
    // A placeholder's number is the index of its bytes in attachments: 0 for audio, 1 for extra.
    EXPECT_EQ(SocketIoPacket::placeholderNumber(item.value(u"audio"_s)), 0);
    EXPECT_EQ(SocketIoPacket::placeholderNumber(item.value(u"extra"_s)), 1);
    EXPECT_EQ(item.value(u"chunk_num"_s).toInteger(), 4);
    EXPECT_TRUE(packet.encode().startsWith("52-[\"audio_chunk\","));

    // With no binary fields the event keeps type 2 and carries no attachment count.
    const auto [plain, none] = SocketIoPacket::event(QStringLiteral("join"), QJsonObject{{u"recording_id"_s, u"r"_s}}, {});
    EXPECT_EQ(plain.encode(), QByteArray("2[\"join\",{\"recording_id\":\"r\"}]"));
    EXPECT_TRUE(none.isEmpty());
}
