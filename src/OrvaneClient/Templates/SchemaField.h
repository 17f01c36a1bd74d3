#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

namespace orvane {

// One input field of a template's schema.
struct SchemaField {
    // Matched exactly, letter case included; there is no case for other words.
    enum class FieldType { string, text, date, array, select, file, audio, document };

    FieldType type = FieldType::string;
    QString label;
    std::optional<bool> optional;
    std::optional<QString> placeholder;
    std::optional<QStringList> options;
    std::optional<bool> advanced;

    bool isRequired() const { return optional != true; }
    bool isAdvanced() const { return advanced == true; }
    // A value typed or picked in a form, not an attached source.
    bool isFormField() const { return isFormFieldType(type); }
    static bool isFormFieldType(FieldType type);

    static std::optional<FieldType> fieldTypeFromRawValue(const QString& text);
    static QString rawValue(FieldType type);

    static SchemaField fromJson(const QJsonValue& value, const QString& path = {});
    // None instead of an error when the field cannot be read.
    static std::optional<SchemaField> fromJsonTolerant(const QJsonValue& value, const QString& path = {});
    QJsonObject toJson() const;

    friend bool operator==(const SchemaField&, const SchemaField&) = default;
};

} // namespace orvane
