/*
 * Answers both access questions with one live check that follows the server's default sink to its
 * monitor source. Nothing is cached, so each call opens its own connection and may block while the
 * server answers.
 */
#include "OrvaneDesktopPermissions/SystemScreenCaptureAPI.h"

#include "OrvaneDesktopAudioCore/SoundServer/CoreAudioError.h"
#include "OrvaneDesktopAudioCore/SoundServer/SoundServerConnection.h"
#include "OrvanePlatform/OrvaneError.h"

namespace orvane {

namespace {
// The selectors do not affect the lookups; they mark which query failed in the error it throws.
constexpr std::uint32_t outputSelector = fourCharCode("dOut");
constexpr std::uint32_t monitorSelector = fourCharCode("mon ");

bool defaultSinkMonitorIsReachable()
{
    try {
        SoundServerConnection connection(QStringLiteral("Orvane screen-capture access"));
        const auto defaults = connection.serverDefaults();
        if (defaults.defaultSinkName.isEmpty())
            return false;
        const auto sink = connection.sinkByName(defaults.defaultSinkName, outputSelector);
        // The sink can vanish between the two queries, so a missing one is an ordinary no.
        if (!sink || sink->monitorSourceName.isEmpty())
            return false;
        return connection.sourceByName(sink->monitorSourceName, monitorSelector).has_value();
    } catch (const OrvaneError&) {
        return false;
    }
}
} // namespace

bool SystemScreenCaptureAPI::preflightAccess() const
{
    return defaultSinkMonitorIsReachable();
}

bool SystemScreenCaptureAPI::requestAccess()
{
    return defaultSinkMonitorIsReachable();
}

} // namespace orvane
