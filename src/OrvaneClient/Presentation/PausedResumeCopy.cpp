#include "OrvaneClient/Presentation/PausedResumeCopy.h"

#include "OrvaneClient/Presentation/ResumeAffordance.h"

using namespace Qt::StringLiterals;

namespace orvane {

QString PausedResumeCopy::sentence(const ResumeAffordance& affordance)
{
    if (affordance.canPerformHere())
        return u"Pauset."_s;
    if (affordance.deviceLabel)
        return u"Pauset \u2014 fortsett på "_s + *affordance.deviceLabel + u'.';
    return u"Pauset \u2014 kan ikke fortsettes her."_s;
}

} // namespace orvane
