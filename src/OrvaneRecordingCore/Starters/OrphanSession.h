#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace orvane {

class DravikClient;

// Moves a session that a failed start left behind to the trash. Its own
// failure is swallowed: the caller reports the error of the step that failed.
QCoro::Task<void> deleteOrphanSession(DravikClient& client, QString sessionID);

} // namespace orvane
