/*
 * Checks which message the user gets for a failed capture: the microphone errors tried here give
 * Norwegian sentences, another exception keeps its own text, and a null pointer gives the generic
 * message.
 */
#include "OrvaneDesktopAppCore/CaptureErrorPresentation.h"

#include "OrvaneClient/Api/ErrorPresentation.h"
#include "OrvaneDesktopAudioCore/Capture/MicrophoneCapture.h"

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>

using namespace orvane;

TEST(CaptureErrorPresentation, AMicrophoneThatDoesNotStartIsToldInNorwegianAndNothingElseChanges)
{
    using CaptureError = MicrophoneCapture::CaptureError;
    const QString notStarted = QStringLiteral("Mikrofonen kunne ikke startes. Sjekk at en mikrofon er koblet til, og prøv igjen.");
    struct Case {
        const char* name;
        // An exception_ptr carries an error of any type without throwing it, and can be null for
        // the case of no error.
        std::exception_ptr error;
        QString shown;
    };
    // The first two errors carry technical details, "Connection refused" and -5. The exact
    // comparison below fails if either one reaches the user's text.
    const std::array cases{
        Case{"the stream does not start", std::make_exception_ptr(CaptureError::engineStart(QStringLiteral("Connection refused"))),
             notStarted},
        Case{"the chosen source is gone", std::make_exception_ptr(CaptureError::setDeviceFailed(-5)),
             QStringLiteral("Den valgte mikrofonen kunne ikke brukes. Velg en annen mikrofon og prøv igjen.")},
        Case{"no converter", std::make_exception_ptr(CaptureError(CaptureError::Kind::converterCreate)), notStarted},
        Case{"any other failure", std::make_exception_ptr(std::runtime_error("no device")), QStringLiteral("no device")},
        Case{"no error at all", nullptr, ErrorPresentation::genericMessage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CaptureErrorPresentation::message(c.error), c.shown);
    }
}
