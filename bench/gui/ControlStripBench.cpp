// Paint costs of the window's two lower strips, whole, at window scale 1 and 2, and of the
// meters and the loudness display alone, which the editor's timer repaints on every 20 ms tick.

#include "GuiBench.h"

#include "effect/dsp/PluginProcessor.h"
#include "effect/gui/CommonControls.h"
#include "effect/gui/ParameterControls.h"
#include "framework/gui/CommonControlLookAndFeel.h"
#include "framework/gui/LnFHelper.h"
#include "framework/processor/ProductFolders.h"

namespace
{
    // Looks up the parameter by id and does nothing if no parameter has that id. Otherwise it
    // converts the plain value through the parameter's own range to 0..1 before setting it and
    // notifying the host, so "dyn" at -35 lands wherever -35 falls in that parameter's range.
    void setParameter (VlxAudioProcessor& processor, const juce::String& id, float plainValue)
    {
        if (auto* p = processor.valueTreeState.getParameter (id))
            p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
    }

    void runControlStrips()
    {
        // Declared first, so it lives for the whole run and every processor below is built and
        // destroyed while it exists.
        ProductFolders::ScopedScratchFolders scratch ("vk-gui-bench-folders");
        juce::SharedResourcePointer<LnFHelper> lnfHelper;
        const juce::Colour effectAccent { 0xffb3d0e4 };
        lnfHelper->lnf.setColour (juce::Slider::rotarySliderFillColourId, effectAccent);

        // Each scale gets its own processor and strips: widths of 500 and 1000 pixels, and figure
        // names ending "_1x" or "_2x".
        for (const auto scale : { 1.0f, 2.0f })
        {
            const auto tag = "_" + juce::String ((int) scale) + "x";
            const auto width = juce::roundToInt (500.0f * scale);
            lnfHelper->lnf.scale = scale;

            VlxAudioProcessor processor;
            setParameter (processor, "dyn", -35.0f);
            setParameter (processor, "mainIn", -6.0f);

            {
                // This block destroys the parameter strip before the common strip is built, so the
                // two never exist at once.
                ParameterControls strip (processor);
                strip.setSize (width, juce::roundToInt (203.0f * scale));
                printFigure ("parameter_strip_paint" + tag, microsecondsPerPaint (strip), "us");
            }

            // Declared before the strip, so it is destroyed after it.
            CommonControlLookAndFeel stripLookAndFeel;
            stripLookAndFeel.scale = scale;
            stripLookAndFeel.setColour (juce::Slider::thumbColourId, effectAccent);
            CommonControls strip (processor);
            strip.setLookAndFeel (&stripLookAndFeel);
            strip.setSize (width, juce::roundToInt (50.0f * scale));
            // Fixed shown levels make every paint draw the level bars instead of empty meters.
            for (auto* meter : { &strip.inputMeter, &strip.outputMeter })
            {
                meter->backgroundColour = juce::Colour (0x1ab3d0e4);
                meter->shownLevels = { 0.8f, 0.6f };
            }
            strip.loudnessDisplay.showDifference (-4.5f);
            printFigure ("common_strip_paint" + tag, microsecondsPerPaint (strip), "us");

            // One tick's worth of meter drawing: both meters and the display, each over the
            // gain bar that the window paints on top of it.
            const auto tick = [&]
            {
                juce::Image image (juce::Image::ARGB, strip.getWidth(), strip.getHeight(), true);
                juce::Graphics g (image);
                // Children are painted in this order, so the sliders land on top of the meters and
                // the display.
                for (auto* c : std::initializer_list<juce::Component*> { &strip.loudnessDisplay, &strip.inputMeter, &strip.outputMeter,
                                                                         &strip.inputSlider, &strip.outputSlider })
                {
                    // Restores the origin after each child, so the offsets don't add up from one
                    // child to the next.
                    juce::Graphics::ScopedSaveState state (g);
                    g.setOrigin (c->getPosition());
                    c->paintEntireComponent (g, true);
                }
            };
            // The image is allocated inside the timed call, so each figure includes one
            // strip-sized allocation.
            printFigure ("meter_tick_paint" + tag, microsecondsPerCall (tick), "us");

            // Detaches the local look-and-feel before the iteration ends and destroys it.
            strip.setLookAndFeel (nullptr);
        }
        lnfHelper->lnf.scale = 1.0f;
    }

    // Built during static initialisation, this adds the group to the list that main filters by
    // name.
    const GuiBenchRegistration controlStrips { "control strips", runControlStrips };
}
