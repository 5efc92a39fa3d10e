/*
 * Checks that DryWetBlend gives the same samples as juce::dsp::DryWetMixer, and checks when it
 * reports being fully wet. The first test drives both through identical calls on identical noise:
 * prepare, rule, proportion, pushDrySamples, then mixWetSamples. It then demands bit-exact
 * equality, since ASSERT_EQ on floats compares exactly. The second test follows one blend through
 * a ramp to fully wet and then away from it again.
 */
#include "effect/dsp/DryWetBlend.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

// The blend must give the library mixer's numbers exactly, for every rule, through ramps
// that start and end inside blocks, blocks of any length, and a reset in the middle.
TEST (DryWetBlend, MatchesTheLibraryMixerForEveryRule)
{
    using Rule = juce::dsp::DryWetMixingRule;
    const Rule rules[] = { Rule::linear, Rule::balanced, Rule::sin3dB, Rule::sin4p5dB,
                           Rule::sin6dB, Rule::squareRoot3dB, Rule::squareRoot4p5dB };
    struct Step { int blockLength; float proportion; bool resetFirst; };
    // Lengths such as 37 and 1 make ramps end partway through a block, 3000 matches the prepared
    // maximum block size, and two steps reset before mixing.
    const Step steps[] = { { 64, 0.3f, false }, { 2000, 0.3f, false }, { 37, 1.0f, false }, { 3000, 1.0f, false },
                           { 512, 0.0f, true }, { 1, 0.75f, false }, { 1200, 0.75f, false }, { 700, 0.5f, true } };

    for (const auto rule : rules)
    {
        SCOPED_TRACE ((int) rule);
        // A wet latency of 0 gives the reference no dry delay, so both mixers see the same
        // alignment.
        juce::dsp::DryWetMixer<float> reference (0);
        DryWetBlend blend;
        const juce::dsp::ProcessSpec spec { 48000.0, 3000, 2 };
        reference.prepare (spec);
        blend.prepare (spec);
        reference.setMixingRule (rule);
        blend.setMixingRule (rule);

        // Seeding by the rule makes each rule's noise reproducible.
        std::mt19937 generator ((unsigned) rule);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

        for (const auto& step : steps)
        {
            if (step.resetFirst)
            {
                reference.reset();
                blend.reset();
            }
            reference.setWetMixProportion (step.proportion);
            blend.setWetMixProportion (step.proportion);

            juce::AudioBuffer<float> dry (2, step.blockLength), wetReference (2, step.blockLength);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < step.blockLength; ++i)
                    dry.setSample (ch, i, noise (generator)), wetReference.setSample (ch, i, noise (generator));
            // The copy lets each mixer start from the same wet samples, since each one mixes in
            // place.
            juce::AudioBuffer<float> wetBlend (wetReference);

            reference.pushDrySamples (juce::dsp::AudioBlock<float> (dry));
            reference.mixWetSamples (juce::dsp::AudioBlock<float> (wetReference));
            blend.pushDrySamples (juce::dsp::AudioBlock<float> (dry));
            blend.mixWetSamples (juce::dsp::AudioBlock<float> (wetBlend));

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < step.blockLength; ++i)
                    ASSERT_EQ (wetBlend.getSample (ch, i), wetReference.getSample (ch, i))
                        << "proportion " << step.proportion << " channel " << ch << " sample " << i;
        }
    }
}

// Fully wet means mixing changes nothing, and only once the ramp there has ended.
TEST (DryWetBlend, IsFullyWetOnlyWhenSettledOnTheWetSignal)
{
    DryWetBlend blend;
    blend.prepare ({ 48000.0, 512, 2 });
    blend.setMixingRule (juce::dsp::DryWetMixingRule::balanced);
    EXPECT_TRUE (blend.isFullyWet()); // the mixer starts fully wet

    blend.setWetMixProportion (0.5f);
    EXPECT_FALSE (blend.isFullyWet());
    blend.reset();
    // reset keeps the 0.5 target, so the blend is still not fully wet.
    EXPECT_FALSE (blend.isFullyWet());

    blend.setWetMixProportion (1.0f);
    EXPECT_FALSE (blend.isFullyWet()); // ramping back over 50 ms

    juce::AudioBuffer<float> dry (2, 512), wet (2, 512);
    dry.clear();
    wet.clear();
    // The ramp advances only as blocks are mixed, so silent blocks are pushed through until 50 ms
    // at 48 kHz has passed.
    for (int block = 0; block < 5; ++block)
    {
        blend.pushDrySamples (juce::dsp::AudioBlock<float> (dry));
        blend.mixWetSamples (juce::dsp::AudioBlock<float> (wet));
    }
    EXPECT_TRUE (blend.isFullyWet()); // 2560 samples > 2400

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            dry.setSample (ch, i, 0.25f), wet.setSample (ch, i, (float) i / 512.0f);
    juce::AudioBuffer<float> mixed (wet);
    blend.pushDrySamples (juce::dsp::AudioBlock<float> (dry));
    blend.mixWetSamples (juce::dsp::AudioBlock<float> (mixed));
    // Once settled, the output equals the wet signal exactly, even though the dry signal is 0.25.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (mixed.getSample (ch, i), wet.getSample (ch, i));

    blend.setMixingRule (juce::dsp::DryWetMixingRule::sin6dB);
    blend.setWetMixProportion (0.99f);
    // A target of 0.99, one percent short of fully wet, still does not count as fully wet.
    blend.reset();
    EXPECT_FALSE (blend.isFullyWet());
}
