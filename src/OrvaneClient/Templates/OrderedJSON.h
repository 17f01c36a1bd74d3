#pragma once

#include "OrvanePlatform/OrvaneError.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <variant>
#include <vector>

namespace orvane {

// A JSON reader that keeps the order of object keys (and repeated keys),
// which the platform's JSON objects do not.
struct OrderedJSON {
    struct Pair;

    struct Null {
        friend bool operator==(const Null&, const Null&) = default;
    };

    struct Value {
        using Object = std::vector<Pair>;
        using Array = std::vector<Value>;
        using Storage = std::variant<Object, Array, QString, double, bool, Null>;
        Storage data;

        bool isObject() const { return std::holds_alternative<Object>(data); }
        bool isArray() const { return std::holds_alternative<Array>(data); }
        bool isString() const { return std::holds_alternative<QString>(data); }
        const Object* object() const { return std::get_if<Object>(&data); }
        const Array* array() const { return std::get_if<Array>(&data); }
        const QString* string() const { return std::get_if<QString>(&data); }
        const double* number() const { return std::get_if<double>(&data); }
        const bool* boolean() const { return std::get_if<bool>(&data); }

        // Numbers compare as doubles, so NaN never equals itself and 0 equals -0.
        friend bool operator==(const Value& a, const Value& b);
    };

    struct Pair {
        QString key;
        Value value;
        friend bool operator==(const Pair& a, const Pair& b);
    };

    class ParseError : public OrvaneError {
    public:
        enum class Kind { unexpected, unexpectedEnd };

        static ParseError unexpected(std::int64_t position) { return ParseError(Kind::unexpected, position); }
        static ParseError unexpectedEnd() { return ParseError(Kind::unexpectedEnd, 0); }

        Kind kind() const { return m_kind; }
        // Index, in Unicode code points of the decoded text, of the first
        // character the reader could not use.
        std::int64_t position() const { return m_position; }
        QString description() const override;

    private:
        ParseError(Kind kind, std::int64_t position) : m_kind(kind), m_position(position) {}
        Kind m_kind;
        std::int64_t m_position;
    };

    // Arrays and objects nested deeper than this fail as unexpected at the
    // bracket that goes too deep, so a hostile body cannot exhaust the stack.
    static constexpr int maximumDepth = 512;

    // Reads the first value of the bytes (anything after it is ignored).
    // Ill-formed UTF-8 becomes U+FFFD. Throws ParseError.
    static Value parse(const QByteArray& bytes);
};

} // namespace orvane
