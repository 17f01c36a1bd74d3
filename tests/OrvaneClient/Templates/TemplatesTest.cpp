/*
 * Checks how templates are read from wire JSON, written back, reordered and merged. Most tests
 * walk a table of rows: each row's JSON is parsed by WireJson, handed to a type's fromJson, and
 * the result or the thrown WireDecodingError is compared with the row. Schema field order gets its
 * own path, because the parsed object loses it: the key order is taken from the raw bytes and
 * applied to the decoded template afterwards. The last test merges the schemas of several
 * templates built by hand.
 */
#include "OrvaneClient/Templates/AttachTemplateBody.h"
#include "OrvaneClient/Templates/CategoryCarrying.h"
#include "OrvaneClient/Templates/FieldValue.h"
#include "OrvaneClient/Templates/InputTypeDeclaring.h"
#include "OrvaneClient/Templates/LibraryTemplate.h"
#include "OrvaneClient/Templates/TemplateFieldOrder.h"
#include "OrvaneClient/Templates/TemplateSchemaMerge.h"
#include "OrvaneClient/Templates/UserTemplate.h"
#include "OrvaneClient/Wire/WireJson.h"

#include "../Wire/WireFixture.h"

#include <gtest/gtest.h>

#include <array>

using namespace Qt::StringLiterals;

using namespace orvane;

// Checked at compile time: if either template type stops meeting one of these concepts, the test
// program no longer builds, so no run is needed to notice.
static_assert(CategoryCarrying<UserTemplate> && CategoryCarrying<LibraryTemplate>);
static_assert(InputTypeDeclaring<UserTemplate> && InputTypeDeclaring<LibraryTemplate>);

namespace {

QJsonValue json(const char* text)
{
    return WireJson::parse(QByteArray(text));
}

// An absent schema and an empty one both give an empty list here, so a test that cares about the
// difference must check inputSchema.has_value() itself.
QStringList schemaKeys(const UserTemplate& t)
{
    QStringList keys;
    for (const auto& entry : t.inputSchema.value_or(QList<SchemaFieldEntry>()))
        keys << entry.key;
    return keys;
}

} // namespace

TEST(FieldValue, ReadsATextOrAListOfTexts)
{
    struct Case {
        const char* json;
        std::optional<FieldValue> value;
        bool isEmpty;
    };
    // A row without a value expects reading to throw. Emptiness of a list depends on its length,
    // not its texts: [""] holds one entry and counts as filled, while [] is empty. One wrong
    // element rejects the whole list, as ["a",null] shows.
    const std::array cases{
        Case{R"([""])", FieldValue::stringArray({QString()}), false},
        Case{R"([])", FieldValue::stringArray({}), true},
        Case{R"(["a","b"])", FieldValue::stringArray({QStringLiteral("a"), QStringLiteral("b")}), false},
        Case{R"([1])", std::nullopt, false},
        Case{R"(["a",null])", std::nullopt, false},
        Case{R"([{}])", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        try {
            const FieldValue read = FieldValue::fromJson(json(c.json), QStringLiteral("fields.k"));
            // Reached only when reading did not throw, so a row that should fail is caught here.
            // The opposite mistake, a good row that throws, is caught by the first check in the
            // handler.
            ASSERT_TRUE(c.value.has_value());
            EXPECT_EQ(read, *c.value);
            EXPECT_EQ(read.isEmpty(), c.isEmpty);
            EXPECT_EQ(test::canonical(read.toJson()), test::canonical(json(c.json)));
        } catch (const WireDecodingError& e) {
            EXPECT_FALSE(c.value.has_value());
            EXPECT_EQ(e.kind(), WireDecodingError::Kind::typeMismatch);
            // The detail and path are the same wherever the bad element sits: the error names the
            // field, fields.k, and not an index in the list.
            EXPECT_EQ(e.detail(), QStringLiteral("not string or [string]"));
            EXPECT_EQ(e.codingPath(), QStringLiteral("fields.k"));
        }
    }
    for (const QJsonValue& scalar : {QJsonValue(QJsonValue::Null), QJsonValue(1), QJsonValue(false), QJsonValue(QJsonObject())})
        EXPECT_THROW(FieldValue::fromJson(scalar), WireDecodingError);

    struct TextCase {
        QString text;
        bool isEmpty;
    };
    // Spaces, tabs, the no-break space and the em space count as blank, but a line break does not:
    // "\n" is a filled value. Replacing the rule with a plain trim would change that row.
    const std::array texts{
        TextCase{QString(), true},
        TextCase{QStringLiteral(" \t\u00a0\u2003"), true},
        TextCase{QStringLiteral("\n"), false},
        TextCase{QStringLiteral(" x "), false},
    };
    for (const TextCase& c : texts) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(FieldValue::fromJson(QJsonValue(c.text)).isEmpty(), c.isEmpty);
    }
    // A text and a list holding just that text stay distinct in both equality and hash, so the
    // form of the value has to take part in each.
    EXPECT_NE(FieldValue::string(QStringLiteral("a")), FieldValue::stringArray({QStringLiteral("a")}));
    EXPECT_NE(qHash(FieldValue::string(QStringLiteral("a"))), qHash(FieldValue::stringArray({QStringLiteral("a")})));
}

