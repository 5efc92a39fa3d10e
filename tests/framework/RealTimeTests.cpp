/*
 * Checks the processor's real-time behaviour in three ways. A single-threaded run counts heap
 * allocations inside each process call, while parameters, paths, state, presets, oversampling and
 * play-head data change between blocks. A multi-threaded stress run keeps audio, automation and
 * message threads working on one processor at once and requires finite output. A small test proves
 * the allocation counter registers heap use at all. The anonymous-namespace helpers build state
 * chunks with a chosen oversampling number and preset files in the scratch factory folder, so both
 * main tests get the same kinds of input hosts and editors give.
 */
#include "TestEffect.h"
#include "common/AllocationCounter.h"
#include "common/TestHelpers.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 256;

// Round-trips the processor's own chunk through XML so that only the Extras OverSampling attribute
// differs. The number is in stored form, index plus 4 for a linear-phase first stage, so 6 means
// index 2 linear and 1 means index 1 without it.
juce::MemoryBlock chunkWithOversampling (OrvanEffectProcessor& p, int overSampling)
{
    juce::MemoryBlock chunk;
    p.getStateInformation (chunk);
    auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
    xml->getChildByName ("Extras")->setAttribute ("OverSampling", overSampling);
    chunk.reset();
    juce::AudioProcessor::copyXmlToBinary (*xml, chunk);
    return chunk;
}

juce::File writePreset (OrvanEffectProcessor& p, const juce::String& name)
{
    // Saved under the scratch factory root with the .twvp extension, and the returned file is what
    // loadPreset is given later.
    const auto file = vktest::scratchFactoryRoot().getChildFile (name + ".twvp");
    vktest::writeFile (file, p.getStateAsXml()->toString());
    return file;
}
} // namespace

// Every block the audio thread runs, whatever the message thread did before it, must not touch
// the heap.
TEST (RealTime, AudioThreadNeverAllocates)
{
    // Skips rather than passes when counting cannot work, so the final zero always comes from a
    // real measurement.
    if (! vktest::allocationCountingAvailable())
        GTEST_SKIP() << "allocation counting is not available in sanitizer builds";
    vktest::clearFactoryPresets();
    TestEffect p;
    TestPlayHead playHead;
    playHead.playing = true;
    // The play head is attached before prepareToPlay, so the first block already sees a playing
    // transport.
    p.setPlayHead (&playHead);
    p.prepareToPlay (rate, block);

    // Room for three blocks is taken here, outside any counted scope.
    juce::AudioBuffer<float> buffer (2, block * 3);
    juce::MidiBuffer midi;
    // A fixed seed keeps the noise, and so any allocation found, reproducible between runs.
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);

    // A second processor authors a preset with a different size and a three-point path, so loading
    // it later changes both parameters and path on p.
    TestEffect other;
    setRawParameter (other, "size", 10.0f);
    setPath (other, { { 0.2f, 0.2f }, { 0.8f, 0.4f }, { 0.3f, 0.9f } }, 3, 0);
    const auto presetFile = writePreset (other, "Other");

    std::size_t allocations = 0;
    auto processCounted = [&] (int numSamples, bool bypassed = false)
    {
        // avoidReallocating is true, so shrinking to 0 or 85 samples and growing back to 768 stays
        // within the first allocation.
        buffer.setSize (buffer.getNumChannels(), numSamples, false, false, true);
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (ch, i, noise (rng));

        // The counter spans only the process call, so buffer filling and setup on this thread are
        // never counted.
        vktest::ScopedAllocationCounter counter;
        if (bypassed)
            p.processBlockBypassed (buffer, midi);
        else
            p.processBlock (buffer, midi);
        allocations += counter.allocations();
    };

    const std::vector<std::function<void()>> messageThreadActions = {
        [&] { setRawParameter (p, "mix", 30.0f); setRawParameter (p, "tone", 20.0f); },
        [&] { setRawParameter (p, "modRate", 0.0f); setRawParameter (p, "mainIn", -3.0f); },
        [&] { setPath (p, { { 0.1f, 0.1f }, { 0.9f, 0.9f } }, 2, 1); },
        [&] { setPath (p, { { 0.5f, 0.1f }, { 0.9f, 0.3f }, { 0.2f, 0.8f }, { 0.1f, 0.2f } }, 3, 0); },
        [&] { auto c = chunkWithOversampling (p, 6); p.setStateInformation (c.getData(), (int) c.getSize()); },
        [&] { auto c = chunkWithOversampling (p, 1); p.setStateInformation (c.getData(), (int) c.getSize()); },
        [&] { p.loadPreset (presetFile); },
        [&] { p.loudnessResetRequested = true; },
        [&] { playHead.ppq = 17.25; playHead.bpm = 93.0; },
        [&] { playHead.playing = false; setRawParameter (p, "modOn", 0.0f); },
        [&] { playHead.hasPosition = false; setRawParameter (p, "modOn", 1.0f); },
        [&] { p.modPositionSync = true; playHead.hasPosition = true; playHead.playing = true; },
        [&] { setRawParameter (p, "mainOn", 0.0f); },
        [&] { setRawParameter (p, "mainOn", 1.0f); p.oversamplingIndex = 3; p.updateOversampler(); },
    };

    for (int round = 0; round < 2; ++round)
    {
        for (const auto& action : messageThreadActions)
        {
            action();
            // Each change is met by six block shapes: full, a third (256 / 3 = 85 samples), empty,
            // three times the prepared size, bypassed, and full again.
            processCounted (block);
            processCounted (block / 3);
            processCounted (0);
            processCounted (block * 3); // larger than promised: processed in pieces
            processCounted (block, true);
            processCounted (block);
        }

        // Mono layouts, prepared again as a host would after changing them.
        using Set = juce::AudioChannelSet;
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (Set::mono());
        layout.outputBuses.add (round == 0 ? Set::mono() : Set::stereo());
        // releaseResources, then the layout change, then prepareToPlay follows the host order. The
        // first round ends on mono in and out, so the second round repeats every action on that
        // layout.
        p.releaseResources();
        ASSERT_TRUE (p.setBusesLayout (layout));
        p.prepareToPlay (rate, block);
    }

    // One total over both rounds, so a failure does not say which action or block shape allocated.
    EXPECT_EQ (allocations, 0u);
}

