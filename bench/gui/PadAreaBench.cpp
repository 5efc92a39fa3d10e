// Paint costs of the pad area. The editor's timer repaints the dot display fifty times a second,
// and JUCE then repaints everything under the display's square too (the glow image, the path
// editor or the pad, the panel's frame and guides); the whole panel repaints on resizes and
// switches. Each figure is to be read against the 20 ms between ticks.

#include "GuiBench.h"

#include "effect/gui/MainControls.h"
#include "effect/gui/PadAreaColours.h"
#include "framework/gui/LnFHelper.h"
#include "framework/processor/ProductFolders.h"

namespace
{
    void setParameter (VlxAudioProcessor& processor, const juce::String& id, float plainValue)
    {
        auto* parameter = processor.valueTreeState.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    /** Paints the panel clipped to the pad square, as a repaint of the dot display does. */
    double microsecondsPerPadRepaint (MainControls& controls)
    {
        juce::Image image (juce::Image::ARGB, controls.getWidth(), controls.getHeight(), true);
        const auto square = controls.valueDisplay.getBounds();
        return microsecondsPerCall ([&]
        {
            juce::Graphics g (image);
            g.reduceClipRegion (square);
            controls.paintEntireComponent (g, true);
        });
    }

    /** Fills the trail, so every paint draws sixteen dots as it does while the dot moves. */
    void fillTrail (XYValueDisplay& display)
    {
        juce::Image scratch (juce::Image::ARGB, display.getWidth(), display.getHeight(), true);
        for (int i = 0; i < XYValueDisplay::trailLength; ++i)
        {
            display.position = { 0.2f + 0.03f * (float) i, 0.6f - 0.02f * (float) i };
            juce::Graphics g (scratch);
            display.paintEntireComponent (g, true);
        }
    }

    void run()
    {
        ProductFolders::ScopedScratchFolders folders ("vk-gui-bench");
        juce::SharedResourcePointer<LnFHelper> lnf;

        for (const auto withPath : { false, true })
        {
            VlxAudioProcessor processor;
            if (withPath)
            {
                auto& tree = processor.modData;
                const float points[][2] = { { 0.14f, 0.78f }, { 0.30f, 0.22f }, { 0.55f, 0.50f }, { 0.84f, 0.16f }, { 0.78f, 0.84f } };
                tree.setProperty ("size", 5, nullptr);
                for (int i = 0; i < 5; ++i)
                {
                    tree.setProperty ("X" + juce::String (i), points[i][0], nullptr);
                    tree.setProperty ("Y" + juce::String (i), points[i][1], nullptr);
                }
                processor.modDirection = 3;
            }
            setParameter (processor, "modOn", withPath ? 1.0f : 0.0f);

            MainControls controls (processor);
            applyPadAreaColours (controls);
            controls.setVisible (true);
            const juce::String shown = withPath ? "path" : "pad";

            for (const auto scale : { 1.0f, 2.0f })
            {
                lnf->lnf.scale = scale;
                controls.setBounds (0, 0, juce::roundToInt (500.0f * scale), juce::roundToInt (361.0f * scale));
                fillTrail (controls.valueDisplay);
                const auto suffix = "_" + juce::String ((int) scale) + "x";

                printFigure ("pad_area_panel_paint_" + shown + suffix, microsecondsPerPaint (controls), "us");
                printFigure ("pad_area_square_repaint_" + shown + suffix, microsecondsPerPadRepaint (controls), "us");

                if (! withPath)
                    printFigure ("pad_value_display_paint" + suffix, microsecondsPerPaint (controls.valueDisplay, 200), "us");
            }
        }
    }

    const GuiBenchRegistration padArea { "pad area", run };
}