TEST(UserTemplate, ReadsWithDefaultsLenientMembersAndATolerantSchema)
{
    struct Case {
        const char* name;
        const char* json;
        bool reads;
        QString type;
        std::optional<QString> category;
        std::optional<QStringList> schemaKeys;
    };
    // Members differ in strictness. A wrong type in category or slug is tolerated, but in
    // description or use_count it fails the whole template, as does a missing name. A schema that
    // is null, an array or a text reads as absent, while {} reads as present with no fields.
    // Inside a schema, an unreadable field is dropped alone: of the six fields in the last row
    // only "kept" remains.
    const std::array cases{
        Case{"defaults", R"({"id":"t","name":"N"})", true, QStringLiteral("custom"), std::nullopt, std::nullopt},
        Case{"numeric category reads as none", R"({"id":"t","name":"N","category":5,"slug":[],"type":"system"})", true,
             QStringLiteral("system"), std::nullopt, std::nullopt},
        Case{"numeric description fails", R"({"id":"t","name":"N","description":5})", false, {}, {}, {}},
        Case{"text use count fails", R"({"id":"t","name":"N","use_count":"1"})", false, {}, {}, {}},
        Case{"missing name fails", R"({"id":"t"})", false, {}, {}, {}},
        Case{"schema null", R"({"id":"t","name":"N","input_schema":null,"category":"Møter"})", true, QStringLiteral("custom"),
             QStringLiteral("Møter"), std::nullopt},
        Case{"schema as an array", R"({"id":"t","name":"N","input_schema":[]})", true, QStringLiteral("custom"), std::nullopt,
             std::nullopt},
        Case{"schema as a text", R"({"id":"t","name":"N","input_schema":"x"})", true, QStringLiteral("custom"), std::nullopt,
             std::nullopt},
        Case{"empty schema", R"({"id":"t","name":"N","input_schema":{}})", true, QStringLiteral("custom"), std::nullopt,
             QStringList()},
        Case{"only readable fields remain",
             R"({"id":"t","name":"N","input_schema":{
                "unknownType":{"type":"number","label":"A"},
                "capitals":{"type":"STRING","label":"B"},
                "noLabel":{"type":"text"},
                "textFlag":{"type":"text","label":"C","optional":"true"},
                "badOptions":{"type":"select","label":"D","options":[1]},
                "kept":{"type":"select","label":"E","options":["a","b"],"optional":true,"advanced":false,"placeholder":"p"}}})",
             true, QStringLiteral("custom"), std::nullopt, QStringList{QStringLiteral("kept")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            const UserTemplate t = UserTemplate::fromJson(json(c.json));
            ASSERT_TRUE(c.reads);
            EXPECT_EQ(t.type, c.type);
            EXPECT_EQ(t.category, c.category);
            EXPECT_FALSE(t.isFavorite);
            EXPECT_EQ(t.useCount, 0);
            // Compared before the keys, since schemaKeys gives the same empty list for an absent
            // schema and for an empty one.
            EXPECT_EQ(t.inputSchema.has_value(), c.schemaKeys.has_value());
            if (c.schemaKeys) {
                EXPECT_EQ(schemaKeys(t), *c.schemaKeys);
            }
        } catch (const WireDecodingError& e) {
            EXPECT_FALSE(c.reads) << e.description().toStdString();
        }
    }

    const auto kept = UserTemplate::fromJson(json(
        R"({"id":"t","name":"N","use_count":9007199254740993,"input_schema":{"k":{"type":"date","label":"L","optional":false}}})"));
    // The number is 2^53 + 1, the first whole number a double cannot hold. Passing through a
    // double anywhere on the way would give 9007199254740992 and fail here.
    EXPECT_EQ(kept.useCount, Q_INT64_C(9007199254740993));
    // Refers into kept, which therefore has to outlive every use of field below.
    const SchemaField& field = kept.inputSchema->first().field;
    EXPECT_TRUE(field.isRequired());
    EXPECT_FALSE(field.isAdvanced());
    EXPECT_TRUE(field.isFormField());
    EXPECT_EQ(SchemaField::fromJson(field.toJson()), field);
    // An explicit false is written back, while flags and options that were absent are left out and
    // not written as null.
    EXPECT_EQ(test::canonical(field.toJson()), QByteArray(R"({"label":"L","optional":false,"type":"date"})"));
}

