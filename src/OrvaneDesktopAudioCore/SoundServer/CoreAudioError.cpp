/*
 * Builds the errors of sound-server property reads and turns any kind of them into text. The two
 * factories fix the kind, and description() then puts the selector, decoded by fourCharCodeText(),
 * and the status into the message.
 */
#include "OrvaneDesktopAudioCore/SoundServer/CoreAudioError.h"

#include <QByteArray>

namespace orvane {

CoreAudioError CoreAudioError::propertySize(std::uint32_t selector, std::int32_t status)
{
    return CoreAudioError(Kind::propertySize, selector, status);
}

CoreAudioError CoreAudioError::propertyRead(std::uint32_t selector, std::int32_t status)
{
    return CoreAudioError(Kind::propertyRead, selector, status);
}

CoreAudioError::CoreAudioError(Kind kind, std::uint32_t selector, std::int32_t status)
    : m_kind(kind),
      m_selector(selector),
      m_status(status)
{
}

QString CoreAudioError::description() const
{
    const QString status = QString::number(m_status);
    // Only the two property kinds name their selector, and the last two leave out the status as
    // well. A kind outside the enumeration falls through to an empty string.
    switch (m_kind) {
    case Kind::propertySize:
        return QStringLiteral("property size failed (") + fourCharCodeText(m_selector) + QStringLiteral("): ") + status;
    case Kind::propertyRead:
        return QStringLiteral("property read failed (") + fourCharCodeText(m_selector) + QStringLiteral("): ") + status;
    case Kind::tapCreate:
        return QStringLiteral("AudioHardwareCreateProcessTap failed: ") + status;
    case Kind::aggregateDeviceCreate:
        return QStringLiteral("AudioHardwareCreateAggregateDevice failed: ") + status;
    case Kind::ioProcCreate:
        return QStringLiteral("AudioDeviceCreateIOProcIDWithBlock failed: ") + status;
    case Kind::deviceStart:
        return QStringLiteral("AudioDeviceStart failed: ") + status;
    case Kind::tapFormatUnavailable:
        return QStringLiteral("tap stream format unavailable");
    case Kind::pcmBufferCreate:
        return QStringLiteral("AVAudioPCMBuffer allocation failed");
    }
    return {};
}

QString fourCharCodeText(std::uint32_t selector)
{
    QByteArray bytes;
    // Shifts of 24, 16, 8 and 0 take the bytes from the top: 0x734f7574 gives 0x73, 0x4f, 0x75,
    // 0x74, which reads "sOut". A selector of zero stops at once and gives an empty text.
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char byte = char((selector >> shift) & 0xff);
        if (byte == 0)
            break;
        bytes.append(byte);
    }
    return QString::fromUtf8(bytes);
}

} // namespace orvane
