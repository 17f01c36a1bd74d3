/*
 * Shared helpers for tests that compare wire JSON: readable printing of Qt texts, a byte form for
 * comparing values, and a runner for fixture files. The runner looks up a codec by each case's
 * type name, feeds it the input, and compares the written JSON or the thrown error with the case.
 * readWriteRoundTrip has the signature of such a codec, so one instance per type can serve in the
 * table.
 */
#pragma once

#include "OrvaneClient/Wire/WireDecodingError.h"
#include "support/TestPaths.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <gtest/gtest.h>

#include <concepts>
#include <functional>
#include <ostream>

// Readable failure messages for Qt texts.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
// GoogleTest finds PrintTo by the namespace of the argument type. The overloads therefore stay
// global, beside Qt's own types; inside orvane::test they would not be found.
inline void PrintTo(const QByteArray& bytes, std::ostream* out)
{
    *out << '"' << bytes.toStdString() << '"';
}

namespace orvane::test {

// Canonical bytes of a JSON value: sorted keys, integers written exactly.
inline QByteArray canonical(const QJsonValue& value)
{
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    // QJsonDocument takes only an object or an array at the top, so a scalar is wrapped in a list
    // of one: 5 gives [5].
    return QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
}

// Reads a wire value, writes it, and checks that the written form reads
// back to an equal value that writes the same bytes.
template <typename T>
QJsonValue readWriteRoundTrip(const QJsonValue& input)
{
    const T value = T::fromJson(input, QString());
    const QJsonValue written = value.toJson();
    const T again = T::fromJson(written, QString());
    // Types without an equality operator skip this check and rely on the byte comparison below.
    // The checks are EXPECT, not ASSERT, because ASSERT returns without a value and would not
    // compile here.
    if constexpr (std::equality_comparable<T>) {
        EXPECT_TRUE(again == value) << "the written value reads back different: " << canonical(written).constData();
    }
    EXPECT_EQ(canonical(again.toJson()), canonical(written));
    return written;
}

using FixtureCodec = std::function<QJsonValue(const QJsonValue&)>;

inline QString kindName(WireDecodingError::Kind kind)
{
    // The names must match the "fails" texts of the fixtures exactly. There is no default label,
    // so a compiler can warn when a new kind is not handled.
    switch (kind) {
    case WireDecodingError::Kind::keyNotFound:
        return QStringLiteral("keyNotFound");
    case WireDecodingError::Kind::valueNotFound:
        return QStringLiteral("valueNotFound");
    case WireDecodingError::Kind::typeMismatch:
        return QStringLiteral("typeMismatch");
    case WireDecodingError::Kind::dataCorrupted:
        return QStringLiteral("dataCorrupted");
    }
    return QString();
}

// Each case of the fixture file: {"case", "type", "input"} and either
// "written" (the exact JSON the read value writes) or "fails" (the error
// kind) with an optional "path" and "detail".
inline void runWireFixtures(const QString& relativePath, const QHash<QString, FixtureCodec>& codecs)
{
    QFile file(sourceDir() + QLatin1Char('/') + relativePath);
    // ASSERT leaves only this function, which must return void for it; the calling test continues
    // after the call.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << relativePath.toStdString();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    ASSERT_TRUE(document.isArray());
    int count = 0;
    for (const QJsonValue& entry : document.array()) {
        const QJsonObject c = entry.toObject();
        const QString type = c.value(QStringLiteral("type")).toString();
        SCOPED_TRACE((type + QStringLiteral(": ") + c.value(QStringLiteral("case")).toString()).toStdString());
        // A type without a codec ends the run, so the cases after it are not tried.
        ASSERT_TRUE(codecs.contains(type)) << "no codec for " << type.toStdString();
        // QHash::value returns a copy; binding it to a const reference keeps that copy alive to
        // the end of the loop body.
        const FixtureCodec& codec = codecs.value(type);
        ++count;
        if (c.contains(QStringLiteral("fails"))) {
            try {
                const QJsonValue written = codec(c.value(QStringLiteral("input")));
                // Reached only if the codec did not throw.
                ADD_FAILURE() << "read although it should fail; wrote " << canonical(written).constData();
            } catch (const WireDecodingError& e) {
                EXPECT_EQ(kindName(e.kind()), c.value(QStringLiteral("fails")).toString()) << e.description().toStdString();
                // Path and detail are compared only when the case states them, so a case may pin
                // the kind alone.
                if (c.contains(QStringLiteral("path"))) {
                    EXPECT_EQ(e.codingPath(), c.value(QStringLiteral("path")).toString());
                }
                if (c.contains(QStringLiteral("detail"))) {
                    EXPECT_EQ(e.detail(), c.value(QStringLiteral("detail")).toString());
                }
            }
            continue;
        }
        try {
            const QJsonValue written = codec(c.value(QStringLiteral("input")));
            EXPECT_EQ(canonical(written), canonical(c.value(QStringLiteral("written"))));
        } catch (const WireDecodingError& e) {
            ADD_FAILURE() << "failed to read: " << e.description().toStdString();
        }
    }
    // An empty list would otherwise pass without having tested anything.
    EXPECT_GT(count, 0);
}

} // namespace orvane::test
