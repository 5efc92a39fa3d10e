/*
 * Checks the MainControls panel built on a VlxAudioProcessor: its layout at several sizes, its
 * captions and tooltips, the modulation switch, the selectors, preset and damaged-state loading,
 * hit testing, colours and guides. The fixture builds a panel in SetUp and can rebuild one, to
 * show that a new panel reads its state from the processor. Parameters are changed through padtest
 * helpers, and a HostView counts the gestures a host would see. Updates that arrive asynchronously
 * are delivered with guitest::dispatchPendingMessages before the panel is checked.
 */
#include "GuiTestSupport.h"
#include "PadTestSupport.h"

#include "common/TestHelpers.h"
#include "effect/gui/MainControls.h"
#include "effect/gui/PadAreaColours.h"
#include "framework/gui/LnFHelper.h"

#include <gtest/gtest.h>

namespace
{
    class MainControlsPanel : public ::testing::Test
    {
    protected:
        void SetUp() override { build(); }

        // The old panel is destroyed before the new one is made, so only one panel is attached to
        // the processor at any time.
        void build()
        {
            controls.reset();
            controls = std::make_unique<MainControls> (processor);
            // Pad area colours are applied before layout, as an editor would set them before
            // showing the panel.
            applyPadAreaColours (*controls);
            controls->setBounds (0, 0, 500, 361);
            controls->setVisible (true);
        }

        // The points' values in the path editor's order, for comparison with a written path.
        std::vector<juce::Point<float>> shownPath() const
        {
            std::vector<juce::Point<float>> v;
            for (auto* p : controls->pathEditor.points)
                v.push_back (p->value);
            return v;
        }

        // Members are destroyed in reverse order: the panel first, then the processor, and the
        // look and feel last.
        juce::SharedResourcePointer<LnFHelper> lnf;
        VlxAudioProcessor processor;
        std::unique_ptr<MainControls> controls;
    };

    using R = juce::Rectangle<int>;
    using RF = juce::Rectangle<float>;
}

TEST_F (MainControlsPanel, LayoutAtScaleOneAndTwo)
{
    struct Case
    {
        int w, h;
        RF left, right, pad;
        R leftLabels[3], rightLabels[3], modButton, direction, speed, mode;
        float fontHeight;
    };
    // At width 500 the scale is 1: the columns are 64 wide at x 7 and 429, with the 356 square pad
    // between them at x 72. At width 1000 every float rectangle doubles before rounding, and the
    // label font goes from 17 to 34.
    const Case cases[] = {
        { 500, 361, { 7, 3, 64, 356 }, { 429, 3, 64, 356 }, { 72, 3, 356, 356 },
          { { 12, 21, 54, 83 }, { 12, 140, 54, 83 }, { 12, 258, 54, 83 } },
          { { 434, 21, 54, 83 }, { 434, 140, 54, 83 }, { 434, 258, 54, 83 } },
          { 12, 38, 54, 49 }, { 12, 161, 54, 62 }, { 434, 42, 54, 62 }, { 434, 161, 54, 62 }, 17.0f },
        // the float rectangles double and are rounded afterwards: the second row lands at 279
        { 1000, 722, { 14, 6, 128, 712 }, { 858, 6, 128, 712 }, { 144, 6, 712, 712 },
          { { 24, 42, 108, 165 }, { 24, 279, 108, 165 }, { 24, 517, 108, 165 } },
          { { 868, 42, 108, 165 }, { 868, 279, 108, 165 }, { 868, 517, 108, 165 } },
          { 24, 76, 108, 97 }, { 24, 321, 108, 123 }, { 868, 84, 108, 123 }, { 868, 321, 108, 123 }, 34.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.w);
        controls->setBounds (0, 0, c.w, c.h);
        auto& m = *controls;
        EXPECT_FLOAT_EQ (m.scale, (float) c.w / 500.0f);
        EXPECT_EQ (m.leftColumn, c.left);
        EXPECT_EQ (m.rightColumn, c.right);
        EXPECT_EQ (m.padArea, c.pad);

        // The background, pad, path editor and value display are stacked exactly on the rounded
        // pad area.
        for (auto* stacked : std::initializer_list<juce::Component*> { &m.background, &m.pad, &m.pathEditor, &m.valueDisplay })
            EXPECT_EQ (stacked->getBounds(), c.pad.toNearestInt());

        // Each row's caption and value label share one rectangle; nullptr marks a row that has
        // only a caption.
        const juce::Label* left[3][2] = { { &m.modCaption, &m.modStateLabel }, { &m.playbackCaption, nullptr }, { &m.blendCaption, &m.xValueLabel } };
        const juce::Label* right[3][2] = { { &m.speedCaption, nullptr }, { &m.modeCaption, nullptr }, { &m.toneCaption, &m.yValueLabel } };
        for (int row = 0; row < 3; ++row)
            for (int i = 0; i < 2; ++i)
            {
                if (left[row][i] != nullptr)
                {
                    EXPECT_EQ (left[row][i]->getBounds(), c.leftLabels[row]) << left[row][i]->getText();
                    EXPECT_FLOAT_EQ (left[row][i]->getFont().getHeight(), c.fontHeight);
                }
                if (right[row][i] != nullptr)
                {
                    EXPECT_EQ (right[row][i]->getBounds(), c.rightLabels[row]) << right[row][i]->getText();
                }
            }

        EXPECT_EQ (m.modButton.getBounds(), c.modButton);
        EXPECT_EQ (m.directionSelector.getBounds(), c.direction);
        EXPECT_EQ (m.speedSelector.getBounds(), c.speed);
        EXPECT_EQ (m.modeSelector.getBounds(), c.mode);

        // the pad square's own scales: 380 units for the pad and dot, 356 for the path editor
        EXPECT_FLOAT_EQ (m.pad.scale, c.pad.getWidth() / 380.0f);
        EXPECT_FLOAT_EQ (m.pathEditor.scale, c.pad.getWidth() / 356.0f);
    }
}

