/*
 * Checks small functions for audio levels, wave drawing, pill position, microphone start and a
 * capture warning. Each test calls them directly with fixed numbers, so neither audio hardware nor
 * a window is needed and no test depends on another. Where cases run in a loop, a trace often
 * names the current one, because failures there share a line.
 */
#include "OrvaneAudioCore/AudioLevelScale.h"
#include "OrvaneAudioCore/DuplicateCaptureWarningPolicy.h"
#include "OrvaneAudioCore/FlowWaveModel.h"
#include "OrvaneAudioCore/MicrophoneStartPolicy.h"
#include "OrvaneAudioCore/PillPlacement.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <numbers>

namespace orvane {
namespace {

TEST(AudioLevelScale, MeterLevelIsLinearInDbBetweenMinus55AndMinus18)
{
    struct Case {
        float mic;
        float system;
        double expected;
        double tolerance;
    };
    // The louder source sets the meter, so 0.001 with 0.1 gives the same in either order: 0.1 is
    // -20 dB, and (-20 + 55) / 37 = 0.946. Silence, negative values and NaN must give exactly 0,
    // which the zero tolerance enforces.
    const std::array cases{
        Case{0.0f, 0.0f, 0.0, 0.0},
        Case{1.0f, 0.0f, 1.0, 0.0},
        Case{0.0178f, 0.0f, 0.54, 0.005},
        Case{0.001f, 0.1f, 0.946, 0.001},
        Case{0.1f, 0.001f, 0.946, 0.001},
        Case{-0.5f, 0.0f, 0.0, 0.0},
        Case{std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0, 0.0},
        Case{0.00177f, 0.0f, 0.0, 0.0}, // just below -55 dB
        Case{0.12589f, 0.0f, 1.0, 1e-4}, // -18 dB
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mic << " / " << c.system);
        EXPECT_NEAR(AudioLevelScale::meterLevel(c.mic, c.system), c.expected, c.tolerance);
    }
}

TEST(AudioLevelScale, NormalizedLevelWithMeterBoundsEqualsOneSourcesMeter)
{
    // Values up to 0.001, or -60 dB, lie under the floor and the last two above the ceiling, so
    // both functions must agree on clamping too.
    for (float rms : {0.0f, 1e-4f, 0.001f, 0.0178f, 0.05f, 0.1f, 0.5f, 1.0f}) {
        SCOPED_TRACE(rms);
        EXPECT_NEAR(AudioLevelScale::normalizedLevel(rms, -55.0f, -18.0f), AudioLevelScale::meterLevel(rms, 0.0f), 1e-6);
    }
    // 0.1 is -20 dB, halfway from -40 to 0. A negative level has no logarithm and gives exactly 0.
    EXPECT_NEAR(AudioLevelScale::normalizedLevel(0.1f, -40.0f, 0.0f), 0.5, 1e-6);
    EXPECT_EQ(AudioLevelScale::normalizedLevel(-1.0f, -40.0f, 0.0f), 0.0);
}

TEST(FlowWaveModel, LayersGrowTallerFasterAndFainter)
{
    const auto layers = FlowWaveModel::layers(3);
    ASSERT_EQ(layers.size(), 3u);
    const std::array amplitudes{0.3, 0.42, 0.54};
    const std::array phases{0.0, std::numbers::pi / 3, 2 * std::numbers::pi / 3};
    const std::array speeds{0.015, 0.023, 0.031};
    const std::array opacities{0.7, 0.5167, 0.3333};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(layers[i].amplitude, amplitudes[i], 1e-12);
        EXPECT_NEAR(layers[i].phase, phases[i], 1e-12);
        EXPECT_NEAR(layers[i].speed, speeds[i], 1e-12);
        EXPECT_NEAR(layers[i].opacity, opacities[i], 1e-3);
    }
    EXPECT_TRUE(FlowWaveModel::layers(0).empty());
}

