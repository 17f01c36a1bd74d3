/*
 * Maps the state of the recording's sources to warning texts. The sound server is tested first
 * throughout, because its loss outranks a missing microphone, and the results depend on the passed
 * flags alone.
 */
#include "OrvaneClient/Presentation/CaptureSourceWarning.h"

#include "OrvaneClient/Presentation/LiveCaptureWord.h"

#include <QCoreApplication>

namespace orvane {

bool CaptureSourceWarning::recordsNothing(const Sources& sources)
{
    // A missing microphone is not enough by itself: with system audio recorded, the recording
    // still has a source.
    return sources.soundServerLost || (sources.microphoneMissing && !sources.systemAudioRecorded);
}

std::optional<QString> CaptureSourceWarning::message(const Sources& sources)
{
    if (sources.soundServerLost)
        return QCoreApplication::translate("CaptureSourceWarning",
                                           "Opptaket står stille: lydsystemet på maskinen svarer ikke. "
                                           "Opptaket fortsetter av seg selv når lyden er tilbake.");
    if (!sources.microphoneMissing)
        return std::nullopt;
    // The sound server is there and the microphone is not, so system audio alone decides between
    // standing still and going on.
    if (!sources.systemAudioRecorded)
        return QCoreApplication::translate("CaptureSourceWarning",
                                           "Mikrofonen er borte: opptaket står stille. "
                                           "Koble til en mikrofon, så fortsetter opptaket med den.");
    return QCoreApplication::translate("CaptureSourceWarning",
                                       "Mikrofonen er borte: opptaket fortsetter med bare systemlyden. "
                                       "Koble til en mikrofon, så tas den i bruk med en gang.");
}

std::optional<QString> CaptureSourceWarning::shortLabel(const Sources& sources)
{
    if (sources.soundServerLost)
        return label(LiveCaptureWord::noAudio);
    // This label is the same with and without system audio; message tells the two apart.
    if (sources.microphoneMissing)
        return QCoreApplication::translate("CaptureSourceWarning", "Ingen mikrofon");
    return std::nullopt;
}

} // namespace orvane
