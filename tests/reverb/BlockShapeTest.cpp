#include "effect/dsp/Diffuser.h"
#include "effect/dsp/LushChorus.h"
#include "effect/dsp/VintagePlate.h"
#include "SignalHelpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// Every reverb block has the same shape: prepare, reset, process and setters that act on
// their own. A reset must leave nothing of what went before (a line, a filter state, a
// half-finished glide), so that the block then sounds as a freshly prepared one.
namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;

struct Block
{
    const char* name;
    std::function<void (juce::dsp::AudioBlock<float>)> process;
    std::function<void()> reset;
};

using MakeBlock = std::function<Block (std::shared_ptr<void>&)>;

juce::AudioBuffer<float> render (Block& block, int seed, int calls)
{
    juce::AudioBuffer<float> buffer (2, blockSize * calls);
    juce::Random random (seed);
    reverbtest::fillNoise (buffer, random, 0.5f);
    reverbtest::processInBlocks (block, buffer, blockSize);
    return buffer;
}

template <typename Settle>
Block plateBlock (std::shared_ptr<void>& owner, Settle&& settle)
{
    // Set before preparing, so that nothing glides in the fresh plate either.
    auto plate = std::make_shared<VintagePlate>();
    settle (*plate);
    plate->prepare ({ rate, (juce::uint32) blockSize, 2 });
    plate->setRandomSeed (11);
    owner = plate;
    return { "plate", [plate] (juce::dsp::AudioBlock<float> b) { plate->process (b); },
             [plate] { plate->reset(); plate->setRandomSeed (11); } };
}

const MakeBlock blocks[] = {
    [] (std::shared_ptr<void>& owner)
    {
        return plateBlock (owner, [] (VintagePlate& p)
        {
            p.setPreDelay (0.02f);
            p.setTankDecay (0.7f);
            p.setFilterCutoffs (200.0f, 5000.0f);
        });
    },
    [] (std::shared_ptr<void>& owner)
    {
        auto chorus = std::make_shared<LushChorus>();
        chorus->setWetMix (0.6f);
        chorus->setDepth (2.0f);
        chorus->prepare ({ rate, (juce::uint32) blockSize, 2 });
        owner = chorus;
        return Block { "chorus", [chorus] (juce::dsp::AudioBlock<float> b) { chorus->process (b); },
                       [chorus] { chorus->reset(); } };
    },
    [] (std::shared_ptr<void>& owner)
    {
        auto diffuser = std::make_shared<diffusion::DiffuserHalfLengths>();
        diffuser->setWetMix (0.8f);
        diffuser->prepare ({ rate, (juce::uint32) blockSize, 2 });
        owner = diffuser;
        return Block { "diffuser", [diffuser] (juce::dsp::AudioBlock<float> b) { diffuser->process (b); },
                       [diffuser] { diffuser->reset(); } };
    },
};

TEST (BlockShape, ResetBlocksSoundAsFreshlyPreparedOnes)
{
    for (const auto& make : blocks)
    {
        std::shared_ptr<void> freshOwner, usedOwner;
        auto fresh = make (freshOwner);
        auto used = make (usedOwner);

        render (used, 5, 40);
        used.reset();

        const auto expected = render (fresh, 6, 20);
        const auto actual = render (used, 6, 20);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < expected.getNumSamples(); ++i)
                ASSERT_EQ (actual.getSample (ch, i), expected.getSample (ch, i)) << fresh.name << " channel " << ch << " sample " << i;
    }
}

// A setter acts on its own: the chorus set one setting at a time sounds as the chorus given
// all its settings at once.
TEST (BlockShape, ChorusSettersNeedNoSecondCall)
{
    LushChorus bySetters, allAtOnce;
    bySetters.setFastRate (6.5f);
    bySetters.setSlowRate (0.7f);
    bySetters.setDepth (2.5f);
    bySetters.setWetMix (0.4f);
    bySetters.setBaseDelay (3.0f);
    bySetters.setFastAmount (0.2f);
    bySetters.setSlowAmount (0.6f);

    allAtOnce.fastRate = 6.5f;
    allAtOnce.slowRate = 0.7f;
    allAtOnce.depthMs = 2.5f;
    allAtOnce.wetMix = 0.4f;
    allAtOnce.baseDelayMs = 3.0f;
    allAtOnce.fastAmount = 0.2f;
    allAtOnce.slowAmount = 0.6f;
    allAtOnce.update();

    for (auto* chorus : { &bySetters, &allAtOnce })
        chorus->prepare ({ rate, (juce::uint32) blockSize, 2 });

    std::shared_ptr<void> unused;
    Block first { "setters", [&] (juce::dsp::AudioBlock<float> b) { bySetters.process (b); }, [] {} };
    Block second { "update", [&] (juce::dsp::AudioBlock<float> b) { allAtOnce.process (b); }, [] {} };
    const auto a = render (first, 3, 10);
    const auto b = render (second, 3, 10);

    // Then a setting moves mid-stream, by setter alone.
    bySetters.setWetMix (0.9f);
    allAtOnce.wetMix = 0.9f;
    allAtOnce.update();
    const auto c = render (first, 4, 10);
    const auto d = render (second, 4, 10);

    for (int ch = 0; ch < 2; ++ch)
    {
        for (int i = 0; i < a.getNumSamples(); ++i)
        {
            ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << ch << " " << i;
            ASSERT_EQ (c.getSample (ch, i), d.getSample (ch, i)) << ch << " " << i;
        }
    }
}
} // namespace
