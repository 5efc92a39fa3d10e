// The window's two lower strips as they sit on the window's background: the parameter strip
// with its knobs, selector and dynamics bar, and the bottom strip with its meters at a few
// levels and the loudness bar on both sides of its zero point.

#include "SnapshotPages.h"

#include "effect/dsp/PluginProcessor.h"
#include "effect/gui/CommonControls.h"
#include "effect/gui/ParameterControls.h"
#include "framework/gui/CommonControlLookAndFeel.h"
#include "framework/processor/ProductFolders.h"

#include <BinaryData.h>

namespace
{
    // Sizes are in design units, which each page multiplies by its scale. The strip tops are the
    // design y at which each strip starts inside the window, and Stage uses them to line the
    // background picture up behind a strip.
    constexpr float designWidth = 500.0f, designHeight = 685.0f;
    constexpr float parameterStripTop = 432.0f, commonStripTop = 635.0f;
    const juce::Colour effectAccent { 0xffb3d0e4 };

    // Takes the value in the parameter's own units and converts it to the 0 to 1 range before
    // setting it. An id the processor does not know is skipped without error, because getParameter
    // then returns null.
    void setParameter (VlxAudioProcessor& processor, const juce::String& id, float plainValue)
    {
        if (auto* p = processor.valueTreeState.getParameter (id))
            p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
    }

    /** A slice of the window: its colour and background picture behind one or more strips. */
    class Stage : public juce::Component
    {
    public:
        // The base constructor runs before the derived stage's processor members are built, so the
        // scratch folders below exist before any VlxAudioProcessor on these pages is made.
        Stage (float s, float stripTop) : scale (s), top (stripTop)
        {
            // A function-local static is made once, by the first Stage, and then lasts until the
            // program exits, so every later page shares it.
            static ProductFolders::ScopedScratchFolders scratch ("vk-snapshot-folders");
            background = juce::ImageCache::getFromMemory (BinaryData::vlx_background_png, BinaryData::vlx_background_pngSize);
        }

        void paint (juce::Graphics& g) override
        {
            // Fills the page first, so any area outside the rows still has the window's colour.
            g.fillAll (juce::Colour (0xff0f1013));
            // Each row gets its own clip and the whole window background, shifted up so that
            // design y `top` lands on that row's top. At scale 1 with top 432, the picture is
            // drawn at rowTop - 432. At scale 2 it is 1000 by 1370 and shifted by 864. Each
            // stacked row therefore shows the same slice of the background.
            for (const auto rowTop : rowTops)
            {
                juce::Graphics::ScopedSaveState state (g);
                g.reduceClipRegion (0, rowTop, getWidth(), rowHeight);
                g.drawImage (background, { 0.0f, (float) rowTop - top * scale, designWidth * scale, designHeight * scale });
            }
        }

        // scale and top are fixed when the stage is built. The derived constructors must fill
        // rowTops and rowHeight before the first paint.
        const float scale, top;
        juce::Image background;
        std::vector<int> rowTops;
        int rowHeight = 0;
    };

    class ParameterStripStage : public Stage
    {
    public:
        explicit ParameterStripStage (float s) : Stage (s, parameterStripTop)
        {
            setParameter (processor, "size", 35.0f);
            setParameter (processor, "decay", 72.0f);
            setParameter (processor, "mod", 50.0f);
            setParameter (processor, "dyn", -35.0f);
            setParameter (processor, "8ve", 1.0f);
            strip = std::make_unique<ParameterControls> (processor);
            addAndMakeVisible (*strip);

            const auto w = juce::roundToInt (designWidth * s);
            // The strip is 203 design units tall, which is the distance from the parameter strip's
            // top (432) to the common strip's top (635).
            rowHeight = juce::roundToInt (203.0f * s);
            rowTops = { 0 };
            setSize (w, rowHeight);
            strip->setBounds (0, 0, w, rowHeight);
        }

