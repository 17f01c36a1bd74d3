/*
 * Builds the error's log text, with the running operation's name in quotes.
 */
#include "OrvaneRecordingCore/Coordinator/RecordingOperationBusy.h"

namespace orvane {

QString RecordingOperationBusy::description() const
{
    return QStringLiteral("RecordingOperationBusy(inFlight: \"") + m_inFlight + QStringLiteral("\")");
}

} // namespace orvane