TEST_F (MainControlsPanel, TinyAndOddSizesLayOutWithoutNegativeBounds)
{
    // The sizes include zero, very flat, very tall and non-integral scale ratios.
    for (const auto& size : { juce::Point<int> (0, 0), juce::Point<int> (20, 10), juce::Point<int> (500, 30),
                              juce::Point<int> (120, 700), juce::Point<int> (250, 181), juce::Point<int> (613, 443) })
    {
        controls->setBounds (0, 0, size.x, size.y);
        for (auto* child : controls->getChildren())
        {
            EXPECT_GE (child->getWidth(), 0) << size.toString();
            EXPECT_GE (child->getHeight(), 0) << size.toString();
        }
        EXPECT_NEAR (controls->padArea.getWidth(), controls->padArea.getHeight(), 1.0e-3f) << "the pad stays square";
        // Painting at each size must simply finish; no pixel is checked.
        guitest::snapshot (*controls);
    }
}

TEST_F (MainControlsPanel, CaptionsAndTooltipsReadAsTheWindowShowsThem)
{
    auto& m = *controls;
    EXPECT_EQ (m.modCaption.getText(), "mod");
    EXPECT_EQ (m.playbackCaption.getText(), "playb.");
    EXPECT_EQ (m.blendCaption.getText(), "blend");
    EXPECT_EQ (m.speedCaption.getText(), "speed");
    EXPECT_EQ (m.modeCaption.getText(), "mode");
    EXPECT_EQ (m.toneCaption.getText(), "tone");
    EXPECT_EQ (m.xValueLabel.getText(), "blend") << "until the timer writes numbers";
    EXPECT_EQ (m.yValueLabel.getText(), "tone");
    EXPECT_EQ (m.modCaption.getJustificationType(), juce::Justification::centredTop);
    EXPECT_EQ (m.xValueLabel.getJustificationType(), juce::Justification::centredBottom);

    // Item indices start at 0, so index 3 is the fourth direction and index 10 the last of 11
    // speeds.
    EXPECT_EQ (m.directionSelector.getNumItems(), 4);
    EXPECT_EQ (m.directionSelector.getItemText (3), "loop");
    EXPECT_EQ (m.modeSelector.getItemText (1), "Link");
    EXPECT_EQ (m.speedSelector.getNumItems(), 11);
    EXPECT_EQ (m.speedSelector.getItemText (10), "32 beats");

    EXPECT_EQ (m.modButton.getTooltip(), "MODULATION ON/OFF :  Toggles the XY parameter modulation on or off.");
    EXPECT_EQ (m.directionSelector.getTooltip(), "PLAYBACK :  Choose the modulation playback direction.");
    EXPECT_EQ (m.speedSelector.getTooltip(), "SPEED :  Select a playback rate for the modulation.");
    EXPECT_EQ (m.modeSelector.getTooltip(), "MODE :  Select whether the playback rate should apply to the whole PATH or to each LINK in the path.");
}

