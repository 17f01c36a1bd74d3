/*
 * Lists, creates, renames and deletes folders. Create and rename return the folder decoded from
 * the answer, so callers need no second fetch, while delete returns nothing.
 */
#include "OrvaneClient/Api/DravikClient.h"

#include <QJsonObject>

namespace orvane {

namespace {
QString folderPath(const QString& folderID)
{
    return QStringLiteral("/api/folders/") + DravikClient::pathSegment(folderID);
}
} // namespace

QCoro::Task<QList<Folder>> DravikClient::listFolders()
{
    co_return decodedList<Folder>(co_await get(QStringLiteral("/api/folders")));
}

QCoro::Task<Folder> DravikClient::createFolder(QString name)
{
    const QJsonObject body{{QStringLiteral("name"), name}};
    co_return decoded<Folder>(co_await post(QStringLiteral("/api/folders"), body));
}

QCoro::Task<Folder> DravikClient::renameFolder(QString folderID, QString name)
{
    const QString path = folderPath(folderID);
    // The PATCH carries the name alone, so the request says nothing about other properties of the
    // folder.
    const QJsonObject body{{QStringLiteral("name"), name}};
    co_return decoded<Folder>(co_await patch(path, body));
}

QCoro::Task<void> DravikClient::deleteFolder(QString folderID)
{
    const QString path = folderPath(folderID);
    co_await deleteResource(path);
}

} // namespace orvane