TEST(SchemaField, FlagsAndFormFieldTypes)
{
    struct Case {
        const char* json;
        bool isRequired;
        bool isAdvanced;
        bool isFormField;
    };
    // A field is required unless optional is true, so a missing flag and false mean the same;
    // advanced needs an explicit true. The file, audio and document types are not form fields. The
    // bytes must still tell a missing flag from false after a round trip.
    const std::array cases{
        Case{R"({"type":"string","label":"x"})", true, false, true},
        Case{R"({"type":"text","label":"x","optional":true,"advanced":true})", false, true, true},
        Case{R"({"type":"array","label":"x","optional":false})", true, false, true},
        Case{R"({"type":"file","label":"x"})", true, false, false},
        Case{R"({"type":"audio","label":"x"})", true, false, false},
        Case{R"({"type":"document","label":"x"})", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const SchemaField f = SchemaField::fromJson(json(c.json));
        EXPECT_EQ(f.isRequired(), c.isRequired);
        EXPECT_EQ(f.isAdvanced(), c.isAdvanced);
        EXPECT_EQ(f.isFormField(), c.isFormField);
        EXPECT_EQ(test::canonical(f.toJson()), test::canonical(json(c.json)));
    }
}

TEST(UserTemplate, FieldOrderIsRestoredFromTheRawAnswer)
{
    UserTemplate t = UserTemplate::fromJson(json(
        R"({"id":"t","name":"N","input_schema":{"b":{"type":"text","label":"B"},"a":{"type":"text","label":"A"},"c":{"type":"text","label":"C"}}})"));
    // Entries in the order b, a, c, as a reader that keeps document order would give them.
    t.inputSchema = QList<SchemaFieldEntry>{t.inputSchema->at(1), t.inputSchema->at(0), t.inputSchema->at(2)};
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    ASSERT_EQ(schemaKeys(t), (QStringList{u"b"_s, u"a"_s, u"c"_s}));

    struct Case {
        const char* name;
        std::optional<QStringList> order;
        QStringList keys;
    };
    // Listed keys come first in the listed order, and fields not listed follow in the order they
    // already had: "c, a" applied to b, a, c gives c, a, b. Unknown keys such as x and repeats
    // such as the second c are skipped, so no field is lost or doubled. No order and an empty
    // order both change nothing.
    const std::array cases{
        Case{"c, a", QStringList{u"c"_s, u"a"_s}, {u"c"_s, u"a"_s, u"b"_s}},
        Case{"c, x, c, a, b", QStringList{u"c"_s, u"x"_s, u"c"_s, u"a"_s, u"b"_s}, {u"c"_s, u"a"_s, u"b"_s}},
        Case{"none", std::nullopt, {u"b"_s, u"a"_s, u"c"_s}},
        Case{"empty", QStringList(), {u"b"_s, u"a"_s, u"c"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(schemaKeys(t.withFieldOrder(c.order)), c.keys);
    }
    UserTemplate without = t;
    without.inputSchema.reset();
    EXPECT_FALSE(without.withFieldOrder(QStringList{u"a"_s}).inputSchema.has_value());

    // The whole road: the list answer decoded, then ordered by the raw bytes.
    const QByteArray body =
        R"([{"id":"t","name":"N","input_schema":{"zeta":{"type":"text","label":"Z"},"alpha":{"type":"bogus","label":"A"},"mid":{"type":"date","label":"M"},"beta":{"type":"text","label":"B"}}}])";
    // Built from the bytes, keyed by template id, because QJsonObject sorts its keys and would
    // give beta, mid, zeta. The raw order is zeta, alpha, mid, beta; alpha has an unreadable type
    // and is gone from the decoded schema, so its place in the order is passed over.
    const QHash<QString, QStringList> order = TemplateFieldOrder::fieldOrder(body);
    const UserTemplate decoded = UserTemplate::fromJson(WireJson::parse(body).toArray().at(0));
    EXPECT_EQ(schemaKeys(decoded.withFieldOrder(order.value(decoded.id))), (QStringList{u"zeta"_s, u"mid"_s, u"beta"_s}));
}

TEST(LibraryTemplate, ReadsWithDefaultsAndLenientCategory)
{
    const auto t =
        LibraryTemplate::fromJson(json(R"({"id":"l","name":"N","category":{},"slug":"s","accepted_input_types":["audio"]})"));
    // A category of the wrong type reads as none, as for user templates, while the wrong types in
    // icon and is_deprecated below make reading throw.
    EXPECT_FALSE(t.category.has_value());
    EXPECT_EQ(t.slug, QStringLiteral("s"));
    EXPECT_FALSE(t.isInCollection);
    EXPECT_FALSE(t.isDeprecated);
    EXPECT_EQ(t.acceptedInputTypes, QStringList{QStringLiteral("audio")});
    EXPECT_THROW(LibraryTemplate::fromJson(json(R"({"id":"l","name":"N","icon":1})")), WireDecodingError);
    EXPECT_THROW(LibraryTemplate::fromJson(json(R"({"id":"l","name":"N","is_deprecated":"no"})")), WireDecodingError);
}

TEST(AttachTemplateBody, WritesTheModeOnlyWhenPresent)
{
    EXPECT_EQ(WireJson::encode(AttachTemplateBody{QStringLiteral("t"), std::nullopt}.toJson()),
              QByteArray(R"({"user_template_id":"t"})"));
    const AttachTemplateBody withMode{QStringLiteral("t"), QStringLiteral("auto_if_ready")};
    // Keys are written sorted, so generation_mode comes first whatever the order of the members in
    // the struct.
    EXPECT_EQ(WireJson::encode(withMode.toJson()), QByteArray(R"({"generation_mode":"auto_if_ready","user_template_id":"t"})"));
    EXPECT_EQ(AttachTemplateBody::fromJson(withMode.toJson()), withMode);
    // The template id is mandatory when reading; a mode alone is not enough.
    EXPECT_THROW(AttachTemplateBody::fromJson(json(R"({"generation_mode":"x"})")), WireDecodingError);
}

TEST(TemplateSchemaMerge, FirstTemplateFixesTheFieldAndFlagsNeedEveryTemplate)
{
    const auto entry = [](const char* key, SchemaField::FieldType type, const char* label, std::optional<bool> optional,
                          std::optional<bool> advanced) {
        return SchemaFieldEntry{QString::fromUtf8(key), SchemaField{type, QString::fromUtf8(label), optional, {}, {}, advanced}};
    };
    using T = SchemaField::FieldType;
    UserTemplate a;
    a.inputSchema = QList<SchemaFieldEntry>{
        entry("x", T::text, "X", true, true), entry("y", T::date, "Y of A", true, std::nullopt),
        entry("att", T::audio, "Audio", std::nullopt, std::nullopt), entry("solo", T::string, "S", std::nullopt, std::nullopt)};
    UserTemplate b;
    b.inputSchema = QList<SchemaFieldEntry>{
        entry("y", T::text, "Y of B", true, true), entry("x", T::text, "X2", std::nullopt, true),
        entry("att", T::text, "Att as text", false, std::nullopt), entry("z", T::select, "Z", std::nullopt, std::nullopt)};
    // Has no schema at all. Placed first in the merge, it must neither fix any field nor count as
    // a template lacking a flag.
    UserTemplate none;

    const auto merged = TemplateSchemaMerge::mergedEntries({none, a, b});
    QStringList keys;
    for (const auto& e : merged)
        keys << e.key;
    // Fields keep the place of their first usable appearance. In a, att is audio and so not a form
    // field; it is passed over there and enters from b as text, which puts it after solo.
    EXPECT_EQ(keys, (QStringList{u"x"_s, u"y"_s, u"solo"_s, u"att"_s, u"z"_s}));
    // Type and label come from a, the first template with the field. A flag stays true only if
    // both set it: x is optional in a but not in b, giving false, and advanced in both, giving
    // true. For y the result is the reverse, since a leaves advanced unset.
    EXPECT_EQ(merged.at(0).field, (SchemaField{T::text, QStringLiteral("X"), false, {}, {}, true}));
    EXPECT_EQ(merged.at(1).field, (SchemaField{T::date, QStringLiteral("Y of A"), true, {}, {}, false}));
    // A field found in one template only keeps its flags as they were, unset here, and is not
    // given an explicit false.
    EXPECT_EQ(merged.at(2).field, (SchemaField{T::string, QStringLiteral("S"), {}, {}, {}, {}}));
    EXPECT_EQ(merged.at(3).field.type, T::text);
    EXPECT_TRUE(TemplateSchemaMerge::mergedEntries({}).isEmpty());
    EXPECT_TRUE(TemplateSchemaMerge::mergedEntries({none}).isEmpty());
}
