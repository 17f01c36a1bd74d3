/*
 * Supplies the Norwegian label of each step shown after a recording is stopped, along with the
 * fallback text used while the server has not caught up.
 */
#include "OrvaneClient/Presentation/PostStopStep.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace orvane {

QString label(PostStopStep step)
{
    switch (step) {
    case PostStopStep::sendingTail:
        // Sending the tail shares its text with the fallback, so moving between the two does not
        // change what the user reads. Changing the wording in postStopFallbackLabel changes both.
        break;
    case PostStopStep::preservedTail:
        return QCoreApplication::translate("PostStopStep", "Noe lyd ble ikke sendt \u2014 bevart lokalt");
    case PostStopStep::transcribing:
        return QCoreApplication::translate("PostStopStep", "Skriver ut lyden");
    case PostStopStep::makingNote:
        return QCoreApplication::translate("PostStopStep", "Lager notat");
    case PostStopStep::done:
        return QCoreApplication::translate("PostStopStep", "Klar");
    case PostStopStep::transcriptionFailed:
        return QCoreApplication::translate("PostStopStep", "Utskriften feilet");
    case PostStopStep::noteFailed:
        return QCoreApplication::translate("PostStopStep", "Notatet feilet");
    }
    return postStopFallbackLabel();
}

QString postStopFallbackLabel()
{
    return QCoreApplication::translate("PostStopStep", "Lagrer");
}

} // namespace orvane
