/*
 * Holds the echo warning's rule and its text. The rule keeps no state, so the answer holds only
 * for the flags passed in.
 */
#include "OrvaneAudioCore/DuplicateCaptureWarningPolicy.h"

#include <QCoreApplication>

namespace orvane {

bool DuplicateCaptureWarningPolicy::shouldWarn(bool bothSourcesSelected, bool microphoneLive, bool systemAudioLive,
                                               bool echoCancellationActive)
{
    return bothSourcesSelected && microphoneLive && systemAudioLive && !echoCancellationActive;
}

QString DuplicateCaptureWarningPolicy::warningText()
{
    // The source text is also the translation key: rewording it detaches existing translations,
    // and without one Qt returns it as written.
    return QCoreApplication::translate("DuplicateCaptureWarningPolicy",
                                       "Mic og systemlyd er begge aktive. Hvis systemlyd spilles på høyttalere kan den også "
                                       "lekke inn i mikrofonen og gi ekko eller dårlig transkripsjon.");
}

} // namespace orvane