TEST_F (MainControlsPanel, ModulationSwitchSwapsPadAndPathEditorAndDimsTheCaptions)
{
    // Watches the modOn parameter, counting gesture starts and ends and any changes made outside a
    // gesture.
    padtest::HostView host (*processor.valueTreeState.getParameter ("modOn"));

    // reads the panel afresh: the test builds a new one at the end
    auto expectState = [this] (bool on)
    {
        auto& m = *controls;
        EXPECT_EQ (m.modulationEnabled, on);
        EXPECT_EQ (m.pathEditor.isVisible(), on);
        EXPECT_EQ (m.pad.isVisible(), ! on);
        EXPECT_TRUE (m.valueDisplay.isVisible()) << "the dot shows over both";
        EXPECT_EQ (m.modStateLabel.getText(), on ? "on" : "off");
        const auto alphaOf = [] (const juce::Label& l) { return (int) l.findColour (juce::Label::textColourId).getAlpha(); };
        for (auto* dimmed : { &m.modCaption, &m.playbackCaption, &m.speedCaption, &m.modeCaption })
            EXPECT_EQ (alphaOf (*dimmed), on ? 0xff : 0x4c) << dimmed->getText();
        EXPECT_EQ (alphaOf (m.modStateLabel), on ? 0x66 : 0x4c);
        EXPECT_EQ (alphaOf (m.blendCaption), 0xff);
        EXPECT_EQ (alphaOf (m.toneCaption), 0xff);
        EXPECT_EQ (alphaOf (m.xValueLabel), 0x66);
        // With its alpha ignored, the blend caption takes the pad area colour set by
        // applyPadAreaColours.
        EXPECT_EQ (m.blendCaption.findColour (juce::Label::textColourId).withAlpha ((juce::uint8) 0xff), juce::Colour (0xffb3d0e4));
    };

    expectState (true); // "modOn" starts on

    // host automation: no click, yet the panel follows
    padtest::setPlain (processor, "modOn", 0.0f);
    guitest::dispatchPendingMessages();
    expectState (false);
    padtest::setPlain (processor, "modOn", 1.0f);
    guitest::dispatchPendingMessages();
    expectState (true);
    EXPECT_EQ (host.gestureStarts, 0);

    // a click on the switch: one gesture for the host
    host.reset();
    // triggerClick goes through the button, so the change must arrive bracketed by exactly one
    // begin and one end gesture.
    controls->modButton.triggerClick();
    guitest::dispatchPendingMessages();
    expectState (false);
    EXPECT_FLOAT_EQ (padtest::getPlain (processor, "modOn"), 0.0f);
    EXPECT_EQ (host.gestureStarts, 1);
    EXPECT_EQ (host.gestureEnds, 1);
    EXPECT_EQ (host.changesOutsideGesture, 0);

    // a new panel opens on the parameter's state
    build();
    expectState (false);
}

TEST_F (MainControlsPanel, SelectorsRaiseThePlaybackFlagAndLoopClosesThePath)
{
    auto& m = *controls;
    padtest::writePath (processor.modData, { { 0.1f, 0.1f }, { 0.9f, 0.1f }, { 0.5f, 0.9f } });
    // resetControls loads the written path into the editor before the selectors are exercised.
    m.resetControls();
    ASSERT_EQ (m.pathEditor.points.size(), 3);
    EXPECT_FALSE (m.playbackSettingsChanged.load());

    struct Step { PathComboBox* selector; int index; bool closedLoop; bool pathChanged; };
    // Each step expects a change of closedLoop and pathChanged. Loop closes the path, and bounce
    // opens it again, so both mark the path changed. The rate mode leaves the path alone.
    const Step steps[] = {
        { &m.directionSelector, 3, true, true },   // loop
        { &m.directionSelector, 2, false, true },  // bounce: the closing segment goes again
        { &m.modeSelector, 1, false, false },      // link
        { &m.modeSelector, 0, false, false },
    };

    for (const auto& s : steps)
    {
        // Both flags are cleared before each step so that each step's own effect is measured.
        m.playbackSettingsChanged = false;
        m.pathEditor.pathChanged = false;
        s.selector->setSelectedItemIndex (s.index, juce::sendNotificationSync);
        // exchange reads and clears the flag in one step.
        EXPECT_TRUE (m.playbackSettingsChanged.exchange (false)) << s.index;
        EXPECT_EQ (m.pathEditor.closedLoop, s.closedLoop);
        EXPECT_EQ (m.pathEditor.pathChanged, s.pathChanged);
    }
    // The panel only raises the flag; the processor's direction stays at 0 here.
    EXPECT_EQ (processor.modDirection.load(), 0) << "the settings reach the processor through the editor's timer";
}

