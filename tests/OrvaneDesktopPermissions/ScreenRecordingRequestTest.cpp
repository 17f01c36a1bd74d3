/*
 * Checks how handleScreenRecordingRequest() turns the answers of a ScreenCaptureAPI into a
 * decision. A scripted API gives fixed answers and counts the calls made to it, and a table of
 * cases compares both the decision and the counts.
 */
#include "OrvaneDesktopPermissions/ScreenRecordingRequest.h"

#include <gtest/gtest.h>

#include <array>

namespace orvane {
namespace {

// Answers as told and counts what it was asked.
struct ScriptedScreenCaptureAPI final : ScreenCaptureAPI {
    bool preflightAnswer = false;
    bool requestAnswer = false;
    // Mutable because preflightAccess() is const and still has to count.
    mutable int preflights = 0;
    int requests = 0;

    bool preflightAccess() const override
    {
        ++preflights;
        return preflightAnswer;
    }
    bool requestAccess() override
    {
        ++requests;
        return requestAnswer;
    }
};

TEST(ScreenRecordingRequest, AsksOnlyWithoutAccessAndIgnoresTheAnswerOfTheRequest)
{
    struct Case {
        const char* name;
        bool preflight;
        bool request;
        ScreenRecordingDecision decision;
        int requests;
    };
    // The granted rows differ just in the request's answer, and so do the requested rows, so
    // neither decision can depend on it.
    const std::array cases{
        Case{"access already held", true, false, ScreenRecordingDecision::granted, 0},
        Case{"access held, request would refuse", true, true, ScreenRecordingDecision::granted, 0},
        Case{"request granted", false, true, ScreenRecordingDecision::requested, 1},
        Case{"request refused", false, false, ScreenRecordingDecision::requested, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew per row so that the counts start at zero.
        ScriptedScreenCaptureAPI api;
        api.preflightAnswer = c.preflight;
        api.requestAnswer = c.request;
        EXPECT_EQ(handleScreenRecordingRequest(api), c.decision);
        EXPECT_EQ(api.preflights, 1);
        EXPECT_EQ(api.requests, c.requests);
    }
}

} // namespace
} // namespace orvane
