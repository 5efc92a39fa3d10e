#include "common/AllocationCounter.h"
#include "common/TestHelpers.h"
#include "effect/dsp/PluginProcessor.h"
#include "framework/TestEffect.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <thread>

namespace
{
constexpr double rate = 48000.0;

class EffectProcessor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        vktest::clearFactoryPresets();
        p = std::make_unique<VlxAudioProcessor>();
        p->setPlayHead (&playHead);
    }

    void prepare (int blockSize, int oversamplingIndex = 0)
    {
        p->oversamplingIndex = oversamplingIndex;
        p->prepareToPlay (rate, blockSize);
    }

    void set (const juce::String& id, float rawValue) { setRawParameter (*p, id, rawValue); }

    // Runs blocks of the given signal and returns the output's sum of squares.
    double run (int numBlocks, int blockSize, const std::function<float (int)>& signal, int firstSample = 0)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        double energy = 0.0;

        for (int b = 0; b < numBlocks; ++b)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const auto v = signal (firstSample + b * blockSize + i);
                buffer.setSample (0, i, v);
                buffer.setSample (1, i, v);
            }

            p->processBlock (buffer, midi);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                {
                    const auto v = buffer.getSample (ch, i);
                    allFinite = allFinite && std::isfinite (v);
                    largestOutput = std::max (largestOutput, std::abs (v));
                    energy += (double) v * v;
                }
        }

        return energy;
    }

    TestPlayHead playHead;
    std::unique_ptr<VlxAudioProcessor> p;
    bool allFinite = true;
    float largestOutput = 0.0f;
};

std::function<float (int)> noiseBurst (int length, unsigned seed = 11)
{
    auto rng = std::make_shared<std::mt19937> (seed);
    return [rng, length] (int n)
    {
        std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
        return n < length ? dist (*rng) : 0.0f;
    };
}
} // namespace

// The parameters' curves are checked on chain::settingsFor; here, that the processor hands the
// static pad position (blend, tone) to the path player.
TEST_F (EffectProcessor, ParametersSetTheStaticPad)
{
    struct Case { float blend, tone, padY; };
    const Case cases[] = { { 50.0f, 0.0f, 0.5f }, { 100.0f, 100.0f, 1.0f }, { 0.0f, -100.0f, 0.0f }, { 25.0f, 50.0f, 0.75f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.tone);
        set ("blend", c.blend);
        set ("tone", c.tone);
        p->updateProcessors();

        EXPECT_FLOAT_EQ (p->staticPadX, c.blend / 100.0f);
        EXPECT_FLOAT_EQ (p->staticPadY, c.padY);
    }
}

// While the pad moves, the pad buffer changes within a host block: that is what the chain's
// sub-blocks follow (which entry each sub-block reads is checked on chain::padEntryFor).
TEST_F (EffectProcessor, MovingPadChangesWithinABlock)
{
    struct Case { int hostBlock, oversamplingIndex, lastPadIndex; };
    const Case cases[] = { { 48, 0, 0 }, { 64, 0, 32 }, { 64, 2, 56 }, { 100, 0, 96 }, { 40, 1, 32 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.hostBlock << " samples, oversampling choice " << c.oversamplingIndex);
        playHead.playing = true;
        set ("modOn", 1.0f);
        set ("modRate", 0.0f);
        setPath (*p, { { 0.0f, 0.0f }, { 1.0f, 1.0f } }, 2, 0);
        prepare (c.hostBlock, c.oversamplingIndex);
        run (8, c.hostBlock, [] (int) { return 0.1f; });

        const auto& pad = p->modulationBuffer;
        EXPECT_NE (pad.getSample (0, c.lastPadIndex), pad.getSample (0, c.hostBlock - 1)) << "the pad must move within a block";
    }
}

