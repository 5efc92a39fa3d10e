/*
 * Tests BasicDiffuseDelay, an element with a feed-forward gain, a delayed feedback loop and a
 * damping stage set by a smoothing coefficient. Each test builds the element with makeElement,
 * which prepares it at 24000 Hz with no damping, and most read its output through impulseResponse.
 * The typed tests run under both no and linear interpolation and check the pure-delay case and the
 * timing and signs of the echoes. The other tests use no interpolation and check how a damping
 * amount is clamped, scaled to the prepared rate, and how it changes the loop.
 */
#include "effect/dsp/reverb/BasicDiffuseDelay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// Preparing comes first, then gain, damping and delay are set; damping is 0 so the loop is
// undamped unless a test sets it again.
template <typename Interpolation>
BasicDiffuseDelay<float, Interpolation> makeElement (float delaySamples, float gain)
{
    BasicDiffuseDelay<float, Interpolation> element;
    element.prepare (24000.0);
    element.setGain (gain);
    element.setDampingAmount (0.0f);
    element.setDelay (delaySamples);
    return element;
}

// Feeds a unit impulse at sample 0 and silence after it, one output per sample; the element is
// taken by reference, so a test can read its fields afterwards.
template <typename Element>
std::vector<float> impulseResponse (Element& element, int length)
{
    std::vector<float> out ((size_t) length);
    for (int n = 0; n < length; ++n)
        out[(size_t) n] = element.processSample (n == 0 ? 1.0f : 0.0f);
    return out;
}

template <typename Interpolation>
class DiffuseDelayByInterpolation : public ::testing::Test {};

using InterpolationTypes = ::testing::Types<juce::dsp::DelayLineInterpolationTypes::None,
                                            juce::dsp::DelayLineInterpolationTypes::Linear>;
// Every TYPED_TEST below runs once for each listed interpolation type; the whole-sample delays
// used read exactly under both.
TYPED_TEST_SUITE (DiffuseDelayByInterpolation, InterpolationTypes);

TYPED_TEST (DiffuseDelayByInterpolation, GainZeroWithoutDampingIsAPureDelay)
{
    // Delay 0 means the impulse must come straight out at sample 0; 512 still lands inside the
    // 600-sample response.
    for (int delay : { 0, 1, 7, 300, 512 })
    {
        auto element = makeElement<TypeParam> ((float) delay, 0.0f);
        const auto response = impulseResponse (element, 600);

        for (int n = 0; n < 600; ++n)
            EXPECT_EQ (response[(size_t) n], n == delay ? 1.0f : 0.0f) << "delay " << delay << ", sample " << n;
    }
}

TYPED_TEST (DiffuseDelayByInterpolation, FeedbackReturnsOneSampleAfterTheDelayedOutput)
{
    // The feedback term is formed after the read and enters with the next push, so the
    // loop is one sample longer than the feed-forward path: echoes at D, 2D + 1, 3D + 2.
    constexpr int delay = 13;
    const float gain = 0.5f;
    auto element = makeElement<TypeParam> ((float) delay, gain);
    const auto response = impulseResponse (element, 80);

    for (int n = 0; n < 80; ++n)
    {
        // Worked for D = 13 and g = 0.5: n = 0 gives 0.5, n = 13 gives 1, n = 27 gives -0.5, n =
        // 41 gives 0.25, and so on every 14 samples; all other samples are 0.
        float expected = n == 0 ? gain : 0.0f;
        if (n >= delay && (n - delay) % (delay + 1) == 0)
            expected = std::pow (-gain, (float) ((n - delay) / (delay + 1)));
        EXPECT_FLOAT_EQ (response[(size_t) n], expected) << "sample " << n;
    }

    // The last 79 inputs were silence, so the stored last input must be 0.
    EXPECT_FLOAT_EQ (element.lastInput, 0.0f);
}

struct SmoothingCase
{
    float amount, rate, expectedDamping, expectedSmoothing;
};

