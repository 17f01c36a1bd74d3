/*
 * Extends the sentence from PausedResumeCopy with a finalize hint. The hint begins with a space
 * because it is appended straight after the full stop of that sentence.
 */
#include "OrvaneClient/Presentation/PausedFinalizeCopy.h"

#include "OrvaneClient/Presentation/PausedResumeCopy.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace orvane {

QString PausedFinalizeCopy::sentence(const ResumeAffordance& affordance, bool canFinalize)
{
    QString text = PausedResumeCopy::sentence(affordance);
    if (canFinalize)
        text += QCoreApplication::translate(
            "PausedFinalizeCopy",
            " Du kan avslutte opptaket nå \u2014 da skrives lyden som alt er mottatt ut, og notatet kan lages.");
    return text;
}

} // namespace orvane
