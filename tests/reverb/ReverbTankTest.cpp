/*
 * Checks one half of the plate reverb through its public setters and getters: the allpass gains
 * set by decay and diffusion, the damping coefficient scaled to the tank rate, the read positions
 * given by the delay table and the size, the exact silence after snapToZero(), and bounded output
 * under heavy damping. Every test builds its tanks through makeTank() so each starts freshly
 * prepared. The later tests compare two tanks fed identical settings and inputs: one stepped by
 * pushSample(), the other through a Stepper or through settings taken from another half. Those
 * comparisons use exact equality, not a tolerance.
 */
#include "effect/dsp/reverb/ReverbTank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{
// Returns a tank already prepared at the given rate, so each test can push samples straight away;
// the other two prepare fields are 256 and 2 throughout.
std::unique_ptr<ReverbTank> makeTank (const ReverbTank::DelayTimes& times, double rate)
{
    auto tank = std::make_unique<ReverbTank> (times);
    tank->prepare ({ rate, 256, 2 });
    return tank;
}

// One row of expected gains for the decay, modulated and counter allpasses after the given decay
// and diffusion settings.
struct GainCase
{
    const char* name;
    float decay;        // < 0: leave the default
    float diffusion;    // < 0: leave the default
    float decayAllpass, modulatedAllpass, counterAllpass;
};

TEST (ReverbTank, AllpassGainsFollowDecayAndDiffusion)
{
    // The first row sets nothing, so its gains are the ones prepare() leaves in place; the other
    // rows set one or both values.
    const GainCase cases[] = {
        { "defaults after prepare", -1.0f, -1.0f, 0.5f, 0.1995f, 0.075411f },
        { "default decay, full diffusion", 0.7f, 1.0f, 0.5f, 0.3f, 0.1134f },
        { "smallest decay of the plate", 0.125f, -1.0f, 0.275f, 0.581875f, 0.219949f },
        { "decay below the floor", 0.0f, 1.0f, 0.25f, 1.0f, 0.378f },
        { "longest decay of the plate", 0.8f, 0.667f, 0.5f, 0.1334f, 0.0504252f },
    };

    for (const auto& c : cases)
    {
        // A new tank per row keeps settings from an earlier row from carrying over.
        const auto owner = makeTank (ReverbTank::leftDelayTimes, 24000.0);
        auto& tank = *owner;
        if (c.decay >= 0.0f)
            tank.setDecay (c.decay);
        if (c.diffusion >= 0.0f)
            tank.setDiffusion (c.diffusion);

        tank.pushSample (0.0f); // new coefficients are taken up by the next sample

        // The tolerance of 1e-5 absorbs float rounding in the gain arithmetic.
        EXPECT_NEAR (tank.getDecayAllpass().gain, c.decayAllpass, 1.0e-5f) << c.name;
        EXPECT_NEAR (tank.getModulatedAllpass().gain, c.modulatedAllpass, 1.0e-5f) << c.name;
        EXPECT_NEAR (tank.getCounterAllpass().gain, c.counterAllpass, 1.0e-5f) << c.name;
    }
}

TEST (ReverbTank, DampingIsScaledToTheTankRate)
{
    // The expected damping coefficient and the allpass smoothing hang on both the rate and the
    // damping, so the same damping of 0.33 is tried at 24000 and 19200.
    struct Case { double rate; float damping, coefficient, allpassSmoothing; };
    const Case cases[] = {
        { 24000.0, 0.33f, 0.135040f, 0.409214f },
        { 19200.0, 0.33f, 0.168800f, 0.511517f },
        { 22050.0, 0.5f, 0.337426f, 0.674853f },
        { 24000.0, 0.9f, 1.0f, 1.0f },        // 1.0044 unlimited: the loop would grow without bound
    };

    for (const auto& c : cases)
    {
        const auto owner = makeTank (ReverbTank::rightDelayTimes, c.rate);
        auto& tank = *owner;
        tank.setDamping (c.damping);
        EXPECT_NEAR (tank.getDampingCoefficient(), c.coefficient, 1.0e-5f) << c.rate << " " << c.damping;
        // The modulated, counter and decay allpasses must all carry the same smoothing value.
        for (const auto* allpass : { &tank.getModulatedAllpass(), &tank.getCounterAllpass() })
            EXPECT_NEAR (allpass->smoothing, c.allpassSmoothing, 1.0e-5f);
        EXPECT_NEAR (tank.getDecayAllpass().smoothing, c.allpassSmoothing, 1.0e-5f);
    }
}