TEST_F (MainControlsPanel, SpeedSelectorFollowsAndWritesModRate)
{
    auto& m = *controls;
    padtest::HostView host (*processor.valueTreeState.getParameter ("modRate"));

    // Plain value 7 selects item index 7, so a plain value and an item index correspond one to
    // one.
    padtest::setPlain (processor, "modRate", 7.0f);
    guitest::dispatchPendingMessages();
    EXPECT_EQ (m.speedSelector.getSelectedItemIndex(), 7);
    EXPECT_EQ (m.speedSelector.getText(), "12 beats");

    host.reset();
    m.speedSelector.setSelectedItemIndex (2, juce::sendNotificationSync);
    guitest::dispatchPendingMessages();
    EXPECT_FLOAT_EQ (padtest::getPlain (processor, "modRate"), 2.0f);
    EXPECT_EQ (host.gestureStarts, 1);
    EXPECT_EQ (host.gestureEnds, 1);
    // Changing the speed must not raise the playback flag, which is kept for direction and mode.
    EXPECT_FALSE (m.playbackSettingsChanged.load()) << "the speed is a parameter, not a playback setting";
}

TEST_F (MainControlsPanel, ResetControlsShowsALoadedPresetsPathAndSettings)
{
    // a preset saved from another instance with a four-point loop played link by link
    const std::vector<juce::Point<float>> presetPath { { 0.2f, 0.3f }, { 0.7f, 0.1f }, { 0.9f, 0.8f }, { 0.4f, 0.6f } };
    {
        // The preset is written by a separate processor, so nothing of it is in this processor's
        // state beforehand.
        padtest::PlainProcessor other;
        padtest::writePath (other.modData, presetPath);
        other.modDirection = 3;
        other.modRateMode = 1;
        vktest::writeFile (vktest::scratchFactoryRoot().getChildFile ("Moving/Test Loop.twvp"), other.getStateAsXml()->toString());
    }

    auto& m = *controls;
    // The direction is set away from the preset's 3 first, so the reload has to change the
    // selector.
    m.directionSelector.setSelectedItemIndex (1, juce::sendNotificationSync);
    m.playbackSettingsChanged = false;
    m.pathEditor.pathChanged = false;

    processor.loadPreset (vktest::scratchFactoryRoot().getChildFile ("Moving/Test Loop.twvp"));
    // Loading raises controlsNeedUpdate; the test clears it and calls resetControls itself.
    ASSERT_TRUE (processor.controlsNeedUpdate.exchange (false));
    m.resetControls();

    const auto shown = shownPath();
    ASSERT_EQ (shown.size(), presetPath.size());
    for (size_t i = 0; i < shown.size(); ++i)
        EXPECT_LT (shown[i].getDistanceFrom (presetPath[i]), 1.0e-6f) << i;
    EXPECT_EQ (m.directionSelector.getSelectedItemIndex(), 3);
    EXPECT_EQ (m.directionSelector.getText(), "loop");
    EXPECT_EQ (m.modeSelector.getSelectedItemIndex(), 1);
    EXPECT_TRUE (m.pathEditor.closedLoop);
    // Showing the loaded settings must not raise the flags that would send them back to the
    // processor.
    EXPECT_FALSE (m.playbackSettingsChanged.load()) << "showing the processor's settings hands nothing back";
    EXPECT_FALSE (m.pathEditor.pathChanged);
    EXPECT_EQ (m.pathEditor.joins.size(), 3);

    // a new panel shows the same
    build();
    EXPECT_EQ (controls->directionSelector.getSelectedItemIndex(), 3);
    EXPECT_EQ (controls->modeSelector.getSelectedItemIndex(), 1);
    EXPECT_EQ (shownPath().size(), presetPath.size());
}

TEST_F (MainControlsPanel, ADamagedStateShowsTheNearestValidPath)
{
    // Sizes of zero, one, too many, huge, negative and NaN, with an infinite first X, must all
    // produce a drawable path.
    for (const auto& size : { juce::var (0), juce::var (1), juce::var (16), juce::var (1000000000), juce::var (-7),
                             juce::var (std::numeric_limits<double>::quiet_NaN()) })
    {
        processor.modData.removeAllProperties (nullptr);
        processor.modData.setProperty ("size", size, nullptr);
        processor.modData.setProperty ("X0", std::numeric_limits<double>::infinity(), nullptr);
        // Out-of-range direction and rate mode values are written straight into the processor to
        // see how the panel reads them.
        processor.modDirection = 9;
        processor.modRateMode = 2;
        controls->resetControls();
        EXPECT_LE (controls->pathEditor.points.size(), 15);
        EXPECT_EQ (controls->directionSelector.getSelectedItemIndex(), 3) << "a direction beyond loop reads as loop";
        EXPECT_EQ (controls->modeSelector.getSelectedItemIndex(), 1) << "a rate mode other than 0 reads as Link, as the player walks it";
        // Painting the panel with the repaired path must finish.
        guitest::snapshot (*controls);
    }
}

