#pragma once

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace orvane {

// The file name of a delivered note: "<date> <title> — <template>.md", with a
// collision number before the ending when the name is taken.
struct NoteFilename {
    // Most Linux file systems refuse a name longer than this many bytes.
    static constexpr qsizetype maximumNameBytes = 255;

    static QString make(const QDateTime& date, const std::optional<QString>& title, const std::optional<QString>& templateName,
                        const QSet<QString>& existingNames, const QTimeZone& timeZone);

    // Drops every grapheme cluster that holds a path or shell-hostile
    // character or a control/format character, folds double spaces and trims.
    static std::optional<QString> sanitize(const std::optional<QString>& text);
};

} // namespace orvane