TEST(FlowWaveModel, WaveIsPinnedToZeroAtBothEnds)
{
    for (const auto& layer : FlowWaveModel::layers(4)) {
        for (double time : {0.0, 0.37, 12.5, 1000.0}) {
            // The left end must be exactly 0. The right end gets a tolerance because the sine of a
            // multiple of π is not exactly 0 in doubles.
            EXPECT_EQ(FlowWaveModel::value(0.0, time, layer.amplitude, layer.phase, layer.speed), 0.0);
            EXPECT_NEAR(FlowWaveModel::value(1.0, time, layer.amplitude, layer.phase, layer.speed), 0.0, 1e-12);
        }
    }
    EXPECT_EQ(FlowWaveModel::envelope(0.0), 0.0);
    EXPECT_NEAR(FlowWaveModel::envelope(1.0), 0.0, 1e-12);
    EXPECT_DOUBLE_EQ(FlowWaveModel::envelope(0.5), 1.0);
    // At x = 0.5, time 0, phase 0: sin(π) + 0.5 sin(2π) + 0.28 sin(3.5π) = -0.28.
    EXPECT_NEAR(FlowWaveModel::value(0.5, 0.0, 1.0, 0.0, 0.02), -0.28, 1e-12);
}

TEST(FlowWaveModel, SmoothingRisesFastAndFallsSlowly)
{
    // The rise matches 1 - e^(-18 × 0.05) = 0.593 and the fall e^(-6 × 0.05) = 0.741, so falling
    // is three times slower. A value already at its target stays unchanged.
    EXPECT_NEAR(FlowWaveModel::smoothed(0.0, 1.0, 0.05), 0.593, 1e-3);
    EXPECT_NEAR(FlowWaveModel::smoothed(1.0, 0.0, 0.05), 0.741, 1e-3);
    EXPECT_EQ(FlowWaveModel::smoothed(0.4, 0.4, 0.05), 0.4);
}

TEST(FlowWaveModel, TargetBreathesWhilePausedAndFollowsTheLevelOtherwise)
{
    // While paused, the level 0.9 has no effect. Otherwise the last argument is a floor: 0.01 is
    // raised to 0.06, while 1.4 passes through uncapped.
    EXPECT_DOUBLE_EQ(FlowWaveModel::targetAmplitude(true, 0.9, 0.0, 0.06), 0.12);
    EXPECT_DOUBLE_EQ(FlowWaveModel::targetAmplitude(true, 0.9, std::numbers::pi / 3, 0.06), 0.18);
    EXPECT_DOUBLE_EQ(FlowWaveModel::targetAmplitude(false, 0.01, 5.0, 0.06), 0.06);
    EXPECT_DOUBLE_EQ(FlowWaveModel::targetAmplitude(false, 1.4, 5.0, 0.06), 1.4);
}

TEST(PillPlacement, RawValuesInCaseOrder)
{
    const std::array raws{"notch", "top", "bottom"};
    for (std::size_t i = 0; i < raws.size(); ++i) {
        EXPECT_EQ(rawValue(allPillPlacements[i]), QString::fromLatin1(raws[i]));
        EXPECT_EQ(pillPlacementFromRawValue(QString::fromLatin1(raws[i])), allPillPlacements[i]);
    }
    EXPECT_EQ(pillPlacementFromRawValue(QStringLiteral("middle")), std::nullopt);
    EXPECT_EQ(pillPlacementFromRawValue(QStringLiteral("Top")), std::nullopt);
}