// Hosts hand over blocks of any size up to the prepared one. With the pad held still, how a
// stretch of audio is cut into blocks must not change the sound.
TEST_F (EffectProcessor, BlockSizesDoNotChangeTheSound)
{
    struct Case { double rate; int maxBlock, oversamplingIndex; float octave, dyn; };
    const Case cases[] = { { 48000.0, 512, 0, 1.0f, 0.0f },
                           { 44100.0, 256, 1, 0.0f, -60.0f },
                           { 96000.0, 160, 0, 2.0f, 60.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, blocks up to " << c.maxBlock << ", oversampling choice "
                                         << c.oversamplingIndex << ", dyn " << c.dyn);
        const int length = (int) (1.5 * c.rate); // a second of signal, then half a second of tail

        auto render = [&] (bool irregularBlocks)
        {
            VlxAudioProcessor q;
            q.setPlayHead (&playHead);
            for (const auto& [id, value] : { std::pair { "modOn", 0.0f }, { "8ve", c.octave }, { "blend", 70.0f },
                                             { "dyn", c.dyn }, { "mix", 80.0f } })
                setRawParameter (q, id, value);
            q.oversamplingIndex = c.oversamplingIndex;
            q.prepareToPlay (c.rate, c.maxBlock);
            q.setRandomSeed (1234);

            std::mt19937 sizes (5);
            const int awkwardSizes[] = { 1, 2, 31, 32, 33, c.maxBlock - 1, c.maxBlock };
            juce::AudioBuffer<float> buffer (2, c.maxBlock);
            juce::MidiBuffer midi;
            auto input = noiseBurst ((int) c.rate, 3);
            std::vector<float> output;
            output.reserve ((size_t) length * 2);

            for (int done = 0; done < length;)
            {
                int size = c.maxBlock;
                if (irregularBlocks)
                    size = sizes() % 2 == 0 ? awkwardSizes[sizes() % std::size (awkwardSizes)]
                                            : 1 + (int) (sizes() % (unsigned) c.maxBlock);
                size = std::min (size, length - done);

                buffer.setSize (2, size, false, false, true);
                for (int i = 0; i < size; ++i)
                {
                    const auto t = (float) (done + i) / (float) c.rate;
                    const auto v = input (done + i) + 0.3f * std::sin (juce::MathConstants<float>::twoPi * 330.0f * t);
                    buffer.setSample (0, i, v);
                    buffer.setSample (1, i, 0.5f * v);
                }
                q.processBlock (buffer, midi);
                for (int i = 0; i < size; ++i)
                {
                    output.push_back (buffer.getSample (0, i));
                    output.push_back (buffer.getSample (1, i));
                }
                done += size;
            }
            return output;
        };

        const auto whole = render (false);
        const auto cut = render (true);
        ASSERT_EQ (whole.size(), cut.size());

        double outputEnergy = 0.0, differenceEnergy = 0.0;
        float largestDifference = 0.0f;
        for (size_t k = 0; k < whole.size(); ++k)
        {
            const auto difference = whole[k] - cut[k];
            outputEnergy += (double) whole[k] * whole[k];
            differenceEnergy += (double) difference * difference;
            largestDifference = std::max (largestDifference, std::abs (difference));
        }
        // Not bit for bit: filter states within 1e-8 are snapped to zero at the end of each
        // block, and the plate's bit-depth grid and the pitch engine's peak choices can turn such
        // a nudge into a step. Those stay 70 dB down; a state lost at a block's edge (one echo
        // sample, say) does not.
        EXPECT_LT (differenceEnergy, 1.0e-7 * outputEnergy);
        EXPECT_LT (largestDifference, 2.0e-3f);
        EXPECT_GT (std::abs (whole[whole.size() - 2]) + std::abs (whole[whole.size() - 4]), 0.0f) << "the tail should still sound";
    }
}

// Hosts report whatever tempo they like; the tempo-synced delays and the path clamp what they
// derive from it, from a near standstill to absurdly fast.
TEST_F (EffectProcessor, ExtremeHostTemposStayFiniteAndBounded)
{
    for (double bpm : { 0.001, 1.0, 999.0, 1.0e6, 1.0e30 })
    {
        for (float size : { 0.0f, 100.0f })
        {
            SCOPED_TRACE (testing::Message() << bpm << " bpm, size " << size);
            SetUp();
            playHead.bpm = bpm;
            playHead.playing = true;
            playHead.ppq = 0.0;
            set ("size", size);
            set ("blend", 100.0f);
            prepare (256);

            allFinite = true;
            largestOutput = 0.0f;
            for (int b = 0; b < 250; ++b)
            {
                run (1, 256, [] (int n) { return n < 20000 ? 0.5f * std::sin (0.05f * (float) n) : 0.0f; }, b * 256);
                playHead.ppq += 256.0 / rate * bpm / 60.0;
            }
            EXPECT_TRUE (allFinite);
            EXPECT_LT (largestOutput, 4.0f);
        }
    }
}

