/*
 * Checks a JSON reader that keeps object keys in document order, and the lookup from template id
 * to schema keys. Parsed values are flattened into lists of text tokens, so one list comparison
 * covers structure, key order, repeated keys and value kinds. One test takes its expected tokens
 * from a Python script run over fixture files, and the others use tables of literal input.
 * Failures are compared by kind and, for unexpected characters, by position. The Python comparison
 * needs python3 to be startable and the fixtures to be present in the source tree.
 */
#include "OrvaneClient/Templates/OrderedJSON.h"
#include "OrvaneClient/Templates/TemplateFieldOrder.h"

#include "../Wire/WireFixture.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

#include <gtest/gtest.h>

#include <array>
#include <optional>

using namespace Qt::StringLiterals;

using namespace orvane;
using Value = OrderedJSON::Value;
using ParseError = OrderedJSON::ParseError;

namespace {

// Walks the value depth first and writes one token per scalar, key and bracket. The prefixes keep
// kinds apart: the string "1" becomes s:1 and the number 1 becomes n:1. For example {"a":[1]}
// gives {, key:a, [, n:1, ], }. The Python script has to produce the same spelling.
void appendTokens(const Value& value, QStringList& out)
{
    if (const auto* pairs = value.object()) {
        out << QStringLiteral("{");
        for (const auto& pair : *pairs) {
            out << QStringLiteral("key:") + pair.key;
            appendTokens(pair.value, out);
        }
        out << QStringLiteral("}");
    } else if (const auto* elements = value.array()) {
        out << QStringLiteral("[");
        for (const auto& element : *elements)
            appendTokens(element, out);
        out << QStringLiteral("]");
    } else if (const auto* text = value.string()) {
        out << QStringLiteral("s:") + *text;
    } else if (const auto* number = value.number()) {
        // Seventeen significant digits are enough to tell any two different doubles apart, while
        // %g drops trailing zeros, so 5.0 is written as n:5.
        out << QStringLiteral("n:") + QString::asprintf("%.17g", *number);
    } else if (const auto* flag = value.boolean()) {
        out << (*flag ? QStringLiteral("b:true") : QStringLiteral("b:false"));
    } else {
        out << QStringLiteral("null");
    }
}

QStringList tokensOf(const QByteArray& bytes)
{
    QStringList out;
    appendTokens(OrderedJSON::parse(bytes), out);
    return out;
}

// The input must be a JSON object, because the result of object() is dereferenced without a check.
QStringList keysOf(const QByteArray& bytes)
{
    QStringList keys;
    // The parsed value needs a name here: the loop walks pairs reached through a pointer obtained
    // from it, so it has to outlive the loop.
    const Value value = OrderedJSON::parse(bytes);
    for (const auto& pair : *value.object())
        keys << pair.key;
    return keys;
}

// An empty result means that parsing succeeded. Other exception types are not caught and fail the
// calling test.
std::optional<ParseError> errorOf(const QByteArray& bytes)
{
    try {
        OrderedJSON::parse(bytes);
    } catch (const ParseError& e) {
        return e;
    }
    return std::nullopt;
}

} // namespace

