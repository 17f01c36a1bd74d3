/*
 * Checks the diagnostic line written when a recording cannot start, and the two parts of it that
 * can also be asked for alone: the microphone hint and the name of an error code. Codes come from
 * the headers of PulseAudio, FFmpeg and WebRTC, so the names are held against the libraries' own
 * values. The tests share no state.
 */
#include "OrvaneClient/Presentation/RecordingStartFailure.h"

#include <gtest/gtest.h>

#include <array>

extern "C" {
#include <libavutil/error.h>
#include <pulse/def.h>
}
#include <webrtc/modules/audio_processing/include/audio_processing.h>

using namespace orvane;
using namespace Qt::StringLiterals;

namespace {

TEST(RecordingStartFailure, TheLineNamesPermissionsModeDeviceAndError)
{
    struct Case {
        const char* name;
        QString domain;
        qint64 code;
        QString mic;
        QString mode;
        // Absent when no input device is named, which the line prints as "nil".
        std::optional<QString> device;
        QString line;
    };
    // Stops right before the microphone value, so each expected line goes on with that value.
    const QString begin = u"recording start failed micPermission="_s;
    // A known code prints its number and then its name, as in "PulseAudio(6
    // PA_ERR_CONNECTIONREFUSED)"; an unknown one prints the number alone, as in "PulseAudio(-1)".
    // The hint comes last and only when the mode is microphone: the fourth row has the same denied
    // permission but captures both sources, so its line ends after the detail.
    const std::array cases{
        Case{"known sound-server code", AudioErrorDomain::soundServer(), PA_ERR_CONNECTIONREFUSED, u"granted"_s, u"both"_s,
             std::nullopt,
             begin + u"granted screenPermission=granted captureMode=both inputDevice=nil "
                     u"error=PulseAudio(6 PA_ERR_CONNECTIONREFUSED) detail=Connection refused"_s},
        Case{"unknown code", AudioErrorDomain::soundServer(), -1, u"granted"_s, u"systemAudio"_s, u"alsa_input.usb-mic"_s,
             begin + u"granted screenPermission=granted captureMode=systemAudio inputDevice=alsa_input.usb-mic "
                     u"error=PulseAudio(-1) detail=Connection refused"_s},
        Case{"microphone denied", AudioErrorDomain::ffmpeg(), AVERROR_ENCODER_NOT_FOUND, u"denied"_s, u"microphone"_s,
             std::nullopt,
             begin + u"denied screenPermission=granted captureMode=microphone inputDevice=nil "
                     u"error=FFmpeg(-1129203192 AVERROR_ENCODER_NOT_FOUND) detail=Connection refused "
                     u"hint=microphone access not granted (denied) \u2014 likely cause of the audio init failure"_s},
        Case{"microphone denied, both sources", AudioErrorDomain::echoCanceller(), webrtc::AudioProcessing::kBadSampleRateError,
             u"denied"_s, u"both"_s, std::nullopt,
             begin + u"denied screenPermission=granted captureMode=both inputDevice=nil "
                     u"error=WebRTCAudioProcessing(-7 kBadSampleRateError) detail=Connection refused"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            recordingStartFailureDiagnostic(c.domain, c.code, u"Connection refused"_s, c.mic, u"granted"_s, c.mode, c.device),
            c.line);
    }
}

TEST(RecordingStartFailure, HintOnlyWhenTheMicrophoneIsNotAllowedAndUsed)
{
    struct Case {
        const char* mic;
        const char* mode;
        bool hint;
    };
    // The permission has to match one of the known refusals exactly: "Denied" with a capital gives
    // no hint, so the rule is not simply "anything but granted". The mode is matched without
    // regard to case, as "Microphone" shows. Modes that do not rest on the microphone alone give
    // no hint, even when access is denied.
    for (const Case c :
         std::array{Case{"denied", "microphone", true}, Case{"notDetermined", "microphone", true},
                    Case{"restricted", "Microphone", true}, Case{"granted", "microphone", false}, Case{"denied", "both", false},
                    Case{"denied", "systemAudio", false}, Case{"Denied", "microphone", false}}) {
        SCOPED_TRACE(std::string(c.mic) + " " + c.mode);
        const auto hint = recordingStartFailureHint(QString::fromUtf8(c.mic), QString::fromUtf8(c.mode));
        EXPECT_EQ(hint.has_value(), c.hint);
        // The text is compared only when there is one, since reading an empty optional is
        // undefined. The permission is repeated in parentheses just as it was passed, for example
        // "(restricted)".
        if (hint) {
            EXPECT_EQ(*hint, u"microphone access not granted ("_s + QString::fromUtf8(c.mic) +
                                 u") \u2014 likely cause of the audio init failure"_s);
        }
    }
}

TEST(RecordingStartFailure, CodeNamesAreTheLibrariesOwn)
{
    struct Case {
        QString domain;
        qint64 code;
        const char* name;
    };
    // Each code is paired with the spelling its library uses. For the errno-based FFmpeg codes
    // that includes the macro, "AVERROR(ENOMEM)", whose value is the negated errno of the
    // platform.
    const std::array cases{
        Case{AudioErrorDomain::soundServer(), PA_ERR_ACCESS, "PA_ERR_ACCESS"},
        Case{AudioErrorDomain::soundServer(), PA_ERR_INVALID, "PA_ERR_INVALID"},
        Case{AudioErrorDomain::soundServer(), PA_ERR_NOENTITY, "PA_ERR_NOENTITY"},
        Case{AudioErrorDomain::soundServer(), PA_ERR_CONNECTIONREFUSED, "PA_ERR_CONNECTIONREFUSED"},
        Case{AudioErrorDomain::soundServer(), PA_ERR_TIMEOUT, "PA_ERR_TIMEOUT"},
        Case{AudioErrorDomain::soundServer(), PA_ERR_CONNECTIONTERMINATED, "PA_ERR_CONNECTIONTERMINATED"},
        Case{AudioErrorDomain::soundServer(), PA_ERR_BADSTATE, "PA_ERR_BADSTATE"},
        Case{AudioErrorDomain::soundServer(), PA_ERR_NOTSUPPORTED, "PA_ERR_NOTSUPPORTED"},
        Case{AudioErrorDomain::soundServer(), PA_ERR_BUSY, "PA_ERR_BUSY"},
        Case{AudioErrorDomain::ffmpeg(), AVERROR_ENCODER_NOT_FOUND, "AVERROR_ENCODER_NOT_FOUND"},
        Case{AudioErrorDomain::ffmpeg(), AVERROR_MUXER_NOT_FOUND, "AVERROR_MUXER_NOT_FOUND"},
        Case{AudioErrorDomain::ffmpeg(), AVERROR_INVALIDDATA, "AVERROR_INVALIDDATA"},
        Case{AudioErrorDomain::ffmpeg(), AVERROR_EOF, "AVERROR_EOF"},
        Case{AudioErrorDomain::ffmpeg(), AVERROR(ENOMEM), "AVERROR(ENOMEM)"},
        Case{AudioErrorDomain::ffmpeg(), AVERROR(EINVAL), "AVERROR(EINVAL)"},
        Case{AudioErrorDomain::echoCanceller(), webrtc::AudioProcessing::kUnspecifiedError, "kUnspecifiedError"},
        Case{AudioErrorDomain::echoCanceller(), webrtc::AudioProcessing::kCreationFailedError, "kCreationFailedError"},
        Case{AudioErrorDomain::echoCanceller(), webrtc::AudioProcessing::kBadParameterError, "kBadParameterError"},
        Case{AudioErrorDomain::echoCanceller(), webrtc::AudioProcessing::kBadSampleRateError, "kBadSampleRateError"},
        Case{AudioErrorDomain::echoCanceller(), webrtc::AudioProcessing::kBadDataLengthError, "kBadDataLengthError"},
        Case{AudioErrorDomain::echoCanceller(), webrtc::AudioProcessing::kBadNumberChannelsError, "kBadNumberChannelsError"},
        Case{AudioErrorDomain::echoCanceller(), webrtc::AudioProcessing::kStreamParameterNotSetError,
             "kStreamParameterNotSetError"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(audioErrorName(c.domain, c.code), QString::fromUtf8(c.name));
    }
    // A code means something only in its own domain.
    EXPECT_EQ(audioErrorName(AudioErrorDomain::ffmpeg(), PA_ERR_ACCESS), std::nullopt);
    // PulseAudio's constants are positive and PA_ERR_ACCESS is 1, so this also shows that the sign
    // counts: a negated code has to be turned positive before it gets a name.
    EXPECT_EQ(audioErrorName(AudioErrorDomain::soundServer(), -1), std::nullopt);
    // A domain outside the three known ones gives no name, whatever the code is.
    EXPECT_EQ(audioErrorName(u"NSOSStatusErrorDomain"_s, -10875), std::nullopt);
}

} // namespace
