/*
 * Asks SystemScreenCaptureAPI for access with a sound server within reach and with an address that
 * leads nowhere, and checks the decision handleScreenRecordingRequest() draws from it. A case
 * first sets the default sink, then redirects PULSE_SERVER, then asks.
 */
#include "OrvaneDesktopPermissions/SystemScreenCaptureAPI.h"
#include "OrvaneDesktopPermissions/ScreenRecordingRequest.h"

#include "OrvaneDesktopAudioCore/SoundServerTestTools.h"

#include <gtest/gtest.h>

#include <array>

namespace orvane {
namespace {

// Points this process at another sound server for its lifetime.
class SoundServerOverride {
public:
    // m_previous reads the variable before the body overwrites it. A null server leaves the
    // environment as it is.
    explicit SoundServerOverride(const char* server) : m_previous(qgetenv("PULSE_SERVER"))
    {
        if (server)
            qputenv("PULSE_SERVER", server);
    }
    ~SoundServerOverride()
    {
        // An unset variable and one set to nothing both read as empty, so either ends up unset.
        if (m_previous.isEmpty())
            qunsetenv("PULSE_SERVER");
        else
            qputenv("PULSE_SERVER", m_previous);
    }
    SoundServerOverride(const SoundServerOverride&) = delete;
    SoundServerOverride& operator=(const SoundServerOverride&) = delete;

private:
    QByteArray m_previous;
};

struct SystemScreenCaptureAPITest : ::testing::Test {
    // The default sink is kept by the server and outlasts the test, so it is put back here.
    void TearDown() override { test::pactl({QStringLiteral("set-default-sink"), QStringLiteral("speakers")}); }
};

TEST_F(SystemScreenCaptureAPITest, GrantsAccessExactlyWhenTheDefaultSinksMonitorCanBeReached)
{
    struct Case {
        const char* name;
        const char* server;
        const char* defaultSink;
        bool access;
        ScreenRecordingDecision decision;
    };
    const std::array cases{
        Case{"the test daemon's speakers", nullptr, "speakers", true, ScreenRecordingDecision::granted},
        Case{"another sink made the default", nullptr, "mic_feed", true, ScreenRecordingDecision::granted},
        Case{"no sound server to reach", "unix:/nonexistent/orvane-no-server", "speakers", false,
             ScreenRecordingDecision::requested},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Runs while PULSE_SERVER still has its own value, also in the row that then redirects it.
        test::pactl({QStringLiteral("set-default-sink"), QString::fromUtf8(c.defaultSink)});
        // Declared before api, so the override is in place for the whole life of api.
        SoundServerOverride server(c.server);
        SystemScreenCaptureAPI api;
        EXPECT_EQ(api.preflightAccess(), c.access);
        // Nothing can prompt here: asking answers the same check.
        EXPECT_EQ(api.requestAccess(), c.access);
        EXPECT_EQ(handleScreenRecordingRequest(api), c.decision);
    }
}

} // namespace
} // namespace orvane
