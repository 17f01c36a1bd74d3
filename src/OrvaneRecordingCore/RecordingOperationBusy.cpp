/*
 * Describes a refused operation as text, with the in-flight one in quotes.
 */
#include "OrvaneRecordingCore/RecordingOperationBusy.h"

namespace orvane {

QString RecordingOperationBusy::description() const
{
    return QStringLiteral("RecordingOperationBusy(inFlight: \"") + m_inFlight + QStringLiteral("\")");
}

} // namespace orvane
