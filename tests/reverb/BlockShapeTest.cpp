#include "effect/dsp/reverb/Diffuser.h"
#include "effect/dsp/reverb/LushChorus.h"
#include "effect/dsp/reverb/VintagePlate.h"
#include "SignalHelpers.h"

#include <gtest/gtest.h>

#include <vector>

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

// A setter acts on its own, before preparing or after: the chorus set and then prepared
// sounds as the chorus prepared, then set, with its glides landed by a reset.
TEST (BlockShape, ChorusSettersNeedNoSecondCall)
{
    const auto applySettings = [] (LushChorus& chorus)
    {
        chorus.setFastRate (6.5f);
        chorus.setSlowRate (0.7f);
        chorus.setDepth (2.5f);
        chorus.setWetMix (0.4f);
        chorus.setBaseDelay (3.0f);
        chorus.setFastAmount (0.2f);
        chorus.setSlowAmount (0.6f);
    };

    LushChorus setFirst, preparedFirst;
    applySettings (setFirst);
    setFirst.prepare ({ rate, (juce::uint32) blockSize, 2 });
    preparedFirst.prepare ({ rate, (juce::uint32) blockSize, 2 });
    applySettings (preparedFirst);
    preparedFirst.reset();

    Block first { "set first", [&] (juce::dsp::AudioBlock<float> block) { setFirst.process (block); }, [] {} };
    Block second { "prepared first", [&] (juce::dsp::AudioBlock<float> block) { preparedFirst.process (block); }, [] {} };
    const auto a = render (first, 3, 10);
    const auto b = render (second, 3, 10);

    // Then a setting moves mid-stream in both, by its setter alone.
    setFirst.setWetMix (0.9f);
    preparedFirst.setWetMix (0.9f);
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

    // And the move is heard: the wetter chorus differs from one left as it was.
    LushChorus unchanged;
    applySettings (unchanged);
    unchanged.prepare ({ rate, (juce::uint32) blockSize, 2 });
    Block third { "unchanged", [&] (juce::dsp::AudioBlock<float> block) { unchanged.process (block); }, [] {} };
    render (third, 3, 10);
    const auto e = render (third, 4, 10);
    bool differs = false;
    for (int i = 0; i < e.getNumSamples() && ! differs; ++i)
        differs = e.getSample (0, i) != c.getSample (0, i);
    EXPECT_TRUE (differs);
}

// The owner may write the chorus's settings directly and hand them over with update(): that
// sounds as the setters do, and settings written before preparing need no update() at all.
TEST (BlockShape, ChorusSettingsWrittenDirectlySoundAsTheSetters)
{
    const auto writeSettings = [] (LushChorus& chorus)
    {
        chorus.fastRate = 6.5f;
        chorus.slowRate = 0.7f;
        chorus.depthMs = 2.5f;
        chorus.wetMix = 0.4f;
        chorus.baseDelayMs = 3.0f;
        chorus.fastAmount = 0.2f;
        chorus.slowAmount = 0.6f;
    };
    const juce::dsp::ProcessSpec spec { rate, (juce::uint32) blockSize, 2 };

    LushChorus bySetters, writtenFirst, preparedFirst;
    bySetters.setFastRate (6.5f);
    bySetters.setSlowRate (0.7f);
    bySetters.setDepth (2.5f);
    bySetters.setWetMix (0.4f);
    bySetters.setBaseDelay (3.0f);
    bySetters.setFastAmount (0.2f);
    bySetters.setSlowAmount (0.6f);
    bySetters.prepare (spec);
    writeSettings (writtenFirst);
    writtenFirst.prepare (spec);
    preparedFirst.prepare (spec);
    writeSettings (preparedFirst);
    preparedFirst.update();
    preparedFirst.reset();

    LushChorus* const choruses[] = { &bySetters, &writtenFirst, &preparedFirst };
    std::vector<juce::AudioBuffer<float>> outputs;
    for (auto* chorus : choruses)
    {
        Block block { "chorus", [chorus] (juce::dsp::AudioBlock<float> b) { chorus->process (b); }, [] {} };
        render (block, 3, 10);
        if (chorus == &bySetters)
            chorus->setWetMix (0.9f);
        else
        {
            chorus->wetMix = 0.9f;
            chorus->update();
        }
        outputs.push_back (render (block, 4, 10));
    }

    for (size_t k = 1; k < outputs.size(); ++k)
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < outputs[0].getNumSamples(); ++i)
                ASSERT_EQ (outputs[k].getSample (ch, i), outputs[0].getSample (ch, i)) << k << " " << ch << " " << i;
}
} // namespace
