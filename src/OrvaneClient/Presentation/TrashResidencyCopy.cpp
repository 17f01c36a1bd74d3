#include "OrvaneClient/Presentation/TrashResidencyCopy.h"

using namespace Qt::StringLiterals;

namespace orvane {

const QString& TrashResidencyCopy::sentence()
{
    static const QString text = u"Slettede notater kan hentes tilbake i inntil "_s + QString::number(residencyDays) +
                                u" dager. "_s + u"Organisasjonens egne regler kan slette dem tidligere."_s;
    return text;
}

} // namespace orvane
