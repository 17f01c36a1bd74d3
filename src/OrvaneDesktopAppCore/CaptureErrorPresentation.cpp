/*
 * Picks the sentence for a failure by the exception's dynamic type. The pointer overload unwraps
 * its exception and hands it to the reference overload, which words microphone failures itself and
 * passes other exceptions to ErrorPresentation.
 */
#include "OrvaneDesktopAppCore/CaptureErrorPresentation.h"

#include "OrvaneClient/Api/ErrorPresentation.h"
#include "OrvaneDesktopAudioCore/Capture/MicrophoneCapture.h"

#include <QCoreApplication>

namespace orvane {

QString CaptureErrorPresentation::message(const std::exception& error)
{
    const auto* microphone = dynamic_cast<const MicrophoneCapture::CaptureError*>(&error);
    if (!microphone)
        return ErrorPresentation::message(error);
    // The chosen source is gone, or is what a sink plays: another choice helps.
    if (microphone->kind() == MicrophoneCapture::CaptureError::Kind::setDeviceFailed)
        return QCoreApplication::translate("CaptureErrorPresentation",
                                           "Den valgte mikrofonen kunne ikke brukes. Velg en annen mikrofon og prøv igjen.");
    return QCoreApplication::translate("CaptureErrorPresentation",
                                       "Mikrofonen kunne ikke startes. Sjekk at en mikrofon er koblet til, og prøv igjen.");
}

QString CaptureErrorPresentation::message(std::exception_ptr error)
{
    // Rethrowing a null exception_ptr is undefined behaviour, so null has to leave before the try.
    if (!error)
        return ErrorPresentation::message(error);
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return message(e);
    } catch (...) {
    }
    // Past the null check, only a thrown value not derived from std::exception, such as an int,
    // gets here.
    return ErrorPresentation::message(error);
}

} // namespace orvane
