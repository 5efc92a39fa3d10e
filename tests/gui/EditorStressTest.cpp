#include "GuiTestSupport.h"

#include "effect/gui/PluginEditor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// The window opened and closed again and again while the audio thread runs and the host
// automates every parameter from a thread of its own: nothing the editor shares with the
// processor may race, leak or outlive it. Run under the sanitizers by the test script.
TEST (EditorStress, OpenAndCloseWhileTheHostPlaysAndAutomates)
{
    VlxAudioProcessor p;
    constexpr int blockSize = 256;
    p.prepareToPlay (48000.0, blockSize);

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        juce::Random random (1);
        while (running.load())
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (ch, i, 0.5f * (random.nextFloat() - 0.5f));
            p.processBlock (buffer, midi);
            blocks.fetch_add (1);
        }
    });

    std::thread automation ([&]
    {
        juce::Random random (2);
        const auto parameters = p.getParameters();
        while (running.load())
        {
            for (auto* parameter : parameters)
                parameter->setValueNotifyingHost (random.nextFloat());
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    for (int round = 0; round < 50; ++round)
    {
        auto editor = std::unique_ptr<juce::AudioProcessorEditor> (p.createEditor());
        ASSERT_NE (editor, nullptr);
        auto& window = dynamic_cast<VlxProcessorEditor&> (*editor);
        editor->setSize (round % 2 == 0 ? 500 : 1000, round % 2 == 0 ? 685 : 1370);

        for (int tick = 0; tick < 4; ++tick)
        {
            window.timerCallback();
            guitest::dispatchPendingMessages();
        }

        if (round % 10 == 0)
            EXPECT_FALSE (guitest::isBlank (guitest::snapshot (*editor)));
    }

    running = false;
    audio.join();
    automation.join();
    guitest::dispatchPendingMessages();
    EXPECT_GT (blocks.load(), 0);
}
