/*
 * Manages dictionary entries, their export and import, and the packs that can be activated or
 * removed. Ids pass through pathSegment before they join a path. Calls that return entries, packs
 * or an import result decode them from JSON, deletes and activation return nothing, and export
 * hands back raw bytes.
 */
#include "OrvaneClient/Api/DravikClient.h"

#include <QJsonArray>
#include <QJsonObject>

namespace orvane {

namespace {
QString entryPath(const QString& entryID)
{
    return QStringLiteral("/api/dictionary/entries/") + DravikClient::pathSegment(entryID);
}

QString packPath(const QString& packID)
{
    return QStringLiteral("/api/dictionary/packs/") + DravikClient::pathSegment(packID);
}
} // namespace

QCoro::Task<QList<DictionaryEntry>> DravikClient::listDictionaryEntries()
{
    co_return decodedList<DictionaryEntry>(co_await get(QStringLiteral("/api/dictionary/entries")));
}

QCoro::Task<DictionaryEntry> DravikClient::createDictionaryEntry(DictionaryEntryCreate entry)
{
    const QJsonObject body = entry.toJson();
    co_return decoded<DictionaryEntry>(co_await post(QStringLiteral("/api/dictionary/entries"), body));
}

// The parameters are taken by value because the coroutine can suspend; its frame then owns them
// even if the caller's arguments are gone.
QCoro::Task<DictionaryEntry> DravikClient::updateDictionaryEntry(QString entryID, DictionaryEntryUpdate update)
{
    const QString path = entryPath(entryID);
    const QJsonObject body = update.toJson();
    co_return decoded<DictionaryEntry>(co_await patch(path, body));
}

QCoro::Task<void> DravikClient::deleteDictionaryEntry(QString entryID)
{
    const QString path = entryPath(entryID);
    co_await deleteResource(path);
}

QCoro::Task<QByteArray> DravikClient::exportDictionary()
{
    // The bytes are not parsed, so the caller gets the export exactly as execute delivered it.
    co_return co_await getData(QStringLiteral("/api/dictionary/export"), "application/json");
}

QCoro::Task<DictionaryImportResult> DravikClient::importDictionary(QList<DictionaryExportEntry> entries)
{
    // The request body is a bare array in list order, not an object; an empty list still posts [].
    QJsonArray body;
    for (const DictionaryExportEntry& entry : entries)
        body.append(entry.toJson());
    co_return decoded<DictionaryImportResult>(co_await post(QStringLiteral("/api/dictionary/import"), body));
}

QCoro::Task<QList<DictionaryPack>> DravikClient::listDictionaryPacks()
{
    co_return decodedList<DictionaryPack>(co_await get(QStringLiteral("/api/dictionary/packs")));
}

QCoro::Task<void> DravikClient::activateDictionaryPack(QString packID)
{
    // The suffix is added after packPath has encoded the id, so its slash stays a path separator.
    const QString path = packPath(packID) + QStringLiteral("/activate");
    co_await postWithoutBody(path);
}

QCoro::Task<void> DravikClient::removeDictionaryPack(QString packID)
{
    const QString path = packPath(packID);
    co_await deleteResource(path);
}

} // namespace orvane