TEST(OrderedJSON, AgreesWithPythonOnKeyOrderAndValues)
{
    const QDir dir(test::sourceDir() + QStringLiteral("/tests/OrvaneClient/Templates/fixtures/ordered"));
    // Sorting by name fixes the order of the arguments, and the output lines are later matched to
    // the files by index.
    const QStringList files = dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    // Without this check a missing or empty fixture directory would leave nothing to compare.
    ASSERT_GE(files.size(), 5);
    QStringList arguments{test::sourceDir() + QStringLiteral("/tests/OrvaneClient/Templates/ordered_tokens.py")};
    for (const QString& file : files)
        arguments << dir.filePath(file);

    QProcess python;
    python.start(QStringLiteral("python3"), arguments);
    // The wait is false both when the program cannot be started and when it runs longer than 30
    // seconds.
    ASSERT_TRUE(python.waitForFinished(30000)) << "python3 did not run";
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    // Trimming removes the final newline, which would otherwise add an empty last line and break
    // the count below.
    const QList<QByteArray> lines = python.readAllStandardOutput().trimmed().split('\n');
    ASSERT_EQ(lines.size(), files.size());

    for (qsizetype i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files.at(i).toStdString());
        QFile file(dir.filePath(files.at(i)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QStringList expected;
        for (const QJsonValue& token : QJsonDocument::fromJson(lines.at(i)).array())
            expected << token.toString();
        // Output that is not a JSON array reads as an empty array, so this stops the test with a
        // clear cause before the comparison.
        ASSERT_FALSE(expected.isEmpty());
        EXPECT_EQ(tokensOf(file.readAll()), expected);
    }
}

TEST(OrderedJSON, KeepsKeyOrderRepeatsAndReadsLeniently)
{
    EXPECT_EQ(keysOf(R"({"z":1,"a":2,"m":3})"), (QStringList{QStringLiteral("z"), QStringLiteral("a"), QStringLiteral("m")}));
    EXPECT_EQ(keysOf(R"({"k":1,"k":2})"), (QStringList{QStringLiteral("k"), QStringLiteral("k")}));

    struct Case {
        const char* name;
        QByteArray text;
        QStringList tokens;
    };
    const std::array cases{
        Case{"empty object", "{}", {u"{"_s, u"}"_s}},
        Case{"empty object with blanks", "{ \n\t\r }", {u"{"_s, u"}"_s}},
        Case{"empty array with blanks", "[ \r\n ]", {u"["_s, u"]"_s}},
        Case{"trailing value ignored", "1 2", {u"n:1"_s}},
        Case{"trailing letters ignored", "{} trailing", {u"{"_s, u"}"_s}},
        Case{"letter right after a literal at the top", "truex", {u"b:true"_s}},
        Case{"escaped surrogate pair", R"("\ud83d\ude00")", {QStringLiteral("s:\U0001F600")}},
        Case{"high surrogate then a letter", R"("\ud83dA")", {QStringLiteral("s:\uFFFDA")}},
        Case{"high surrogate then an escaped letter", R"("\ud83d\u0041")", {QStringLiteral("s:\uFFFD")}},
        Case{"lone low surrogate", R"("\udc00x")", {QStringLiteral("s:\uFFFDx")}},
        Case{"high surrogate at the end", R"("\uD83D")", {QStringLiteral("s:\uFFFD")}},
        Case{"unknown escape keeps the character", R"("\q\%")", {u"s:q%"_s}},
        Case{"raw control characters kept", "\"a\tb\x01\"", {QStringLiteral("s:a\tb\x01")}},
        Case{"leading plus", "+1", {u"n:1"_s}},
        Case{"leading zeros", "007", {u"n:7"_s}},
        Case{"point without leading digits", ".5", {u"n:0.5"_s}},
        Case{"point without trailing digits", "5.", {u"n:5"_s}},
        Case{"ill-formed UTF-8 in a string", "\"a\xff\xc3\x28z\"", {QStringLiteral("s:a\uFFFD\uFFFD(z")}},
        Case{"truncated sequence in a string", "\"\xe2\x82\"", {QStringLiteral("s:\uFFFD")}},
        Case{"surrogate encoded in UTF-8", "\"\xed\xa0\x80\"", {QStringLiteral("s:\uFFFD\uFFFD\uFFFD")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tokensOf(c.text), c.tokens);
    }

    // Equality ignores line endings between tokens and the sign of zero, but it takes in key order
    // and value kind.
    EXPECT_EQ(OrderedJSON::parse("{\r\n\"a\": [1,\r\n2]\r\n}"), OrderedJSON::parse("{\n\"a\": [1,\n2]\n}"));
    EXPECT_EQ(OrderedJSON::parse("0"), OrderedJSON::parse("-0"));
    EXPECT_FALSE(OrderedJSON::parse(R"({"a":1,"b":2})") == OrderedJSON::parse(R"({"b":2,"a":1})"));
    EXPECT_FALSE(OrderedJSON::parse("1") == OrderedJSON::parse("true"));
}

TEST(OrderedJSON, ReportsTheFirstProblemAndItsPosition)
{
    using Kind = ParseError::Kind;
    struct Case {
        const char* name;
        QByteArray text;
        Kind kind;
        std::int64_t position;
    };
    // Positions start at 0. In {"a":1,} the closing brace is at 7. Input that stops in the middle
    // of a literal, number, escape or array may report the index just past its end, as "[1" does
    // with 2. In the code point case x is at 7, although it is byte 11. Each {"a": level takes
    // five characters, so the first object beyond the limit starts at five times maximumDepth.
    const std::array cases{
        Case{"empty body", "", Kind::unexpectedEnd, 0},
        Case{"blanks only", " \n\t", Kind::unexpectedEnd, 0},
        Case{"open object", "{", Kind::unexpected, 1},
        Case{"comma before }", R"({"a":1,})", Kind::unexpected, 7},
        Case{"comma before ]", "[1,]", Kind::unexpected, 3},
        Case{"open array after a value", "[1", Kind::unexpected, 2},
        Case{"open array after a comma", "[1,", Kind::unexpectedEnd, 0},
        Case{"missing colon", R"({"a" 1})", Kind::unexpected, 5},
        Case{"missing comma", R"({"a":1 "b":2})", Kind::unexpected, 7},
        Case{"unquoted key", "{a:1}", Kind::unexpected, 1},
        Case{"short literal", "tru", Kind::unexpected, 3},
        Case{"wrong literal", "trux", Kind::unexpected, 3},
        Case{"letter after a literal inside an array", "[truex]", Kind::unexpected, 5},
        Case{"open string", "\"abc", Kind::unexpectedEnd, 0},
        Case{"string ending in a backslash", "\"ab\\", Kind::unexpectedEnd, 0},
        Case{"bad hex digit", R"("\u12G4")", Kind::unexpected, 5},
        Case{"short escape at the end", "\"\\u12", Kind::unexpected, 5},
        Case{"bad second escape", R"("\ud83d\uZZZZ")", Kind::unexpected, 9},
        Case{"lone minus", "-", Kind::unexpected, 1},
        Case{"exponent without digits", "1e", Kind::unexpected, 2},
        Case{"two points", "1.2.3", Kind::unexpected, 5},
        Case{"positions count code points, not bytes", "[\"\xc3\xb8\xf0\x9f\x91\x8d\", x]", Kind::unexpected, 7},
        Case{"ill-formed byte where a value starts", "[\xff, 1]", Kind::unexpected, 1},
        Case{"nesting one level too deep", QByteArray(OrderedJSON::maximumDepth + 1, '['), Kind::unexpected,
             OrderedJSON::maximumDepth},
        Case{"hostile nesting", QByteArray(200000, '['), Kind::unexpected, OrderedJSON::maximumDepth},
        Case{"hostile object nesting", QByteArray("{\"a\":").repeated(100000), Kind::unexpected, 5 * OrderedJSON::maximumDepth},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto error = errorOf(c.text);
        // Stops before the dereferences below when the text parsed without an error.
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->kind(), c.kind) << error->description().toStdString();
        // The position in an unexpectedEnd row is a filler and is not compared.
        if (c.kind == Kind::unexpected) {
            EXPECT_EQ(error->position(), c.position);
        }
    }
    // Exactly maximumDepth levels are still accepted; together with the one-too-deep row this pins
    // the limit from both sides.
    const QByteArray deepest = QByteArray(OrderedJSON::maximumDepth, '[') + QByteArray(OrderedJSON::maximumDepth, ']');
    EXPECT_NO_THROW(OrderedJSON::parse(deepest));
}

TEST(TemplateFieldOrder, MapsEachTemplateToItsSchemaKeysInDocumentOrder)
{
    using Map = QHash<QString, QStringList>;
    struct Case {
        const char* name;
        QByteArray body;
        Map expected;
    };
    // Repeated schema keys stay in the list, while a repeated id within an element takes its last
    // value. An empty schema yields an entry with an empty list, unlike a null or missing one,
    // which yields no entry. The broken body ends after a comma, and the complete element before
    // it is dropped too.
    const std::array cases{
        Case{"keys in document order, duplicates kept", R"([{"id":"t1","input_schema":{"z":{},"a":{},"m":{},"a":{}}}])",
             Map{{QStringLiteral("t1"), {u"z"_s, u"a"_s, u"m"_s, u"a"_s}}}},
        Case{"id after the schema, later id wins", R"([{"input_schema":{"b":1,"a":2},"id":"x","id":"t2"}])",
             Map{{QStringLiteral("t2"), {u"b"_s, u"a"_s}}}},
        Case{
            "numeric id, null or missing schema give nothing; empty schema gives an empty list",
            R"([{"id":5,"input_schema":{"a":1}},{"id":"n","input_schema":null},{"id":"m"},{"id":"e","input_schema":{}},7,[],{}])",
            Map{{QStringLiteral("e"), {}}}},
        Case{"a later element with the same id replaces the earlier",
             R"([{"id":"t","input_schema":{"a":1}},{"id":"t","input_schema":{"c":1,"b":1}}])",
             Map{{QStringLiteral("t"), {u"c"_s, u"b"_s}}}},
        Case{"top-level object", R"({"id":"t","input_schema":{"a":1}})", Map()},
        Case{"empty body", "", Map()},
        Case{"broken body", R"([{"id":"t","input_schema":{"a":1}},)", Map()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Empty and broken bodies must come back as an empty map; an exception escaping from here
        // would fail the test.
        EXPECT_EQ(TemplateFieldOrder::fieldOrder(c.body), c.expected);
    }
}
