/*
 * Composes the log line for a recording that failed to start. The error domain picks one of three
 * code tables, and a code found there is printed with its symbolic name beside the number. The
 * microphone permission and capture mode decide whether a hint about missing access is added at
 * the end. An unknown domain or code costs only the name, since the raw number is printed either
 * way.
 */
#include "OrvaneClient/Presentation/RecordingStartFailure.h"

#include <QStringList>

#include <array>

using namespace Qt::StringLiterals;

namespace orvane {

namespace {

// One table row; name is a view, so it must point at text that outlives the table, as the literals
// here do.
struct NamedCode {
    qint64 code;
    QStringView name;
};

// The codes a capture start meets: a refused or vanished sound server or
// device, a missing encoder or muxer, a rate or layout the echo canceller
// cannot take.
constexpr std::array soundServerCodes{
    NamedCode{1, u"PA_ERR_ACCESS"},    NamedCode{3, u"PA_ERR_INVALID"},
    NamedCode{5, u"PA_ERR_NOENTITY"},  NamedCode{6, u"PA_ERR_CONNECTIONREFUSED"},
    NamedCode{8, u"PA_ERR_TIMEOUT"},   NamedCode{11, u"PA_ERR_CONNECTIONTERMINATED"},
    NamedCode{15, u"PA_ERR_BADSTATE"}, NamedCode{19, u"PA_ERR_NOTSUPPORTED"},
    NamedCode{26, u"PA_ERR_BUSY"},
};
// The last two are negated errno values as Linux numbers them, the others libav's own error codes.
// The sign belongs to the code: a caller must pass -12, not 12.
constexpr std::array ffmpegCodes{
    NamedCode{-1129203192, u"AVERROR_ENCODER_NOT_FOUND"},
    NamedCode{-1481985528, u"AVERROR_MUXER_NOT_FOUND"},
    NamedCode{-1094995529, u"AVERROR_INVALIDDATA"},
    NamedCode{-541478725, u"AVERROR_EOF"},
    NamedCode{-12, u"AVERROR(ENOMEM)"},
    NamedCode{-22, u"AVERROR(EINVAL)"},
};
// These codes are negative as well, and are looked up only under the echo canceller's domain.
constexpr std::array echoCancellerCodes{
    NamedCode{-1, u"kUnspecifiedError"},
    NamedCode{-2, u"kCreationFailedError"},
    NamedCode{-6, u"kBadParameterError"},
    NamedCode{-7, u"kBadSampleRateError"},
    NamedCode{-8, u"kBadDataLengthError"},
    NamedCode{-9, u"kBadNumberChannelsError"},
    NamedCode{-11, u"kStreamParameterNotSetError"},
};

// The size is a template parameter because the three tables differ in length. The first match
// wins, so a code listed twice would keep its first name.
template <std::size_t N>
std::optional<QString> find(const std::array<NamedCode, N>& codes, qint64 code)
{
    for (const NamedCode& entry : codes) {
        if (entry.code == code)
            return entry.name.toString();
    }
    return std::nullopt;
}

} // namespace

// The domain texts serve both as the keys audioErrorName() compares and as the words printed in
// the log line, so callers should take them from here rather than spell them out.
QString AudioErrorDomain::soundServer()
{
    return u"PulseAudio"_s;
}

QString AudioErrorDomain::ffmpeg()
{
    return u"FFmpeg"_s;
}

QString AudioErrorDomain::echoCanceller()
{
    return u"WebRTCAudioProcessing"_s;
}

// The domain is compared exactly and selects the table first, because the same number can mean
// different things in different libraries.
std::optional<QString> audioErrorName(const QString& errorDomain, qint64 code)
{
    if (errorDomain == AudioErrorDomain::soundServer())
        return find(soundServerCodes, code);
    if (errorDomain == AudioErrorDomain::ffmpeg())
        return find(ffmpegCodes, code);
    if (errorDomain == AudioErrorDomain::echoCanceller())
        return find(echoCancellerCodes, code);
    return std::nullopt;
}

std::optional<QString> recordingStartFailureHint(const QString& micPermission, const QString& captureMode)
{
    // Permission texts are matched with exact case, and any other status, including an unknown
    // one, gives no hint.
    const bool notGranted = micPermission == u"denied" || micPermission == u"notDetermined" || micPermission == u"restricted";
    // The mode is matched in lower case, so "systemAndMic" becomes "systemandmic" and counts as
    // using the microphone.
    if (!notGranted || !captureMode.toLower().contains(u"mic"))
        return std::nullopt;
    return u"microphone access not granted ("_s + micPermission + u") \u2014 likely cause of the audio init failure"_s;
}

QString recordingStartFailureDiagnostic(const QString& errorDomain, qint64 errorCode, const QString& errorDescription,
                                        const QString& micPermission, const QString& screenPermission, const QString& captureMode,
                                        const std::optional<QString>& inputDevice)
{
    QString code = QString::number(errorCode);
    // With PulseAudio and code 6 the part reads "error=PulseAudio(6 PA_ERR_CONNECTIONREFUSED)";
    // code 7 is not in the table and stays "error=PulseAudio(7)".
    if (const std::optional<QString> name = audioErrorName(errorDomain, errorCode))
        code += u' ' + *name;
    QStringList parts{
        u"recording start failed"_s,
        u"micPermission="_s + micPermission,
        u"screenPermission="_s + screenPermission,
        u"captureMode="_s + captureMode,
        u"inputDevice="_s + inputDevice.value_or(u"nil"_s),
        u"error="_s + errorDomain + u'(' + code + u')',
        u"detail="_s + errorDescription,
    };
    // Added last and only when there is one, so the parts before it keep their order.
    if (const std::optional<QString> hint = recordingStartFailureHint(micPermission, captureMode))
        parts.append(u"hint="_s + *hint);
    return parts.join(u' ');
}

} // namespace orvane