TEST_F (MainControlsPanel, PressesOnThePadAreaReachThePadOrThePathEditor)
{
    auto& m = *controls;
    const auto centre = m.padArea.getCentre().toInt();
    // (250, 341) lies near the bottom of the pad area.
    const auto nearWatermark = juce::Point<int> (250, 341);

    EXPECT_EQ (m.getComponentAt (centre), &m.pathEditor);
    EXPECT_EQ (m.getComponentAt (nearWatermark), &m.pathEditor);

    // No messages are dispatched here, so the switch to the pad must take effect in hit testing at
    // once.
    padtest::setPlain (processor, "modOn", 0.0f);
    EXPECT_EQ (m.getComponentAt (centre), &m.pad);
    EXPECT_EQ (m.getComponentAt (nearWatermark), &m.pad);
}

TEST_F (MainControlsPanel, ColoursReachTheBackgroundAndTheColumnBlocks)
{
    auto& m = *controls;
    EXPECT_EQ (m.background.innerColour, juce::Colour (0x1ab3d0e4));
    EXPECT_EQ (m.background.outerColour, juce::Colour (0x005dacc5));
    EXPECT_EQ (m.pathEditor.joinColour, juce::Colour (0xffc9ddec));

    // A pure red frame colour makes block pixels easy to tell from everything else.
    m.setCustomColour (MainControls::frameColour, juce::Colours::red);
    const auto image = guitest::snapshot (m);

    // below the switch's state label, inside the top block; then the gap of one unit under it
    EXPECT_EQ (image.getPixelAt (60, 110).getARGB(), 0xffff0000u);
    EXPECT_EQ (image.getPixelAt (40, 121).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (40, 123).getARGB(), 0xffff0000u) << "middle block";
    // the outer top corner is rounded, the inner one square
    EXPECT_EQ (image.getPixelAt (7, 3).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (70, 3).getARGB(), 0xffff0000u);
    // the X glyph between the bottom block's caption and value, lighter than the block
    const auto glyphPixels = guitest::countPixelsNear (image, { 7, 287, 64, 26 }, juce::Colours::red, 10);
    // Of the 64 × 26 pixels, more than 50 must differ from the red, which shows the glyph is drawn
    // over the block in another colour.
    EXPECT_LT (glyphPixels, 64 * 26 - 50);
}

TEST_F (MainControlsPanel, GuidesAreDashedAndLeaveTheWatermarkStripFree)
{
    auto& m = *controls;
    m.setCustomColour (MainControls::guideColour, juce::Colours::lime);
    const auto image = guitest::snapshot (m);
    // The test accepts strongly green, weakly red pixels, which allows for blending with the
    // background.
    const auto isGuide = [&image] (int x, int y)
    {
        const auto c = image.getPixelAt (x, y);
        return c.getGreen() > 150 && c.getRed() < 120;
    };

    // the horizontal line through the middle (y 181), dashes of 2 and gaps of 2 from x 72
    int dashPixels = 0, gapPixels = 0;
    // With a phase of 4 starting at the pad's left edge, x values whose offset modulo 4 is 0 or 1
    // are dash positions and the rest are gaps. Rows 180 and 181 are both checked, in case the
    // line straddles them.
    for (int x = 72; x < 428; ++x)
        ((x - 72) % 4 < 2 ? dashPixels : gapPixels) += (isGuide (x, 180) || isGuide (x, 181)) ? 1 : 0;
    EXPECT_GT (dashPixels, 150);
    EXPECT_LT (gapPixels, dashPixels / 20) << "dashed, not solid";

    // the vertical line (x 250) runs from the top to 37 units above the bottom (y 322)
    int upper = 0, strip = 0;
    // The pad runs from y 3 to 359, so 322 is 37 units above its bottom. Guide pixels are counted
    // above that row and within the strip below it.
    for (int y = 3; y < 359; ++y)
        (y < 322 ? upper : strip) += (isGuide (249, y) || isGuide (250, y)) ? 1 : 0;
    // More than 120 of the 319 rows must hit, which a dashed line covering about half of them
    // satisfies.
    EXPECT_GT (upper, 120);
    EXPECT_EQ (strip, 0);
}
