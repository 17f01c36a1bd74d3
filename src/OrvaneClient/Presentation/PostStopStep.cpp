#include "OrvaneClient/Presentation/PostStopStep.h"

using namespace Qt::StringLiterals;

namespace orvane {

QString label(PostStopStep step)
{
    switch (step) {
    case PostStopStep::sendingTail:
        break;
    case PostStopStep::preservedTail:
        return u"Noe lyd ble ikke sendt \u2014 bevart lokalt"_s;
    case PostStopStep::transcribing:
        return u"Skriver ut lyden"_s;
    case PostStopStep::makingNote:
        return u"Lager notat"_s;
    case PostStopStep::done:
        return u"Klar"_s;
    case PostStopStep::transcriptionFailed:
        return u"Utskriften feilet"_s;
    case PostStopStep::noteFailed:
        return u"Notatet feilet"_s;
    }
    return postStopFallbackLabel();
}

QString postStopFallbackLabel()
{
    return u"Lagrer"_s;
}

} // namespace orvane
