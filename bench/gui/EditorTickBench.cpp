// The cost of one tick of the window's 20 ms timer: everything the tick does (flags, labels,
// the meters' fall, the loudness display) and every repaint it causes (the dot display's square,
// both meters, the loudness display, the two value labels), as the window would then paint them.

#include "GuiBench.h"

#include "effect/gui/PluginEditor.h"
#include "framework/processor/ProductFolders.h"

namespace
{
    // Converts c's own bounds into the editor's coordinates through any nesting, giving the area
    // that a repaint of c dirties in the editor.
    juce::Rectangle<int> boundsInEditor (juce::Component& editor, juce::Component& c)
    {
        return editor.getLocalArea (&c, c.getLocalBounds());
    }

    // Builds the union of the six areas a tick repaints. Each timed call then changes the
    // processor's state, runs the editor's timer callback, and paints the whole editor clipped to
    // that union, for 100 calls per round and 5 rounds.
    double microsecondsPerTick (VlxAudioProcessor& processor, VlxProcessorEditor& editor)
    {
        juce::RectangleList<int> repainted;
        for (auto* c : std::initializer_list<juce::Component*> { &editor.mainControls.valueDisplay,
                                                                &editor.commonControls.inputMeter,
                                                                &editor.commonControls.outputMeter,
                                                                &editor.commonControls.loudnessDisplay,
                                                                &editor.mainControls.xValueLabel,
                                                                &editor.mainControls.yValueLabel })
            repainted.add (boundsInEditor (editor, *c));

        // Allocated once, outside the timed calls, so only drawing is measured.
        juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
        // Captured by reference, so the count carries on across all calls, including the warm-up
        // call.
        int tick = 0;
        return microsecondsPerCall ([&]
        {
            // a moving pad, music on the meters and a loudness that changes every tick
            const auto phase = 0.05f * (float) (tick++ % 20);
            // phase steps 0, 0.05, … 0.95 and then wraps. For example, the fourth call has phase
            // 0.15, which gives a pad at 0.35, 0.55 and a loudness difference of -5.85.
            processor.currentPadX = 0.2f + phase;
            processor.currentPadY = 0.7f - phase;
            // The counter has already moved on here. Every seventh call sends input peaks of 0.9,
            // otherwise 0.1, so the meters keep rising and falling.
            processor.inputPeakLeft = processor.inputPeakRight = (tick % 7 == 0) ? 0.9f : 0.1f;
            processor.outputPeakLeft = processor.outputPeakRight = (tick % 5 == 0) ? 0.8f : 0.2f;
            processor.loudnessDifference = -6.0f + phase;

            // Called directly, so the tick's own work is timed with its paint and no timer is
            // needed.
            editor.timerCallback();

            // A new context on each call, so the clip starts from the whole image each time.
            juce::Graphics g (image);
            // Limits drawing to the dirty areas, as a repaint of those children would.
            g.reduceClipRegion (repainted);
            editor.paintEntireComponent (g, true);
        }, 100, 5);
    }

    const GuiBenchRegistration editorTick { "editor tick", []
    {
        ProductFolders::ScopedScratchFolders scratch ("vk-gui-bench-tick");
        VlxAudioProcessor processor;
        for (const auto scale : { 1.0f, 2.0f })
        {
            // Set before the editor is created, so each editor is built at that scale.
            processor.interfaceSize = scale;
            // The editor is owned here and destroyed at the end of each iteration, always before
            // the processor.
            auto editor = std::unique_ptr<VlxProcessorEditor> (dynamic_cast<VlxProcessorEditor*> (processor.createEditor()));
            const auto suffix = juce::String ("_") + juce::String ((int) scale) + "x";
            printFigure ("editor_tick_with_repaints" + suffix, microsecondsPerTick (processor, *editor), "us");

            // where a tick's time goes: each repainted area alone
            juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
            // One meter and one value label stand for their pairs, since each pair's members are
            // alike.
            for (auto [name, c] : { std::pair<const char*, juce::Component*> { "dot_square", &editor->mainControls.valueDisplay },
                                    { "input_meter", &editor->commonControls.inputMeter },
                                    { "loudness_display", &editor->commonControls.loudnessDisplay },
                                    { "value_label", &editor->mainControls.xValueLabel } })
            {
                // Each area is timed alone with the default 50 calls and 5 rounds.
                const auto area = boundsInEditor (*editor, *c);
                printFigure (juce::String ("editor_repaint_") + name + suffix, microsecondsPerCall ([&]
                {
                    juce::Graphics g (image);
                    g.reduceClipRegion (area);
                    editor->paintEntireComponent (g, true);
                }), "us");
            }

            juce::Image whole (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
            // Fewer calls and rounds (10 and 3), since an unclipped paint of the whole editor
            // costs the most.
            printFigure ("editor_full_paint" + suffix, microsecondsPerCall ([&]
            {
                juce::Graphics g (whole);
                editor->paintEntireComponent (g, true);
            }, 10, 3), "us");
        }
        // Prints the 20 ms timer period as a reference line, so the other figures can be read as
        // shares of it.
        printFigure ("editor_tick_period", 20000.0, "us");
    } };
}
