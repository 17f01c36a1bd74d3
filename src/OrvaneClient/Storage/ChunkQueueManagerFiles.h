#pragma once

#include "OrvaneClient/Storage/ChunkQueueManager.h"
#include "OrvaneClient/Storage/ChunkQueueWalRepair.h"

#include <QString>
#include <QTemporaryDir>

namespace orvane {

// What the ChunkQueueManager*.cpp files share: the names of the queue's
// files and the copy a damaged log is read through. The manager's work is
// spread over them by job: opening and closing, rescuing what a damaged
// file holds, and the quarantine. Internal to this module.
namespace ChunkQueueFileNames {
inline const QString quarantineMark = QStringLiteral("__q");
inline const QString databaseSuffix = QStringLiteral(".db");
} // namespace ChunkQueueFileNames

struct ChunkQueueManager::RepairedCopy {
    QTemporaryDir folder;
    QString file;
    ChunkQueueWalRepair::Report report;

    explicit RepairedCopy(const QString& folderTemplate) : folder(folderTemplate) {}
};

} // namespace orvane
