#pragma once

#include "OrvaneClient/Wire/DictionaryExportEntry.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace orvane {

// The dictionary's export and import file: a JSON array of entries with the
// camelCase keys, as the back-end exports it.
struct DictionaryFile {
    static constexpr qint64 maxBytes = 2'000'000;
    static constexpr qsizetype maxEntries = 10'000;
    static const QString proposedName;

    static const QString tooLargeText;
    static const QString invalidText;
    static const QString tooManyText;
    static const QString unreadableText;
    static const QString exportFailedText;

    // The entries of a file, or the sentence that says why it cannot be
    // imported; never both.
    struct Reading {
        std::optional<QList<DictionaryExportEntry>> entries;
        QString error;
    };

    // The size is checked before a byte is read, so a file far too large
    // never reaches memory; then the bytes are decoded.
    static Reading read(const QString& path);
    // The whole array or nothing: one element that does not decode makes the
    // file invalid.
    static Reading decode(const QByteArray& bytes);
    // Replaces the file only once every byte is written, so a failed export
    // leaves what was there before.
    static bool write(const QString& path, const QByteArray& bytes);
};

} // namespace orvane
