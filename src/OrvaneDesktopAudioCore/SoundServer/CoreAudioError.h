#pragma once

#include "OrvanePlatform/OrvaneError.h"

#include <QString>

#include <cstdint>

namespace orvane {

// The error of a sound-server property read. The selector is the four-char
// code naming what was read ("dIn ", "dev#", "prs#", "sOut"); the status is
// libpulse's error code. Only propertySize and propertyRead are raised here;
// the other cases exist for callers that switch over every kind.
class CoreAudioError : public OrvaneError {
public:
    enum class Kind {
        propertySize,
        propertyRead,
        tapCreate,
        aggregateDeviceCreate,
        ioProcCreate,
        deviceStart,
        tapFormatUnavailable,
        pcmBufferCreate,
    };

    static CoreAudioError propertySize(std::uint32_t selector, std::int32_t status);
    static CoreAudioError propertyRead(std::uint32_t selector, std::int32_t status);
    CoreAudioError(Kind kind, std::uint32_t selector, std::int32_t status);

    Kind kind() const { return m_kind; }
    std::uint32_t selector() const { return m_selector; }
    std::int32_t status() const { return m_status; }
    QString description() const override;

private:
    Kind m_kind;
    std::uint32_t m_selector;
    std::int32_t m_status;
};

// A selector's four bytes, most significant first, read as text up to the
// first zero byte.
QString fourCharCodeText(std::uint32_t selector);

constexpr std::uint32_t fourCharCode(const char (&text)[5])
{
    return (std::uint32_t(std::uint8_t(text[0])) << 24) | (std::uint32_t(std::uint8_t(text[1])) << 16) |
           (std::uint32_t(std::uint8_t(text[2])) << 8) | std::uint32_t(std::uint8_t(text[3]));
}

} // namespace orvane
