/*
 * Builds the trash's retention sentence on the first call and returns that same string afterwards,
 * so translators must be installed before anyone asks for it.
 */
#include "OrvaneClient/Presentation/TrashResidencyCopy.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace orvane {

const QString& TrashResidencyCopy::sentence()
{
    static const QString text =
        QCoreApplication::translate("TrashResidencyCopy", "Slettede notater kan hentes tilbake i inntil %1 dager. "
                                                          "Organisasjonens egne regler kan slette dem tidligere.")
            .arg(residencyDays);
    return text;
}

} // namespace orvane
