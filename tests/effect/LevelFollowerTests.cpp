#include "effect/dsp/LevelFollower.h"

#include <gtest/gtest.h>

#include <random>

// The inline follower must give the library filter's numbers exactly: peak and RMS, times
// changed while running (including "instant" ones), a re-prepare at another rate, a reset.
TEST (LevelFollower, MatchesTheLibraryBallisticsFilter)
{
    using Type = juce::dsp::BallisticsFilterLevelCalculationType;
    struct Step { double rate; float attackMs, releaseMs; bool prepareFirst; };
    const Step steps[] = { { 48000.0, 15.0f, 250.0f, true }, { 48000.0, 30.0f, 500.0f, false },
                           { 48000.0, 0.0005f, 1000.0f, false }, { 96000.0, 15.0f, 0.0f, true },
                           { 44100.0, 2.0f, 125.0f, true } };

    for (const auto type : { Type::peak, Type::RMS })
    {
        SCOPED_TRACE (type == Type::peak ? "peak" : "RMS");
        juce::dsp::BallisticsFilter<float> reference;
        LevelFollower follower;
        reference.setLevelCalculationType (type);
        follower.setLevelCalculationType (type);

        std::mt19937 generator (11);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

        for (const auto& step : steps)
        {
            if (step.prepareFirst)
            {
                reference.prepare ({ step.rate, 512, 1 });
                follower.prepare ({ step.rate, 512, 1 });
            }
            reference.setAttackTime (step.attackMs);
            follower.setAttackTime (step.attackMs);
            reference.setReleaseTime (step.releaseMs);
            follower.setReleaseTime (step.releaseMs);

            for (int i = 0; i < 5000; ++i)
            {
                // Bursts and silences, so both the attack and the release are exercised.
                const float x = (i / 500) % 2 == 0 ? noise (generator) : 0.001f * noise (generator);
                ASSERT_EQ (follower.processSample (x), reference.processSample (0, x)) << "sample " << i;
            }
        }

        reference.reset();
        follower.reset();
        EXPECT_EQ (follower.processSample (0.5f), reference.processSample (0, 0.5f));
    }
}