TEST (DiffuseDelay, DampingAmountIsScaledToTheRate)
{
    // Smoothing is amount * 29761 / rate, clamped to 0..1: 0.125 * 29761 / 24000 = 0.155005, and
    // 1.0 at 24000 gives 1.24, clamped to 1; the amount itself is clamped to 0..1 as the damping,
    // so 1.7 gives 1 and -0.2 gives 0.
    const SmoothingCase cases[] = {
        { 0.125f, 24000.0f, 0.125f, 0.155005f },
        { 0.125f, 19200.0f, 0.125f, 0.193757f },
        { 0.125f, 29761.0f, 0.125f, 0.125f },
        { 0.33f, 48000.0f, 0.33f, 0.204608f },
        { 1.0f, 24000.0f, 1.0f, 1.0f },       // below the reference rate the loop freezes
        { 1.0f, 44100.0f, 1.0f, 0.674853f },
        { 1.7f, 24000.0f, 1.0f, 1.0f },
        { -0.2f, 24000.0f, 0.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        BasicDiffuseDelay<float, juce::dsp::DelayLineInterpolationTypes::None> element;
        element.prepare (c.rate);
        element.setDampingAmount (c.amount);
        EXPECT_FLOAT_EQ (element.damping, c.expectedDamping) << c.amount << " at " << c.rate;
        EXPECT_NEAR (element.smoothing, c.expectedSmoothing, 1.0e-5f) << c.amount << " at " << c.rate;
    }
}

// A damping set before preparing, or before preparing again at another rate, is scaled to
// the rate prepared without being set a second time.
TEST (DiffuseDelay, DampingFollowsTheRateItIsPreparedAt)
{
    // The element's amount is set once before any prepare; the reference sets it again after each
    // prepare, so the two must agree at every rate.
    BasicDiffuseDelay<float, juce::dsp::DelayLineInterpolationTypes::None> element, reference;
    element.setDampingAmount (0.33f);
    for (auto rate : { 48000.0f, 24000.0f, 44100.0f })
    {
        element.prepare (rate);
        reference.prepare (rate);
        reference.setDampingAmount (0.33f);
        EXPECT_EQ (element.smoothing, reference.smoothing) << rate;
    }
    // After the last rate, 44100, this is 0.33 * 29761 / 44100, about 0.2227.
    EXPECT_NEAR (element.smoothing, 0.33f * 29761.0f / 44100.0f, 1.0e-6f);
}

TEST (DiffuseDelay, FullDampingFreezesTheLoopAtItsState)
{
    auto element = makeElement<juce::dsp::DelayLineInterpolationTypes::None> (5.0f, 0.5f);
    element.setDampingAmount (1.0f);
    // ASSERT stops the test here, because the expectations below hold only for a fully frozen
    // loop.
    ASSERT_EQ (element.smoothing, 1.0f);

    const auto response = impulseResponse (element, 100);

    // Only the feed-forward part gets through; the delayed signal never leaves the loop.
    EXPECT_FLOAT_EQ (response[0], 0.5f);
    for (size_t n = 1; n < response.size(); ++n)
        EXPECT_EQ (response[n], 0.0f) << n;
    EXPECT_EQ (element.lastOutput, 0.0f);
}

TEST (DiffuseDelay, DampingLowersHighFrequenciesInTheLoop)
{
    // Nyquist-rate input: the damped element passes less of it than the plain all-pass.
    auto measure = [] (float damping)
    {
        auto element = makeElement<juce::dsp::DelayLineInterpolationTypes::None> (11.0f, 0.5f);
        element.setDampingAmount (damping);
        double sum = 0.0;
        for (int n = 0; n < 4000; ++n)
        {
            const auto y = element.processSample ((n % 2 == 0) ? 1.0f : -1.0f);
            if (n >= 2000)
                sum += (double) y * y;
        }
        return sum;
    };

    // Energy is summed only over the second 2000 samples, after the loop has filled; damping 0.2
    // must cut it below 80 % of the undamped value.
    EXPECT_LT (measure (0.2f), 0.8 * measure (0.0f));
}
} // namespace
