#pragma once

#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <variant>

namespace orvane {

// One entered template field value: a text or a list of texts.
class FieldValue {
public:
    // The empty text, so maps of values can hand out a default.
    FieldValue() = default;

    static FieldValue string(QString text) { return FieldValue(Storage(std::in_place_index<0>, std::move(text))); }
    static FieldValue stringArray(QStringList texts) { return FieldValue(Storage(std::in_place_index<1>, std::move(texts))); }

    bool isString() const { return m_value.index() == 0; }
    bool isStringArray() const { return m_value.index() == 1; }
    const QString* asString() const { return std::get_if<0>(&m_value); }
    const QStringList* asStringArray() const { return std::get_if<1>(&m_value); }

    // A text is empty when only space separators and tabs remain after
    // trimming (line breaks count as content); a list when it has no elements.
    bool isEmpty() const;

    // A JSON string or an array of strings; anything else fails with
    // typeMismatch "not string or [string]".
    static FieldValue fromJson(const QJsonValue& value, const QString& path = {});
    QJsonValue toJson() const;

    friend bool operator==(const FieldValue&, const FieldValue&) = default;

private:
    using Storage = std::variant<QString, QStringList>;
    explicit FieldValue(Storage value) : m_value(std::move(value)) {}
    Storage m_value;
};

size_t qHash(const FieldValue& value, size_t seed = 0);

} // namespace orvane
