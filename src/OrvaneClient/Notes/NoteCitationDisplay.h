#pragma once

#include "OrvaneClient/Notes/NoteCitations.h"
#include "OrvaneClient/Wire/NoteCitationMeta.h"

#include <functional>

namespace orvane {

// The Markdown the note view renders: cited passages followed by bold
// superscript numbers, linked by "kilde://<span index>" when they lead to a source.
struct CitedNoteRendering {
    QString displayMarkdown;
    QList<NoteCitations::Span> spans;

    friend bool operator==(const CitedNoteRendering&, const CitedNoteRendering&) = default;
};

struct NoteCitationDisplay {
    static inline const QString scheme = QStringLiteral("kilde");

    static CitedNoteRendering rendering(const QString& markdown, const QList<NoteCitationMeta>& citationMetadata);
    static QString displayMarkdown(const QString& cleanMarkdown, const QList<NoteCitations::Span>& spans,
                                   const QList<NoteCitationMeta>& citationMetadata);
    static QString displayMarkdown(const QString& cleanMarkdown, const QList<NoteCitations::Span>& spans,
                                   const std::function<bool(const NoteCitations::Span&)>& resolvedBy);
    // link is the address as the Markdown view reports a click: QUrl would
    // read an all-digit host such as "2" as the IPv4 address 0.0.0.2.
    static std::optional<NoteCitations::Span> span(const QString& link, const QList<NoteCitations::Span>& spans);
    static std::optional<qint64> spanIndex(const QString& link);
    static QString superscript(qint64 number);
    static bool canBeLinkLabel(const QString& text);
};

} // namespace orvane
