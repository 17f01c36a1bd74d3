/*
 * Reads, checks and writes the dictionary's JSON file. Reading rejects a bad path or size before
 * the bytes are parsed and converted element by element, and a stage that fails returns a sentence
 * instead of entries. Writing goes through QSaveFile, which replaces the target only on commit.
 */
#include "Dictionary/DictionaryFile.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSaveFile>

#include <exception>

using namespace Qt::StringLiterals;

namespace orvane {

const QString DictionaryFile::proposedName = u"dictionary-export.json"_s;
const QString DictionaryFile::tooLargeText = u"Filen er for stor (maks 2 MB)."_s;
const QString DictionaryFile::invalidText = u"Filen er ikke en gyldig ordbok-eksport."_s;
const QString DictionaryFile::tooManyText = u"For mange oppføringer (maks 10 000)."_s;
const QString DictionaryFile::unreadableText = u"Kunne ikke lese filen."_s;
const QString DictionaryFile::exportFailedText = u"Kunne ikke eksportere ordboken."_s;

DictionaryFile::Reading DictionaryFile::read(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return {std::nullopt, unreadableText};
    // The limit is inclusive: 2,000,000 bytes pass, 2,000,001 do not.
    if (info.size() > maxBytes)
        return {std::nullopt, tooLargeText};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {std::nullopt, unreadableText};
    // One byte past the limit tells a file that grew since it was measured.
    const QByteArray bytes = file.read(maxBytes + 1);
    // A read that fails partway can still return some bytes, so the error state is checked before
    // they are used.
    if (file.error() != QFileDevice::NoError)
        return {std::nullopt, unreadableText};
    if (bytes.size() > maxBytes)
        return {std::nullopt, tooLargeText};
    return decode(bytes);
}

DictionaryFile::Reading DictionaryFile::decode(const QByteArray& bytes)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    // An object at the top level is refused even if it is well-formed JSON; an empty array passes
    // and gives an empty list.
    if (parseError.error != QJsonParseError::NoError || !document.isArray())
        return {std::nullopt, invalidText};
    const QJsonArray array = document.array();
    QList<DictionaryExportEntry> entries;
    entries.reserve(array.size());
    try {
        for (qsizetype i = 0; i < array.size(); ++i)
            entries.append(DictionaryExportEntry::fromJson(array.at(i), u"[%1]"_s.arg(i)));
    } catch (const std::exception&) {
        return {std::nullopt, invalidText};
    }
    // Counted after decoding, so a file that has both a bad element and too many entries is
    // reported as invalid.
    if (entries.size() > maxEntries)
        return {std::nullopt, tooManyText};
    return {std::move(entries), {}};
}

bool DictionaryFile::write(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // A short write counts as failure, and cancelling discards the partial data.
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace orvane
