#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QUrl>

namespace orvane {

// Turns a note's Markdown (CommonMark with tables, task lists and
// strikethrough) into the HTML subset that a rich-text TextEdit draws, coloured
// by the design tokens. Raw HTML in the note is dropped; links survive only
// for schemes the desktop may safely open and for citations; images are never
// fetched, their alternative text stands in their place.
struct NoteMarkdownHtml {
    struct Theme {
        QColor text;
        QColor link;
        QColor secondary;
        QColor codeBackground;
        QColor border;
        // Links read like text (the cited note's citation numbers); rich
        // text has no dotted underline, so they keep a plain one.
        bool quietLinks = false;
        // Pixel sizes of the body and of the headings from the first level
        // down; the last serves every deeper level. The note sits under the
        // session's own title, so its headings stay smaller than that.
        int bodySize = 0;
        QList<int> headingSizes;
    };

    // What a citation link of the rendered HTML looks like: the scheme and
    // the index of its span.
    static inline const QString citationScheme = QStringLiteral("orvane-cite");

    // http, https and mailto: the only addresses handed to the desktop.
    static bool isOpenable(const QUrl& url);
    // The span index of an "orvane-cite:<n>" link; none for anything else.
    static std::optional<qint64> citationIndex(const QString& link);

    static QString render(const QString& markdown, const Theme& theme);
};

} // namespace orvane
