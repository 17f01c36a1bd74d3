/*
 * Parses JSON bytes into a tree of values in which object members keep their order and repeated
 * keys. The bytes are first decoded into code points, then a recursive reader walks them with one
 * position that only moves forward. Each container, string or literal is entered on its first
 * character and left just past its last, which lets the methods follow one another without passing
 * positions around. Positions in errors therefore count code points, not bytes, and the first
 * error ends the parse.
 */
#include "OrvaneClient/Templates/OrderedJSON.h"

#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace orvane {

// Pairs are compared in sequence, so two objects with the same members in a different order are
// unequal.
bool operator==(const OrderedJSON::Value& a, const OrderedJSON::Value& b)
{
    return a.data == b.data;
}

bool operator==(const OrderedJSON::Pair& a, const OrderedJSON::Pair& b)
{
    return a.key == b.key && a.value == b.value;
}

QString OrderedJSON::ParseError::description() const
{
    if (m_kind == Kind::unexpectedEnd)
        return QStringLiteral("Unexpected end of JSON text");
    return QStringLiteral("Unexpected character at position ") + QString::number(m_position);
}

namespace {

constexpr char32_t replacement = 0xFFFD;

// UTF-8 decoding that replaces each maximal ill-formed subpart with one
// U+FFFD, the substitution practice the Unicode standard recommends.
std::u32string decodeUtf8(const QByteArray& bytes)
{
    std::u32string out;
    out.reserve(static_cast<size_t>(bytes.size()));
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.constData());
    const size_t n = static_cast<size_t>(bytes.size());
    size_t i = 0;
    while (i < n) {
        const unsigned char b0 = s[i];
        if (b0 < 0x80) {
            out.push_back(b0);
            ++i;
            continue;
        }
        int need = 0;
        char32_t cp = 0;
        // These bounds apply to the first continuation byte only. They are narrowed after E0 and
        // F0 to refuse overlong forms, after ED to refuse surrogates, and after F4 to stay within
        // U+10FFFF.
        unsigned char lo = 0x80, hi = 0xBF;
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            need = 1;
            cp = b0 & 0x1F;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            need = 2;
            cp = b0 & 0x0F;
            if (b0 == 0xE0)
                lo = 0xA0;
            else if (b0 == 0xED)
                hi = 0x9F;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            need = 3;
            cp = b0 & 0x07;
            if (b0 == 0xF0)
                lo = 0x90;
            else if (b0 == 0xF4)
                hi = 0x8F;
        } else {
            // A stray continuation byte, C0, C1 or a byte from F5 up cannot start a sequence, so
            // it is replaced alone.
            out.push_back(replacement);
            ++i;
            continue;
        }
        size_t j = i + 1;
        bool ok = true;
        for (int k = 0; k < need; ++k, ++j) {
            const unsigned char lower = (k == 0) ? lo : 0x80;
            const unsigned char upper = (k == 0) ? hi : 0xBF;
            if (j >= n || s[j] < lower || s[j] > upper) {
                ok = false;
                break;
            }
            // Each continuation byte adds six bits: C3 A5 starts with 3 and becomes 3 * 64 + 37 =
            // 229, the letter "å".
            cp = (cp << 6) | (s[j] & 0x3F);
        }
        out.push_back(ok ? cp : replacement);
        // After a failure j is still on the byte that did not fit, which is then read afresh: E2
        // 82 41 gives one U+FFFD followed by "A".
        i = j;
    }
    return out;
}

// Made on first use and shared from then on. Number reading needs it because plain strtod follows
// the process locale, where a decimal comma would make "1.5" stop at the dot.
locale_t cLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

class Reader {
public:
    explicit Reader(std::u32string text) : m_text(std::move(text)) {}

    OrderedJSON::Value readTopLevel()
    {
        OrderedJSON::Value value = readValue(0);
        skipWhitespace();
        return value;
    }

private:
    using Value = OrderedJSON::Value;
    using ParseError = OrderedJSON::ParseError;

