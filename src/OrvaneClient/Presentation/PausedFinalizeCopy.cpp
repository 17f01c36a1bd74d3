#include "OrvaneClient/Presentation/PausedFinalizeCopy.h"

#include "OrvaneClient/Presentation/PausedResumeCopy.h"

using namespace Qt::StringLiterals;

namespace orvane {

QString PausedFinalizeCopy::sentence(const ResumeAffordance& affordance, bool canFinalize)
{
    QString text = PausedResumeCopy::sentence(affordance);
    if (canFinalize)
        text += u" Du kan avslutte opptaket nå \u2014 da skrives lyden som alt er mottatt ut, og notatet kan lages."_s;
    return text;
}

} // namespace orvane