// At a low host rate without oversampling the octave loops' fixed cutoffs (15375 Hz for the
// saturation filter, up to 12.5 kHz for the down delay's low-pass) lie past Nyquist.
TEST_F (EffectProcessor, LowHostRatesKeepTheLoopsStable)
{
    // Below 8 kHz, or with no rate at all, the processor stays silent instead of running its
    // oscillators at an infinite step (which never returned) or its filters past Nyquist.
    for (double unusable : { 0.0, -44100.0, std::numeric_limits<double>::quiet_NaN(), 3000.0 })
    {
        SCOPED_TRACE (unusable);
        SetUp();
        set ("blend", 100.0f);
        p->prepareToPlay (unusable, 256);
        const auto energy = run (20, 256, [] (int n) { return 0.5f * std::sin (0.05f * (float) n); });
        EXPECT_EQ (energy, 0.0);
        EXPECT_TRUE (allFinite);

        p->prepareToPlay (44100.0, 256); // a proper preparation afterwards works as ever
        EXPECT_GT (run (20, 256, [] (int n) { return 0.5f * std::sin (0.05f * (float) n); }), 0.0);
    }

    for (double hostRate : { 8000.0, 22050.0, 24000.0 })
    {
        for (float tone : { -100.0f, 100.0f })
        {
            SCOPED_TRACE (testing::Message() << hostRate << " Hz, tone " << tone);
            SetUp();
            set ("tone", tone);
            set ("blend", 100.0f);
            set ("size", 100.0f);
            p->prepareToPlay (hostRate, 256);
            allFinite = true;
            largestOutput = 0.0f;

            const int blocks = (int) (2.0 * hostRate / 256.0);
            run (blocks, 256, [hostRate] (int n) { return n < (int) hostRate ? 0.5f * std::sin (2765.0f * (float) n / (float) hostRate) : 0.0f; });
            EXPECT_TRUE (allFinite);
            EXPECT_LT (largestOutput, 4.0f);
        }
    }
}

// A session's worth of abuse at once: every parameter jumping at random, blocks of random
// sizes, tempo changes, transport jumps and stops, and the oversampling switched while audio
// runs. The output stays finite and bounded (the gains alone allow +24 dB).
TEST_F (EffectProcessor, RandomAutomationStaysFiniteAndBounded)
{
    struct Case { double rate; unsigned seed; };
    for (const auto& c : { Case { 44100.0, 1 }, Case { 22050.0, 2 }, Case { 96000.0, 12 } })
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, seed " << c.seed);
        std::mt19937 random (c.seed);
        auto uniform = [&random] (double low, double high) { return std::uniform_real_distribution<double> (low, high) (random); };

        SetUp();
        playHead.playing = true;
        playHead.ppq = 0.0;
        p->oversamplingIndex = (int) (random() % 4);
        const int maxBlock = 1 + (int) (random() % 1024);
        p->prepareToPlay (c.rate, maxBlock);
        auto parameters = p->getParameters();

        juce::AudioBuffer<float> buffer (2, maxBlock);
        juce::MidiBuffer midi;
        bool finite = true;
        float peak = 0.0f;
        for (long done = 0, total = (long) (6.0 * c.rate); done < total;)
        {
            if (random() % 8 == 0)
                parameters[(int) (random() % (unsigned) parameters.size())]->setValueNotifyingHost ((float) uniform (0.0, 1.0));
            if (random() % 200 == 0)
                playHead.bpm = uniform (20.0, 300.0);
            if (random() % 300 == 0)
                playHead.ppq = uniform (0.0, 1000.0);
            if (random() % 500 == 0)
                playHead.playing = ! playHead.playing;
            if (random() % 1000 == 0)
            {
                p->oversamplingIndex = (int) (random() % 4);
                p->updateOversampler();
            }

            const int size = 1 + (int) (random() % (unsigned) maxBlock);
            buffer.setSize (2, size, false, false, true);
            for (int i = 0; i < size; ++i)
            {
                const auto n = done + i;
                const auto v = n % 96000 < 48000 ? 0.4f * std::sin (0.03f * (float) n) + 0.2f * (float) uniform (-1.0, 1.0) : 0.0f;
                buffer.setSample (0, i, v);
                buffer.setSample (1, i, -v);
            }
            p->processBlock (buffer, midi);
            playHead.ppq += size / c.rate * playHead.bpm / 60.0;

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < size; ++i)
                {
                    finite = finite && std::isfinite (buffer.getSample (ch, i));
                    peak = std::max (peak, std::abs (buffer.getSample (ch, i)));
                }
            done += size;
        }

        EXPECT_TRUE (finite);
        EXPECT_LT (peak, 64.0f);
    }
}

