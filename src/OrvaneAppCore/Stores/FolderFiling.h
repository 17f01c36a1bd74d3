#pragma once

#include "OrvaneClient/Wire/Folder.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace orvane {

class DravikClient;

// Files a session into a folder that does not exist yet, in one step for the
// caller.
struct FolderFiling {
    // Creates the folder, then moves the session into it. Every client error
    // reaches the caller; a failed move leaves the new folder on the server
    // and the session where it was.
    static QCoro::Task<Folder> createAndFile(DravikClient& client, QString name, QString sessionID);
};

} // namespace orvane