TEST(PillPlacement, OriginPerPlacement)
{
    // Bottom-left origin: the visible frame leaves a 25-point bar at the top
    // and a 70-point dock at the bottom of a 1512 × 982 screen.
    const QRectF screen(0, 0, 1512, 982);
    const QRectF visible(0, 70, 1512, 887);
    const QSizeF pill(200, 40);
    struct Case {
        const char* name;
        PillPlacement placement;
        bool hasNotch;
        QPointF origin;
    };
    // x is centred: (1512 - 200) / 2 = 656. On a notched screen the pill touches the screen's top
    // edge, 982 - 40 = 942. Below the bar it keeps a gap of 6, 957 - 40 - 6 = 911, and above the
    // dock a gap of 12, 70 + 12 = 82.
    const std::array cases{
        Case{"notch on a notched screen", PillPlacement::notch, true, {656, 942}},
        Case{"notch without a notch", PillPlacement::notch, false, {656, 911}},
        Case{"top", PillPlacement::top, true, {656, 911}},
        Case{"bottom", PillPlacement::bottom, false, {656, 82}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pillOrigin(c.placement, c.hasNotch, pill, visible, screen), c.origin);
    }
    EXPECT_EQ(pillOrigin(PillPlacement::notch, false, pill, visible, screen),
              pillOrigin(PillPlacement::top, false, pill, visible, screen));
}

TEST(PillPlacement, NotchSizeNeedsBothAreasAndATopInset)
{
    // The areas end at 660 and resume at 852, a gap of 192, which is widened by 16 to 208.
    const QRectF left(0, 950, 660, 32);
    const QRectF right(852, 950, 660, 32);
    EXPECT_EQ(notchSize(left, right, 32.0), QSizeF(852 - 660 + 16, 32));
    EXPECT_EQ(notchSize(left, right, 0.0), std::nullopt);
    EXPECT_EQ(notchSize(std::nullopt, right, 32.0), std::nullopt);
    EXPECT_EQ(notchSize(left, std::nullopt, 32.0), std::nullopt);
}

TEST(MicrophoneStartPolicy, VoiceProcessingOnlyOnTheBuiltInMicrophone)
{
    using Decision = MicrophoneStartPolicy::Decision;
    struct Case {
        const char* name;
        bool echoCancellation;
        std::optional<std::uint32_t> locked;
        std::optional<std::uint32_t> defaultInput;
        bool defaultIsBuiltIn;
        Decision decision;
    };
    // The first value of a decision is true only if echo cancellation is on and the input in use
    // is the built-in default. Where it is false, the second value passes the locked id through.
    // With the default unknown, the built-in flag alone is not enough.
    const std::array cases{
        Case{"default built-in", true, std::nullopt, 10u, true, {true, std::nullopt}},
        Case{"default is a USB microphone", true, std::nullopt, 11u, false, {false, std::nullopt}},
        Case{"locked to the built-in default", true, 10u, 10u, true, {true, std::nullopt}},
        Case{"locked elsewhere, default built-in", true, 12u, 10u, true, {false, 12u}},
        Case{"locked, default unknown", true, 10u, std::nullopt, true, {false, 10u}},
        Case{"locked to a non-built-in default", true, 11u, 11u, false, {false, 11u}},
        Case{"echo cancellation off, locked", false, 10u, 10u, true, {false, 10u}},
        Case{"echo cancellation off, default", false, std::nullopt, 10u, true, {false, std::nullopt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MicrophoneStartPolicy::decide(c.echoCancellation, c.locked, c.defaultInput, c.defaultIsBuiltIn), c.decision);
    }
}

TEST(DuplicateCaptureWarningPolicy, WarnsOnlyWhenBothLiveWithoutEchoCancellation)
{
    for (int bits = 0; bits < 16; ++bits) {
        // Each bit of the counter is one input, so 16 rounds cover every combination. Only 7, the
        // three lower bits without the fourth, must warn.
        const bool both = bits & 1, mic = bits & 2, system = bits & 4, aec = bits & 8;
        SCOPED_TRACE(bits);
        EXPECT_EQ(DuplicateCaptureWarningPolicy::shouldWarn(both, mic, system, aec), both && mic && system && !aec);
    }
    EXPECT_TRUE(DuplicateCaptureWarningPolicy::warningText().startsWith(QStringLiteral("Mic og systemlyd er begge aktive.")));
}

} // namespace
} // namespace orvane