    std::int64_t length() const { return static_cast<std::int64_t>(m_text.size()); }
    bool atEnd() const { return m_pos >= length(); }
    char32_t current() const { return m_text[static_cast<size_t>(m_pos)]; }

    static bool isWhitespace(char32_t c) { return c == U' ' || c == U'\n' || c == U'\t' || c == U'\r'; }

    void skipWhitespace()
    {
        while (!atEnd() && isWhitespace(current()))
            ++m_pos;
    }

    // The depth is the number of containers around this value. Only a bracket or brace raises it,
    // so a scalar inside the deepest permitted container is still read.
    Value readValue(int depth)
    {
        skipWhitespace();
        if (atEnd())
            throw ParseError::unexpectedEnd();
        switch (current()) {
        case U'{':
            return readObject(depth + 1);
        case U'[':
            return readArray(depth + 1);
        case U'"':
            return Value{readString()};
        case U't':
            readLiteral(U"true");
            return Value{Value::Storage(std::in_place_type<bool>, true)};
        case U'f':
            readLiteral(U"false");
            return Value{Value::Storage(std::in_place_type<bool>, false)};
        case U'n':
            readLiteral(U"null");
            return Value{OrderedJSON::Null{}};
        default:
            // Any other character is tried as a number. This is also what refuses a trailing
            // comma: in "[1,]" the closing bracket gives an empty run, and the error names
            // position 3.
            return Value{Value::Storage(std::in_place_type<double>, readNumber())};
        }
    }

    void readLiteral(std::u32string_view literal)
    {
        for (char32_t expected : literal) {
            // A text that ends inside a literal is reported at its end, so "tru" fails at position
            // 3.
            if (atEnd())
                throw ParseError::unexpected(length());
            if (current() != expected)
                throw ParseError::unexpected(m_pos);
            ++m_pos;
        }
    }

    Value readObject(int depth)
    {
        Value::Object pairs;
        readMembers(depth, U'}', [&] {
            skipWhitespace();
            if (atEnd() || current() != U'"')
                throw ParseError::unexpected(m_pos);
            QString key = readString();
            skipWhitespace();
            if (atEnd() || current() != U':')
                throw ParseError::unexpected(m_pos);
            ++m_pos;
            Value value = readValue(depth);
            pairs.push_back(OrderedJSON::Pair{std::move(key), std::move(value)});
        });
        return Value{std::move(pairs)};
    }

    Value readArray(int depth)
    {
        Value::Array elements;
        readMembers(depth, U']', [&] { elements.push_back(readValue(depth)); });
        return Value{std::move(elements)};
    }

    // Objects and arrays differ only in what one member is; the brackets,
    // commas and the depth limit are read alike.
    template <typename ReadMember>
    void readMembers(int depth, char32_t close, ReadMember readMember)
    {
        // Checked before the bracket is passed, so the error points at it and the recursion stays
        // bounded. The outermost container has depth 1, hence exactly maximumDepth levels are
        // accepted.
        if (depth > OrderedJSON::maximumDepth)
            throw ParseError::unexpected(m_pos);
        ++m_pos;
        skipWhitespace();
        // An empty container has to be settled before the loop, which demands a member on every
        // round, including the one after a comma.
        if (!atEnd() && current() == close) {
            ++m_pos;
            return;
        }
        while (true) {
            readMember();
            skipWhitespace();
            if (atEnd())
                throw ParseError::unexpected(length());
            if (current() == U',') {
                ++m_pos;
                continue;
            }
            if (current() == close) {
                ++m_pos;
                return;
            }
            throw ParseError::unexpected(m_pos);
        }
    }

    static void append(QString& out, char32_t cp)
    {
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            cp = replacement;
        // QString holds UTF-16, so a code point above U+FFFF takes two units.
        if (QChar::requiresSurrogates(cp)) {
            out.append(QChar(QChar::highSurrogate(cp)));
            out.append(QChar(QChar::lowSurrogate(cp)));
        } else {
            out.append(QChar(static_cast<char16_t>(cp)));
        }
    }