// One thread plays audio without pause while others change parameters, load states and presets,
// switch oversampling and hand over paths, as hosts and editors do. Run under ThreadSanitizer by
// ./test.sh; on any build the output must stay finite.
TEST (Stress, ConcurrentControlWhileAudioRuns)
{
    vktest::clearFactoryPresets();
    TestEffect p;
    p.wetGain = 0.9f;
    p.prepareToPlay (rate, block);

    TestEffect other;
    setRawParameter (other, "mix", 80.0f);
    setPath (other, { { 0.2f, 0.2f }, { 0.8f, 0.4f } }, 1, 1);
    const auto presetFile = writePreset (other, "Stress");
    // Stored oversampling 2 and 5 (index 1, linear phase), so the alternating restores keep
    // switching the oversampler under the audio thread.
    const auto chunkA = chunkWithOversampling (other, 2);
    const auto chunkB = chunkWithOversampling (other, 5);

    std::atomic<bool> stop { false };
    std::atomic<bool> allFinite { true };
    std::atomic<int> blocksProcessed { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        float phase = 0.0f;
        while (! stop.load())
        {
            for (int i = 0; i < block; ++i, phase += 0.05f)
                for (int ch = 0; ch < 2; ++ch)
                    buffer.setSample (ch, i, 0.4f * std::sin (phase));
            // Every seventeenth block (counts 16, 33, 50 …) takes the bypass path, so bypass
            // switching also overlaps the other threads' changes.
            if (blocksProcessed.load() % 17 == 16)
                p.processBlockBypassed (buffer, midi);
            else
                p.processBlock (buffer, midi);
            // Only channel 0 is checked, and one non-finite sample anywhere in the run clears
            // allFinite for good.
            for (int i = 0; i < block; ++i)
                if (! std::isfinite (buffer.getSample (0, i)))
                    allFinite = false;
            blocksProcessed++;
        }
    });

    std::thread automation ([&]
    {
        std::mt19937 rng (3);
        const juce::StringArray ids { "mix", "mainIn", "mainOut", "tone", "blend", "modRate", "modOn", "size" };
        while (! stop.load())
        {
            auto* param = p.valueTreeState.getParameter (ids[(int) (rng() % (unsigned) ids.size())]);
            // rng() % 1000 / 999 yields normalized values from 0 to 1 inclusive, so both ends of
            // each range are reached.
            param->setValueNotifyingHost ((float) (rng() % 1000) / 999.0f);
            std::this_thread::yield();
        }
    });

    // The message thread: state, presets, menus and the editor's path hand-off.
    const auto deadline = juce::Time::getMillisecondCounter() + 3000;
    int round = 0;
    while (juce::Time::getMillisecondCounter() < deadline)
    {
        switch (round++ % 5)
        {
            case 0: p.setStateInformation (chunkA.getData(), (int) chunkA.getSize()); break;
            case 1: p.loadPreset (presetFile); break;
            // round is already incremented here, so this case sees rounds 3, 8, 13, 18, giving
            // index 0, 1, 2, 3 with linear phase on, off, on, off.
            case 2: p.oversamplingIndex = (round / 5) % 4; p.linearPhaseOversampling = (round & 1) != 0; p.updateOversampler(); break;
            case 3:
                // A new path is handed over only while modPathChanged is clear, so each hand-off
                // waits until the previous one is taken.
                if (! p.modPathChanged.load())
                {
                    p.modData.setProperty ("size", 3, nullptr);
                    p.modData.setProperty ("X2", (float) (round % 10) / 10.0f, nullptr);
                    p.generateModPath (false);
                }
                break;
            default: p.setStateInformation (chunkB.getData(), (int) chunkB.getSize()); break;
        }
        juce::MemoryBlock saved;
        // Saving after each step runs getStateInformation while the other two threads read and
        // write the same state.
        p.getStateInformation (saved);
    }

    stop = true;
    audio.join();
    automation.join();

    EXPECT_TRUE (allFinite.load());
    // More than ten blocks are required so that a stalled audio thread cannot pass.
    EXPECT_GT (blocksProcessed.load(), 10);
}

TEST (RealTime, AllocationCounterSeesHeapUse)
{
    if (! vktest::allocationCountingAvailable())
        GTEST_SKIP() << "allocation counting is not available in sanitizer builds";
    vktest::ScopedAllocationCounter counter;
    // Two vectors need at least two heap allocations, and the volatile read keeps them from being
    // optimized away. This proves a zero count elsewhere is a real measurement.
    std::vector<int> first (100), second (200);
    volatile int sink = first[10] + second[20];
    juce::ignoreUnused (sink);
    EXPECT_GE (counter.allocations(), 2u);
}