        // processor is declared before strip, so it is built first and destroyed last, and it
        // outlives the controls that were made from it.
        VlxAudioProcessor processor;
        std::unique_ptr<ParameterControls> strip;
    };

    /** Three bottom strips, one above the other: silent and unmeasured; moderate levels with
        the processed signal 3 dB louder; hot levels with it 12 dB quieter. */
    class CommonStripStage : public Stage
    {
    public:
        explicit CommonStripStage (float s) : Stage (s, commonStripTop)
        {
            // Every row shares this look and feel, so its scale and thumb colour apply to all
            // three strips.
            lookAndFeel.scale = s;
            lookAndFeel.setColour (juce::Slider::thumbColourId, effectAccent);

            // in, out and mix are plain parameter values. inLevels and outLevels are the
            // per-channel levels the meters show. difference is the decibel value given to the
            // loudness display.
            struct Row { float in, out, mix; std::array<float, 2> inLevels, outLevels; float difference; };
            const Row rows[] = {
                { 0.0f, 0.0f, 50.0f, { 0.0f, 0.0f }, { 0.0f, 0.0f }, 0.0f },
                { -6.0f, -20.0f, 30.0f, { 0.5f, 0.42f }, { 0.3f, 0.36f }, 3.0f },
                { 4.0f, -9.0f, 100.0f, { 1.0f, 0.93f }, { 0.2f, 0.15f }, -12.0f },
            };

            const auto w = juce::roundToInt (designWidth * s);
            // At scale 1 the rows are 50 tall with a 6 gap, so they start at 0, 56 and 112 and the
            // page is 162 tall. At scale 0.5 the rows are 25 tall with a 3 gap, so they start at
            // 0, 28 and 56 and the page is 81 tall.
            rowHeight = juce::roundToInt (50.0f * s);
            const auto gap = juce::roundToInt (6.0f * s);

            for (const auto& row : rows)
            {
                auto* processor = processors.add (new VlxAudioProcessor());
                setParameter (*processor, "mainIn", row.in);
                setParameter (*processor, "mainOut", row.out);
                setParameter (*processor, "mix", row.mix);

                auto* strip = strips.add (new CommonControls (*processor));
                strip->setLookAndFeel (&lookAndFeel);
                for (auto* meter : { &strip->inputMeter, &strip->outputMeter })
                    meter->backgroundColour = juce::Colour (0x1ab3d0e4);
                strip->inputMeter.shownLevels = row.inLevels;
                strip->outputMeter.shownLevels = row.outLevels;
                strip->loudnessDisplay.showDifference (row.difference);
                // The offset is the negated difference, so the row that shows +3 dB gets -3 and
                // the row that shows -12 dB gets +12.
                strip->matchGainOffset = -row.difference;

                // The row count is taken before the push, so the first row sits at 0.
                const auto y = (int) rowTops.size() * (rowHeight + gap);
                rowTops.push_back (y);
                addAndMakeVisible (strip);
                strip->setBounds (0, y, w, rowHeight);
            }

            setSize (w, rowTops.back() + rowHeight);
        }

        // Each strip drops the shared look and feel and the strips are deleted here, while the
        // look and feel member and the processors they were built from still exist.
        ~CommonStripStage() override
        {
            for (auto* strip : strips)
                strip->setLookAndFeel (nullptr);
            strips.clear();
        }

        CommonControlLookAndFeel lookAndFeel;
        juce::OwnedArray<VlxAudioProcessor> processors;
        juce::OwnedArray<CommonControls> strips;
    };

    const SnapshotPageRegistration parameterStrip { "parameter-controls", [] (float scale) -> std::unique_ptr<juce::Component>
    {
        return std::make_unique<ParameterStripStage> (scale);
    } };

    const SnapshotPageRegistration commonStrip { "common-controls", [] (float scale) -> std::unique_ptr<juce::Component>
    {
        return std::make_unique<CommonStripStage> (scale);
    } };
}
