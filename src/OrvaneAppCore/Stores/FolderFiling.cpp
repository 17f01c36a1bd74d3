/*
 * Creates a folder and then moves a session into it, in that order because the move needs the
 * folder's id.
 */
#include "OrvaneAppCore/Stores/FolderFiling.h"

#include "OrvaneClient/Api/DravikClient.h"

namespace orvane {

QCoro::Task<Folder> FolderFiling::createAndFile(DravikClient& client, QString name, QString sessionID)
{
    Folder folder = co_await client.createFolder(std::move(name));
    co_await client.moveSession(std::move(sessionID), folder.id);
    co_return folder;
}

} // namespace orvane
