// The pad area (main controls) as the window shows it: once with the XY pad, once with a drawn
// five-point path that the dot travels along.

#include "effect/gui/MainControls.h"
#include "effect/gui/PadAreaColours.h"
#include "framework/processor/ProductFolders.h"
#include "SnapshotPages.h"

#include <BinaryData.h>

namespace
{
    /** The processor writes its settings file and reads the default preset when it is built;
        the pictures must not depend on (or change) this machine's folders. */
    void useScratchFolders()
    {
        static const ProductFolders::ScopedScratchFolders folders ("vk-snapshot-folders");
    }

    const std::vector<juce::Point<float>> drawnPath { { 0.14f, 0.78f }, { 0.30f, 0.22f }, { 0.55f, 0.50f },
                                                      { 0.84f, 0.16f }, { 0.78f, 0.84f } };

    juce::Point<float> alongPath (float t)
    {
        const auto links = (float) (drawnPath.size() - 1);
        const auto x = juce::jlimit (0.0f, links, t * links);
        const auto k = juce::jmin ((int) x, (int) drawnPath.size() - 2);
        return drawnPath[(size_t) k] + (drawnPath[(size_t) k + 1] - drawnPath[(size_t) k]) * (x - (float) k);
    }

    /** The main-controls strip of the window, over the window's background as the editor draws it. */
    class PadAreaPage : public juce::Component
    {
    public:
        PadAreaPage (float s, bool withPath) : scale (s)
        {
            backgroundImage = juce::ImageCache::getFromMemory (BinaryData::vlx_background_png, BinaryData::vlx_background_pngSize);

            setParameter ("blend", 70.0f);
            setParameter ("tone", 40.0f);

            if (withPath)
            {
                auto& tree = processor.modData;
                tree.removeAllProperties (nullptr);
                tree.setProperty ("size", (int) drawnPath.size(), nullptr);
                for (size_t i = 0; i < drawnPath.size(); ++i)
                {
                    tree.setProperty ("X" + juce::String ((int) i), drawnPath[i].x, nullptr);
                    tree.setProperty ("Y" + juce::String ((int) i), drawnPath[i].y, nullptr);
                }
                processor.modDirection = 3;
                processor.modRateMode = 1;
                setParameter ("modRate", 2.0f);
            }
            setParameter ("modOn", withPath ? 1.0f : 0.0f);

            controls = std::make_unique<MainControls> (processor);
            controls->resetControls();
            applyPadAreaColours (*controls);
            addAndMakeVisible (*controls);

            setSize (juce::roundToInt (500.0f * scale), juce::roundToInt (361.0f * scale));

            if (withPath)
                controls->pathEditor.points[2]->selected = true;

            // The trail as the editor's timer leaves it: one paint per tick, newest last.
            const auto ticks = XYValueDisplay::trailLength - 1;
            auto& display = controls->valueDisplay;
            juce::Image scratch (juce::Image::ARGB, juce::jmax (1, display.getWidth()), juce::jmax (1, display.getHeight()), true);
            for (int tick = 0; tick <= ticks; ++tick)
            {
                const auto position = withPath ? alongPath (0.30f + 0.012f * (float) tick) : juce::Point<float> (0.7f, 0.3f);
                display.position = position;
                controls->xValueLabel.setText (juce::String (position.x * 100.0f, 1), juce::dontSendNotification);
                controls->yValueLabel.setText (juce::String ((1.0f - position.y) * 100.0f, 1), juce::dontSendNotification);
                if (tick < ticks)
                {
                    juce::Graphics g (scratch);
                    display.paintEntireComponent (g, true);
                }
            }
        }

        void paint (juce::Graphics& g) override
        {
            // The strip lies 70 units below the window's top, over the stretched background.
            g.fillAll (juce::Colour (0xff0f1013));
            g.drawImage (backgroundImage, juce::Rectangle<float> (0.0f, -70.0f * scale, 500.0f * scale, 685.0f * scale));
        }

        void resized() override { controls->setBounds (getLocalBounds()); }

    private:
        void setParameter (const juce::String& id, float plainValue)
        {
            auto* parameter = processor.valueTreeState.getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
        }

        const float scale;
        juce::Image backgroundImage;
        VlxAudioProcessor processor;
        std::unique_ptr<MainControls> controls;
    };

    std::unique_ptr<juce::Component> makePage (float scale, bool withPath)
    {
        useScratchFolders();
        return std::make_unique<PadAreaPage> (scale, withPath);
    }

    const SnapshotPageRegistration padAreaPad { "pad-area", [] (float scale) { return makePage (scale, false); } };
    const SnapshotPageRegistration padAreaPath { "pad-area-path", [] (float scale) { return makePage (scale, true); } };
}
