/*
 * Chooses the paused sentence by where the recording can continue. Resuming here is tested first,
 * so a device label is named only when this client cannot resume.
 */
#include "OrvaneClient/Presentation/PausedResumeCopy.h"

#include "OrvaneClient/Presentation/ResumeAffordance.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace orvane {

QString PausedResumeCopy::sentence(const ResumeAffordance& affordance)
{
    if (affordance.canPerformHere())
        return QCoreApplication::translate("PausedResumeCopy", "Pauset.");
    if (affordance.deviceLabel)
        return QCoreApplication::translate("PausedResumeCopy", "Pauset \u2014 fortsett på %1.").arg(*affordance.deviceLabel);
    return QCoreApplication::translate("PausedResumeCopy", "Pauset \u2014 kan ikke fortsettes her.");
}

} // namespace orvane