// Expected sample indices of the first nonzero value after an impulse at index 0, for one half,
// rate and size.
struct PathCase
{
    bool left;
    double rate;
    float size;
    int firstTapA;      // first A tap on the first delay
    int firstOutput;    // first delay plus second delay
};

TEST (ReverbTank, ReadPositionsFollowTheTableAndTheSize)
{
    // Every element ahead of each delay passes some of an impulse at once, so the first
    // sound on a tap or at the output marks exactly where the delays are read.
    const PathCase cases[] = {
        { true, 24000.0, 1.0f, 284, 3591 + 2999 },
        { true, 29761.0, 1.0f, 353, 4452 + 3720 },  // the stored seconds fall just short of 4453
        { true, 24000.0, 1.3f, 370, 4668 + 3899 },
        { false, 24000.0, 1.0f, 214, 3400 + 2550 },
        { false, 19200.0, 0.83f, 142, 2258 + 1693 },
    };

    for (const auto& c : cases)
    {
        // The left and right halves use different delay tables, so both are checked.
        const auto owner = makeTank (c.left ? ReverbTank::leftDelayTimes : ReverbTank::rightDelayTimes, c.rate);
        auto& tank = *owner;
        tank.setSize (c.size);

        int firstTap = -1, firstOutput = -1;
        // The loop stops once the output has sounded; if nothing sounds within 20000 steps, the
        // indices stay -1 and fail the checks.
        for (int n = 0; n < 20000 && firstOutput < 0; ++n)
        {
            // An impulse of 1000 at step 0 only; the index of the first nonzero reading is then
            // the read delay in samples, for example 3591 + 2999 = 6590 for the left half at
            // 24000.
            tank.pushSample (n == 0 ? 1000.0f : 0.0f);
            if (firstTap < 0 && tank.getTapSumA() != 0.0f)
                firstTap = n;
            if (firstOutput < 0 && tank.getTankOutput() != 0.0f)
                firstOutput = n;
        }

        EXPECT_EQ (firstTap, c.firstTapA) << (c.left ? "left " : "right ") << c.rate << " size " << c.size;
        EXPECT_EQ (firstOutput, c.firstOutput) << (c.left ? "left " : "right ") << c.rate << " size " << c.size;
    }
}

// Twenty seconds at 24000 with the long decay of 0.8 leave the tail far below any audible level,
// but the checks demand exact zeros, not just small values.
TEST (ReverbTank, SilenceAfterAnImpulseEndsInExactZeros)
{
    const auto owner = makeTank (ReverbTank::leftDelayTimes, 24000.0);
    auto& tank = *owner;
    tank.setDecay (0.8f);

    for (int n = 0; n < 24000 * 20; ++n)
    {
        tank.pushSample (n == 0 ? 30000.0f : 0.0f);
        // snapToZero() runs after every 64th sample, so the flush happens at block boundaries
        // rather than inside them.
        if (n % 64 == 63)
            tank.snapToZero();
    }

    EXPECT_EQ (tank.getDampingState(), 0.0f);
    EXPECT_EQ (tank.getTankOutput(), 0.0f);
    EXPECT_EQ (tank.getTapSumA(), 0.0f);
    EXPECT_EQ (tank.getTapSumB(), 0.0f);
}

