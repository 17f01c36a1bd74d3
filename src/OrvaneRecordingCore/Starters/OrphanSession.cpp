/*
 * Deletes a session through the client and completes normally even when that call throws.
 */
#include "OrvaneRecordingCore/Starters/OrphanSession.h"

#include "OrvaneClient/Api/DravikClient.h"

namespace orvane {

QCoro::Task<void> deleteOrphanSession(DravikClient& client, QString sessionID)
{
    try {
        co_await client.deleteSession(sessionID);
    } catch (...) {
    }
}

} // namespace orvane
