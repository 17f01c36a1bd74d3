#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>

namespace orvane {

// Citation markup in a note's Markdown: the `cite` element with "data-"
// attributes and the upper-case `CIT` element (also used alone as a marker
// after the sentence it cites). Parsing yields the Markdown without markup
// and the cited passages in it.
struct NoteCitations {
    struct Ref {
        enum class Kind { seg, page, chunk };

        Kind kind = Kind::seg;
        qint64 value = 0;
        // A run of word characters, never empty when present.
        std::optional<QString> src;

        static std::optional<Kind> kindFromRawValue(const QString& text);
        static QString rawValue(Kind kind);

        friend bool operator==(const Ref&, const Ref&) = default;
    };

    struct Span {
        // Half-open range of UTF-16 offsets into cleanMarkdown; both ends lie
        // on grapheme-cluster boundaries.
        qsizetype start = 0;
        qsizetype end = 0;
        QString text;
        Ref ref;

        friend bool operator==(const Span&, const Span&) = default;
    };

    struct Parsed {
        QString cleanMarkdown;
        QList<Span> spans;

        friend bool operator==(const Parsed&, const Parsed&) = default;
    };

    // Most recent results are kept by the whole Markdown text.
    static constexpr int cacheLimit = 32;

    // Never fails; text without markup comes back unchanged. Safe to call
    // from any thread.
    static Parsed parse(const QString& markdown);
    static QString cleanMarkdown(const QString& markdown) { return parse(markdown).cleanMarkdown; }

    // Parsing without the cache.
    static Parsed parseUncached(const QString& markdown);

    // The reference of a piece of markup of each form, read from its opening
    // tag (the text up to its first ">").
    static std::optional<Ref> citeTagRef(const QString& markup);
    static std::optional<Ref> citTagRef(const QString& markup);

    // The last sentence of the text before a lone `CIT` marker.
    static QString trailingSentence(const QString& text);
};

inline size_t qHash(const NoteCitations::Ref& ref, size_t seed = 0)
{
    return qHashMulti(seed, static_cast<int>(ref.kind), ref.value, ref.src.has_value(), ref.src.value_or(QString()));
}

} // namespace orvane