// Full damping at the lowest tank rate; a 100-sample burst of 1000 followed by five seconds of
// silence must neither blow up nor exceed 2000.
TEST (ReverbTank, HeavyDampingStaysBounded)
{
    const auto owner = makeTank (ReverbTank::leftDelayTimes, 19200.0);
    auto& tank = *owner;
    tank.setDamping (1.0f);

    float largest = 0.0f;
    for (int n = 0; n < 19200 * 5; ++n)
    {
        tank.pushSample (n < 100 ? 1000.0f : 0.0f);
        // Tracks the largest magnitude seen on both the output and the damping state, since either
        // could grow on its own.
        largest = std::max ({ largest, std::abs (tank.getTankOutput()), std::abs (tank.getDampingState()) });
    }

    EXPECT_TRUE (std::isfinite (largest));
    EXPECT_LT (largest, 2000.0f);
}

TEST (ReverbTank, OutputHighpassRemovesSteadyInput)
{
    const auto owner = makeTank (ReverbTank::leftDelayTimes, 24000.0);
    auto& tank = *owner;
    // A 400 Hz high-pass on a constant input of 1000 must drive the output to within 0.01 of zero
    // after three seconds.
    tank.setOutputHighpass (400.0f);

    float last = 1.0f;
    for (int n = 0; n < 24000 * 3; ++n)
    {
        tank.pushSample (1000.0f);
        last = tank.getTankOutput();
    }

    EXPECT_NEAR (last, 0.0f, 1.0e-2f);
}
} // namespace

// A stepper holds the half's running state in locals for a run of steps; a run must give
// the very samples of pushSample() called step by step, with settings changed between
// steps and runs of every length, and leave the half where the calls would.
TEST (ReverbTank, StepperRunsAsThePerStepCalls)
{
    // Run lengths from 1 to 300 cover single steps and runs much longer than the 97-step spacing
    // of the setting changes; the five lengths add up to 372 steps per round.
    const int runLengths[] = { 1, 2, 5, 64, 300 };

    for (const auto* times : { &ReverbTank::leftDelayTimes, &ReverbTank::rightDelayTimes })
    {
        auto calls = makeTank (*times, 24000.0);
        auto runs = makeTank (*times, 24000.0);
        // Both random sources share seed 5, so the two tanks draw the very same settings and
        // inputs.
        juce::Random callRandom (5), runRandom (5);

        // The same settings and inputs for both, drawn from identical sequences.
        const auto step = [] (ReverbTank& tank, juce::Random& random, int n)
        {
            // The modulation changes on every step, so each run moves its modulated delays.
            tank.setModulation (0.0008f * std::sin (0.01f * (float) n));
            // Every 97th step redraws the other settings; because 97 divides none of the run
            // lengths, the changes land at varying places inside the runs.
            if (n % 97 == 0)
            {
                tank.setSize (0.5f + random.nextFloat());
                tank.setDecay (0.125f + 0.675f * random.nextFloat());
                tank.setDiffusion (random.nextFloat());
                tank.setDamping (random.nextFloat());
                tank.setOutputHighpass (100.0f + 500.0f * random.nextFloat());
            }
            // Integer-valued input drawn from the range -3000 to 3000.
            return (float) random.nextInt ({ -3000, 3000 });
        };

        // The step counter carries on across rounds and runs, so the setting changes stay aligned
        // between the two tanks.
        int n = 0;
        for (int round = 0; round < 6; ++round)
        {
            for (auto length : runLengths)
            {
                // A new Stepper per run loads the tank's state into locals; store() has to run
                // before the tank itself is compared.
                ReverbTank::Stepper stepper (*runs);
                for (int i = 0; i < length; ++i, ++n)
                {
                    calls->pushSample (step (*calls, callRandom, n));
                    stepper.pushSample (step (*runs, runRandom, n));
                    // ASSERT stops at the first differing step, and the message reports its index.
                    ASSERT_EQ (stepper.getTankOutput(), calls->getTankOutput()) << "step " << n;
                    ASSERT_EQ (stepper.getTapSumA(), calls->getTapSumA()) << "step " << n;
                    ASSERT_EQ (stepper.getTapSumB(), calls->getTapSumB()) << "step " << n;
                }
                stepper.store();

                // After store(), the damping state, the allpass states and delays, and the
                // feedback term must equal those left by the per-step calls.
                EXPECT_EQ (runs->getDampingState(), calls->getDampingState()) << "step " << n;
                EXPECT_EQ (runs->getModulatedAllpass().state, calls->getModulatedAllpass().state) << "step " << n;
                EXPECT_EQ (runs->getModulatedAllpass().delayLine.getDelay(), calls->getModulatedAllpass().delayLine.getDelay());
                EXPECT_EQ (runs->getCounterAllpass().delayLine.getDelay(), calls->getCounterAllpass().delayLine.getDelay());
                EXPECT_EQ (runs->getDecayAllpass().feedbackTerm, calls->getDecayAllpass().feedbackTerm) << "step " << n;
            }
        }
        // Guards against a trivial pass: the compared samples must not all be silent.
        ASSERT_GT (std::abs (calls->getTankOutput()) + std::abs (calls->getTapSumA()), 0.0f);
    }
}