// Switching the oversampling prepares the whole chain again for the new rate and block size:
// the sound is then the same, bit for bit, as that of an instance prepared at that rate from
// the start (the fixed filters, the echo's two seconds and every row sized for the block).
TEST_F (EffectProcessor, SwitchingOversamplingPreparesTheChainForTheNewRate)
{
    auto render = [this] (int firstIndex, int secondIndex)
    {
        VlxAudioProcessor q;
        q.setPlayHead (&playHead);
        for (const auto& [id, value] : { std::pair { "modOn", 0.0f }, { "8ve", 1.0f }, { "blend", 70.0f },
                                         { "dyn", -40.0f }, { "mix", 100.0f }, { "size", 100.0f } })
            setRawParameter (q, id, value);
        q.oversamplingIndex = firstIndex;
        q.prepareToPlay (rate, 64);
        q.oversamplingIndex = secondIndex;
        q.updateOversampler();
        q.setRandomSeed (99);

        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;
        auto input = noiseBurst (6000, 4);
        std::vector<float> output;
        for (int b = 0; b < 400; ++b)
        {
            for (int i = 0; i < 64; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    buffer.setSample (ch, i, input (b * 64 + i));
            q.processBlock (buffer, midi);
            for (int i = 0; i < 64; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    output.push_back (buffer.getSample (ch, i));
        }
        return output;
    };

    const auto direct = render (2, 2);
    const auto switched = render (0, 2);
    ASSERT_EQ (direct.size(), switched.size());
    EXPECT_EQ (direct, switched);
    EXPECT_NE (direct, render (0, 0)) << "the rates must sound different for the check to mean anything";
}

TEST_F (EffectProcessor, ImpulseGivesFiniteTail)
{
    for (int index : { 0, 1, 3 })
    {
        SCOPED_TRACE (index);
        set ("8ve", 1.0f);
        set ("blend", 100.0f);
        prepare (128, index);
        run (1, 128, [] (int n) { return n == 0 ? 0.5f : 0.0f; });
        const auto tail = run (60, 128, [] (int) { return 0.0f; }, 128);
        EXPECT_TRUE (allFinite);
        EXPECT_GT (tail, 1.0e-6);
    }
}

// Fully gated, the tail after a burst is pulled down by the input and output gates; fully
// ducked it rises on silence.
TEST_F (EffectProcessor, DynamicsShapeTheTail)
{
    auto tailAfterBurst = [this] (float dyn)
    {
        set ("dyn", dyn);
        set ("mix", 100.0f);
        prepare (256);
        const auto burst = noiseBurst (4800);
        run (40, 256, burst);
        return run (80, 256, burst, 40 * 256);
    };

    const auto open = tailAfterBurst (0.0f);
    const auto gated = tailAfterBurst (-100.0f);
    const auto ducked = tailAfterBurst (100.0f);
    EXPECT_TRUE (allFinite);
    EXPECT_GT (open, 1.0e-6);
    EXPECT_LT (gated, 0.3 * open);
    EXPECT_GT (ducked, 1.1 * open);
}

// Every block of the whole chain, whatever the message thread changed before it, stays off
// the heap: octave modes, modulation, tone sweeps, dynamics, oversampling and odd block sizes.
TEST_F (EffectProcessor, AudioThreadNeverAllocates)
{
    if (! vktest::allocationCountingAvailable())
        GTEST_SKIP() << "allocation counting is not available in sanitizer builds";

    constexpr int block = 256;
    playHead.playing = true;
    prepare (block);

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    std::size_t allocations = 0;

    auto processCounted = [&] (int numSamples)
    {
        buffer.setSize (2, numSamples, false, false, true);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (ch, i, noise (rng));

        vktest::ScopedAllocationCounter counter;
        p->processBlock (buffer, midi);
        allocations += counter.allocations();
    };

    const std::vector<std::function<void()>> actions = {
        [&] { set ("8ve", 1.0f); set ("modOn", 0.0f); },
        [&] { set ("8ve", 0.0f); set ("tone", -80.0f); set ("dyn", -100.0f); },
        [&] { set ("8ve", 2.0f); set ("mod", 100.0f); set ("dyn", 100.0f); },
        [&] { set ("modOn", 1.0f); setPath (*p, { { 0.1f, 0.1f }, { 0.9f, 0.9f }, { 0.2f, 0.7f } }, 2, 0); },
        [&] { set ("size", 100.0f); set ("decay", 100.0f); set ("blend", 0.0f); playHead.bpm = 71.0; },
        [&] { p->oversamplingIndex = 2; p->updateOversampler(); set ("8ve", 1.0f); },
        [&] { p->oversamplingIndex = 3; p->updateOversampler(); set ("size", 0.0f); },
        [&] { p->oversamplingIndex = 1; p->linearPhaseOversampling = true; p->updateOversampler(); },
    };

    for (const auto& action : actions)
    {
        action();
        for (int n : { block, 48, 64, 1, 0, block })
            processCounted (n);
    }

    EXPECT_EQ (allocations, 0u);
}

// Audio runs without pause while parameters move, states load and the oversampling changes.
// Meant for ThreadSanitizer builds (the "Stress" suites); on any build the output stays finite.
using EffectStress = EffectProcessor;

TEST_F (EffectStress, ConcurrentControlWhileAudioRuns)
{
    constexpr int block = 256;
    prepare (block);

    juce::MemoryBlock chunk;
    p->getStateInformation (chunk);

    std::atomic<bool> stop { false }, finite { true };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        float phase = 0.0f;
        while (! stop.load())
        {
            for (int i = 0; i < block; ++i, phase += 0.03f)
                for (int ch = 0; ch < 2; ++ch)
                    buffer.setSample (ch, i, 0.4f * std::sin (phase));
            p->processBlock (buffer, midi);
            for (int i = 0; i < block; ++i)
                if (! std::isfinite (buffer.getSample (0, i)))
                    finite = false;
            ++blocks;
        }
    });

    std::thread automation ([&]
    {
        std::mt19937 rng (9);
        const juce::StringArray ids { "8ve", "size", "decay", "blend", "tone", "mod", "dyn", "modOn" };
        while (! stop.load())
        {
            auto* param = p->valueTreeState.getParameter (ids[(int) (rng() % (unsigned) ids.size())]);
            param->setValueNotifyingHost ((float) (rng() % 1000) / 999.0f);
            std::this_thread::yield();
        }
    });

    const auto deadline = juce::Time::getMillisecondCounter() + 1500;
    for (int round = 0; juce::Time::getMillisecondCounter() < deadline; ++round)
    {
        if (round % 3 == 0)
        {
            p->oversamplingIndex = (round / 3) % 3;
            p->updateOversampler();
        }
        else
        {
            p->setStateInformation (chunk.getData(), (int) chunk.getSize());
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }

    stop = true;
    audio.join();
    automation.join();
    EXPECT_TRUE (finite.load());
    EXPECT_GT (blocks.load(), 5);
}