    // Reads exactly four digits of either case, so "00E5" gives 14 * 16 + 5 = 229. An error leaves
    // the position on the character that is no digit.
    unsigned readHex4()
    {
        unsigned value = 0;
        for (int i = 0; i < 4; ++i) {
            if (atEnd())
                throw ParseError::unexpected(length());
            const char32_t c = current();
            unsigned digit;
            if (c >= U'0' && c <= U'9')
                digit = c - U'0';
            else if (c >= U'a' && c <= U'f')
                digit = c - U'a' + 10;
            else if (c >= U'A' && c <= U'F')
                digit = c - U'A' + 10;
            else
                throw ParseError::unexpected(m_pos);
            value = value * 16 + digit;
            ++m_pos;
        }
        return value;
    }

    char32_t readUnicodeEscape()
    {
        const unsigned first = readHex4();
        if (first >= 0xD800 && first <= 0xDBFF) {
            // The length is tested first because the second character is read ahead of the
            // position. Without a following escape nothing more is consumed, and the lone half
            // becomes U+FFFD.
            if (length() - m_pos >= 2 && current() == U'\\' && m_text[static_cast<size_t>(m_pos + 1)] == U'u') {
                m_pos += 2;
                const unsigned second = readHex4();
                // The halves carry ten bits each: D83D and DE00 give 0x10000 + 0x3D * 0x400 +
                // 0x200 = 0x1F600.
                if (second >= 0xDC00 && second <= 0xDFFF)
                    return 0x10000 + (first - 0xD800) * 0x400 + (second - 0xDC00);
                return replacement;
            }
            return replacement;
        }
        if (first >= 0xDC00 && first <= 0xDFFF)
            return replacement;
        return first;
    }

    QString readString()
    {
        // Steps over the opening quote, which both callers have already seen.
        ++m_pos;
        QString out;
        while (true) {
            if (atEnd())
                throw ParseError::unexpectedEnd();
            const char32_t c = current();
            ++m_pos;
            if (c == U'"')
                return out;
            if (c != U'\\') {
                append(out, c);
                continue;
            }
            if (atEnd())
                throw ParseError::unexpectedEnd();
            const char32_t escaped = current();
            ++m_pos;
            switch (escaped) {
            case U'n':
                append(out, U'\n');
                break;
            case U't':
                append(out, U'\t');
                break;
            case U'r':
                append(out, U'\r');
                break;
            case U'b':
                append(out, 0x08);
                break;
            case U'f':
                append(out, 0x0C);
                break;
            case U'u':
                append(out, readUnicodeEscape());
                break;
            default:
                // The quote, backslash and slash stand for themselves, and so does any other
                // escaped character.
                append(out, escaped);
                break;
            }
        }
    }

    // Collects the longest run of number characters and leaves the grammar to strtod_l, so a
    // leading plus sign or leading zeros pass. The cast to char loses nothing because the
    // permitted characters are all ASCII.
    double readNumber()
    {
        static constexpr std::u32string_view numberChars = U"+-0123456789.eE";
        std::string run;
        while (!atEnd() && numberChars.find(current()) != std::u32string_view::npos) {
            run.push_back(static_cast<char>(current()));
            ++m_pos;
        }
        if (run.empty())
            throw ParseError::unexpected(m_pos);
        char* end = nullptr;
        const double value = strtod_l(run.c_str(), &end, cLocale());
        // The whole run must be one number: for "1-2" the conversion stops after the 1, and the
        // error gives the position after the run.
        if (end != run.c_str() + run.size())
            throw ParseError::unexpected(m_pos);
        return value;
    }

    std::u32string m_text;
    std::int64_t m_pos = 0;
};

} // namespace

// Ill-formed UTF-8 does not fail here, as it has become U+FFFD before reading starts. Empty input,
// or whitespace alone, throws unexpectedEnd.
OrderedJSON::Value OrderedJSON::parse(const QByteArray& bytes)
{
    Reader reader(decodeUtf8(bytes));
    return reader.readTopLevel();
}

} // namespace orvane