// A half that takes a gliding setting from the other must end exactly as if it had been
// given the setting itself, also when the two were prepared at different rates.
TEST (ReverbTank, TakingASettingFromTheOtherHalfEqualsSettingIt)
{
    // The last row prepares the leader at 24000 and the follower at 19200, so a taken setting must
    // be rescaled to the follower's rate.
    struct Case { double leaderRate, followerRate; float damping, highpassHz; };
    const Case cases[] = { { 24000.0, 24000.0, 0.33f, 400.0f }, { 24000.0, 24000.0, 0.95f, 120.0f },
                           { 22050.0, 22050.0, 0.0f, 900.0f },  { 24000.0, 19200.0, 0.6f, 250.0f } };

    for (const auto& c : cases)
    {
        auto leader = makeTank (ReverbTank::leftDelayTimes, c.leaderRate);
        auto follower = makeTank (ReverbTank::rightDelayTimes, c.followerRate);
        // direct is set by hand as the reference for follower, using the same right-half table and
        // rate.
        auto direct = makeTank (ReverbTank::rightDelayTimes, c.followerRate);

        leader->setDamping (c.damping);
        leader->setOutputHighpass (c.highpassHz);
        follower->takeDampingFrom (*leader);
        follower->takeOutputHighpassFrom (*leader);
        direct->setDamping (c.damping);
        direct->setOutputHighpass (c.highpassHz);

        // Exact equality: taking a setting must give bit-identical coefficients, not merely close
        // ones.
        EXPECT_EQ (follower->getDampingCoefficient(), direct->getDampingCoefficient()) << c.followerRate;
        EXPECT_EQ (follower->getModulatedAllpass().smoothing, direct->getModulatedAllpass().smoothing) << c.followerRate;
        EXPECT_EQ (follower->getCounterAllpass().smoothing, direct->getCounterAllpass().smoothing) << c.followerRate;
        EXPECT_EQ (follower->getDecayAllpass().smoothing, direct->getDecayAllpass().smoothing) << c.followerRate;
        EXPECT_EQ (follower->getDecayAllpass().damping, direct->getDecayAllpass().damping) << c.followerRate;
        EXPECT_EQ (follower->getOutputHighpassHz(), direct->getOutputHighpassHz()) << c.followerRate;

        // The high-pass coefficient shows in the output: feed both the same steps.
        for (int n = 0; n < 2000; ++n)
        {
            // A deterministic input between -3000 and 3000; n * 7919 stays far inside int range
            // for n below 2000.
            const auto x = (float) ((n * 7919) % 6001 - 3000);
            follower->pushSample (x);
            direct->pushSample (x);
            ASSERT_EQ (follower->getTankOutput(), direct->getTankOutput()) << c.followerRate << " step " << n;
        }
    }
}
