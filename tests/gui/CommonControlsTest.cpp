/*
 * Tests the strip of input gain, output gain and mix controls: how it is built from the
 * processor's parameters, how it lays out at each width, and how drags, double clicks, hover and
 * the match button reach the host. The fixture gives each test a 500 by 50 strip with its look and
 * feel. A DesktopPointer feeds mouse events through the strip's own window, and a HostRecorder
 * counts value changes and gesture starts and ends on every parameter. Tests set values with
 * automate, clear the recorder, act with the pointer, then compare slider values, plainValue of
 * the parameter and the recorder's counts.
 */
#include "StripFixture.h"

#include "effect/gui/CommonControls.h"
#include "framework/gui/CommonControlLookAndFeel.h"

namespace
{
    using guitest::automate;
    using guitest::plainValue;

    /** The strip as the editor holds it: with its look and feel, in a window of its own, with a
        pointer to drive it and a host listening to every parameter. */
    class CommonStrip : public ::testing::Test
    {
    protected:
        // At 500 pixels wide the strip's scale is 1, so the pixel positions the drag and snapshot
        // tests use (input bar at x 54, width 107) hold. A fatal ASSERT here skips the test body
        // when no window could be made, and host.clear drops anything counted while the window was
        // set up.
        void SetUp() override
        {
            strip.setLookAndFeel (&stripLookAndFeel);
            strip.setSize (500, 50);
            pointer = std::make_unique<guitest::DesktopPointer> (strip);
            ASSERT_TRUE (pointer->isReady());
            host.clear();
        }

        // The pointer goes first; its destructor releases a held button, moves away and takes the
        // window off the desktop while the strip still exists. Then the strip is detached from the
        // look and feel.
        void TearDown() override
        {
            pointer.reset();
            strip.setLookAndFeel (nullptr);
        }

        // Any ID other than mainIn or mainOut yields the mix slider, so a misspelt ID silently
        // drives mix.
        FineTuneSlider& slider (const juce::String& id)
        {
            return id == "mainIn" ? strip.inputSlider : id == "mainOut" ? strip.outputSlider : strip.mixSlider;
        }

        /** Proportion of the whole travel that a drag moved the slider. */
        double drag (FineTuneSlider& s, float dx, float dy, juce::ModifierKeys keys)
        {
            // The result is a share of the slider's travel. For example, 40 pixels at the normal
            // sensitivity of 250 gives 40 / 250 = 0.16.
            return guitest::dragSlider (*pointer, s, dx, dy, keys);
        }

        // Keeps one shared LnFHelper alive; declared first, it is built before and destroyed after
        // every other member.
        juce::SharedResourcePointer<LnFHelper> lnfHelper;
        VlxAudioProcessor processor;
        CommonControlLookAndFeel stripLookAndFeel;
        // Members are built in declaration order, so the processor exists before the strip and the
        // recorder read its parameters.
        CommonControls strip { processor };
        guitest::HostRecorder host { guitest::parametersOf (processor) };
        // Created in SetUp only after the strip has its size and look and feel, and reset in
        // TearDown before the other members go.
        std::unique_ptr<guitest::DesktopPointer> pointer;
    };

    // Gain sliders are horizontal-drag rotaries and rise with positive dx; mix is a vertical drag,
    // where moving up (negative dy) raises it.
    struct DragCase
    {
        const char* parameterID;
        float dx, dy;  // a drag that raises the value
    };
    // Every offset is 40 pixels, so each drag should move 0.16 of the travel in normal mode and
    // 0.02 with Shift.
    const DragCase dragCases[] = { { "mainIn", 40.0f, 0.0f }, { "mainOut", 40.0f, 0.0f }, { "mix", 0.0f, -40.0f } };
}

// Parameters are automated before the strip exists, so the sliders must take their first values
// from the processor.
TEST (CommonControlsBuild, ShowsTheParametersAndItsCaptions)
{
    juce::SharedResourcePointer<LnFHelper> lnfHelper;
    VlxAudioProcessor processor;
    automate (processor, "mainIn", -6.5f);
    automate (processor, "mainOut", 3.25f);
    automate (processor, "mix", 80.0f);

    CommonControls strip (processor);
    EXPECT_NEAR (strip.inputSlider.getValue(), -6.5, 1.0e-4);
    EXPECT_NEAR (strip.outputSlider.getValue(), 3.25, 1.0e-4);
    EXPECT_NEAR (strip.mixSlider.getValue(), 80.0, 1.0e-4);
    // If the strip pushed a slider's own initial value back to the processor, the parameter would
    // no longer read -6.5.
    EXPECT_NEAR (plainValue (processor, "mainIn"), -6.5f, 1.0e-4f) << "building the strip sends nothing back";

    EXPECT_EQ (strip.inputLabel.getText(), "INPUT");
    EXPECT_EQ (strip.matchButton.getButtonText(), "OUTPUT");
    EXPECT_EQ (strip.matchButton.getName(), "Match");
    EXPECT_EQ (strip.inputSlider.getCaption(), "INPUT");
    EXPECT_EQ (strip.outputSlider.getCaption(), "OUTPUT");
    // An offset of zero is the case where a match click changes nothing (see the match test).
    EXPECT_FLOAT_EQ (strip.matchGainOffset, 0.0f);
    EXPECT_EQ (strip.inputMeter.shownLevels, (std::array<float, 2> { 0.0f, 0.0f }));

    struct SliderCase { FineTuneSlider* slider; juce::Slider::SliderStyle style; const char* suffix; const char* tooltip; double doubleClickValue; };
    const SliderCase sliders[] = {
        { &strip.inputSlider, juce::Slider::RotaryHorizontalDrag, "dB", "INPUT GAIN :  Controls the gain of the signal before any processing.", 0.0 },
        { &strip.outputSlider, juce::Slider::RotaryHorizontalDrag, "dB", "OUTPUT GAIN :  Controls the gain of the signal after it is processed.", 0.0 },
        { &strip.mixSlider, juce::Slider::RotaryVerticalDrag, "", "MIX :  Controls the blend between the input signal and the output signal.", 50.0 },
    };
    // Each expectation streams the tooltip, so a failure names its slider.
    for (const auto& c : sliders)
    {
        EXPECT_EQ (c.slider->getSliderStyle(), c.style) << c.tooltip;
        EXPECT_EQ (c.slider->getTextBoxPosition(), juce::Slider::NoTextBox) << c.tooltip;
        EXPECT_EQ (c.slider->getTextValueSuffix(), c.suffix) << c.tooltip;
        EXPECT_EQ (c.slider->getTooltip(), c.tooltip);
        EXPECT_EQ (c.slider->getDoubleClickReturnValue(), c.doubleClickValue) << c.tooltip;
        // 250 pixels is the full travel in normal mode; fine mode raises it to 2000.
        EXPECT_EQ (c.slider->getMouseDragSensitivity(), 250) << c.tooltip;
    }
    // The match test's clamping cases rely on this range: 10 + 5 ends at 12 and -90 - 20 at -96.
    EXPECT_DOUBLE_EQ (strip.outputSlider.getMinimum(), -96.0);
    EXPECT_DOUBLE_EQ (strip.outputSlider.getMaximum(), 12.0);
    EXPECT_EQ (strip.matchButton.getTooltip(),
               "MATCH LOUDNESS :  Click to set the OUTPUT GAIN to a setting that tries to match the output level to the input level.");

    // back to front: each bar over its meter, the output meter over the loudness display
    const juce::Component* order[] = { &strip.inputLabel, &strip.loudnessDisplay, &strip.inputMeter, &strip.outputMeter,
                                       &strip.matchButton, &strip.inputSlider, &strip.outputSlider, &strip.mixSlider };
    // The child index is the drawing order, so a differing count would make the indexing below
    // meaningless; the ASSERT stops the test first.
    ASSERT_EQ (strip.getNumChildComponents(), (int) std::size (order));
    for (int i = 0; i < (int) std::size (order); ++i)
    {
        EXPECT_EQ (strip.getChildComponent (i), order[i]) << i;
        EXPECT_TRUE (order[i]->isVisible()) << i;
    }
}

TEST (CommonControlsBuild, LayoutFollowsTheWidth)
{
    juce::SharedResourcePointer<LnFHelper> lnfHelper;
    VlxAudioProcessor processor;
    CommonControls strip (processor);

    using R = juce::Rectangle<int>;
    // The 1000 wide case is exactly twice the 500 one, and the label font follows the width: 14,
    // 28 and 7.
    struct Case { int width, height; R mix, input, output, label, match; float font; };
    const Case cases[] = {
        { 500, 50, { 234, 0, 32, 32 }, { 54, 17, 107, 15 }, { 331, 17, 107, 15 }, { 9, 0, 45, 50 }, { 438, 17, 42, 15 }, 14.0f },
        { 1000, 100, { 468, 0, 64, 64 }, { 108, 34, 214, 30 }, { 662, 34, 214, 30 }, { 18, 0, 90, 100 }, { 876, 34, 84, 30 }, 28.0f },
        { 250, 25, { 117, 0, 16, 16 }, { 27, 8, 54, 8 }, { 166, 8, 54, 8 }, { 4, 0, 22, 25 }, { 220, 8, 21, 8 }, 7.0f },
    };

    for (const auto& c : cases)
    {
        // One strip is resized through every case, so the layout must depend only on the current
        // size and not on earlier ones.
        strip.setSize (c.width, c.height);
        EXPECT_FLOAT_EQ (strip.scale, (float) c.width / 500.0f) << c.width;
        EXPECT_EQ (strip.mixSlider.getBounds(), c.mix) << c.width;
        EXPECT_EQ (strip.inputSlider.getBounds(), c.input) << c.width;
        // Each meter shares its bar's bounds, and the loudness display shares the output bar's, so
        // they are drawn under the sliders.
        EXPECT_EQ (strip.inputMeter.getBounds(), c.input) << c.width;
        EXPECT_EQ (strip.outputSlider.getBounds(), c.output) << c.width;
        EXPECT_EQ (strip.outputMeter.getBounds(), c.output) << c.width;
        EXPECT_EQ (strip.loudnessDisplay.getBounds(), c.output) << c.width;
        EXPECT_EQ (strip.inputLabel.getBounds(), c.label) << c.width;
        EXPECT_FLOAT_EQ (strip.inputLabel.getFont().getHeight(), c.font) << c.width;
        EXPECT_EQ (strip.matchButton.getBounds(), c.match) << c.width;
    }
}

TEST_F (CommonStrip, EachDragIsOneHostGesture)
{
    for (const auto& c : dragCases)
    {
        auto& s = slider (c.parameterID);
        // Starting at 0.3 of the travel, a raise of 0.16 ends at 0.46, well short of the top where
        // a drag would be clipped.
        automate (processor, c.parameterID, (float) s.proportionOfLengthToValue (0.3));
        // Cleared after automate so its own notification is not counted as part of the drag.
        host.clear();

        const auto moved = drag (s, c.dx, c.dy, {});
        EXPECT_NEAR (moved, 40.0 / 250.0, 0.002) << c.parameterID;
        // Exactly one gesture per drag, at least one value inside it (the drag is sent in several
        // steps), and no value outside an open gesture.
        EXPECT_EQ (host.gestureStarts, 1) << c.parameterID;
        EXPECT_EQ (host.gestureEnds, 1) << c.parameterID;
        EXPECT_GE (host.valueChanges, 1) << c.parameterID;
        EXPECT_FALSE (host.valueOutsideGesture) << c.parameterID;
        // The parameter ends where the slider shows, proving the drag's value reached the
        // processor.
        EXPECT_NEAR (plainValue (processor, c.parameterID), s.getValue(), 1.0e-3) << c.parameterID;
    }
}

TEST_F (CommonStrip, ShiftMakesTheSameDragEightTimesFiner)
{
    for (const auto& c : dragCases)
    {
        auto& s = slider (c.parameterID);
        // Computed once so all three drags below start from the same point.
        const auto start = (float) s.proportionOfLengthToValue (0.3);

        automate (processor, c.parameterID, start);
        const auto coarse = drag (s, c.dx, c.dy, {});
        EXPECT_FALSE (s.isFineMode());

        automate (processor, c.parameterID, start);
        host.clear();
        const auto fine = drag (s, c.dx, c.dy, juce::ModifierKeys::shiftModifier);
        EXPECT_TRUE (s.isFineMode()) << "Shift at the press";
        // 2000 = 8 × 250, which is where the expected ratio of 8 comes from.
        EXPECT_EQ (s.getMouseDragSensitivity(), 2000);
        EXPECT_EQ (host.gestureStarts, 1) << c.parameterID;
        EXPECT_EQ (host.gestureEnds, 1) << c.parameterID;

        // Guards the division that follows.
        ASSERT_GT (fine, 0.0) << c.parameterID;
        // For example, a coarse drag of 0.16 against a fine one of 40 / 2000 = 0.02 gives 8; the
        // tolerance allows for pixel rounding of the small fine move.
        EXPECT_NEAR (coarse / fine, 8.0, 0.25) << c.parameterID;

        // releasing Shift at the next press restores the normal drag
        automate (processor, c.parameterID, start);
        // No Shift at this press, so the drag must match the coarse one again; fine mode does not
        // stick.
        EXPECT_NEAR (drag (s, c.dx, c.dy, {}), coarse, 0.002) << c.parameterID;
        EXPECT_FALSE (s.isFineMode());
    }
}

TEST_F (CommonStrip, HalfTheTravelIn125PixelsOrASixteenthWithShift)
{
    auto& s = strip.inputSlider;
    // From 0.2, half the travel ends at 0.7, still below the top.
    automate (processor, "mainIn", (float) s.proportionOfLengthToValue (0.2));
    EXPECT_NEAR (drag (s, 125.0f, 0.0f, {}), 0.5, 0.002);

    automate (processor, "mainIn", (float) s.proportionOfLengthToValue (0.2));
    // 125 / 2000 = 1/16 of the travel.
    EXPECT_NEAR (drag (s, 125.0f, 0.0f, juce::ModifierKeys::shiftModifier), 1.0 / 16.0, 0.002);

    // Shift pressed in the middle of a drag rescales the whole offset from the press
    automate (processor, "mainIn", (float) s.proportionOfLengthToValue (0.2));
    pointer->moveToCentreOf (s);
    pointer->press();
    pointer->dragBy (125.0f, 0.0f);
    // After 125 pixels without Shift the slider sits at 0.2 + 0.5 = 0.7.
    EXPECT_NEAR (s.valueToProportionOfLength (s.getValue()), 0.7, 0.002);
    pointer->dragBy (1.0f, 0.0f, juce::ModifierKeys::shiftModifier, 1);
    // One more pixel with Shift gives a total offset of 126 from the press, scaled by 2000: 0.2 +
    // 0.063 = 0.263, not 0.7 plus one step.
    EXPECT_NEAR (s.valueToProportionOfLength (s.getValue()), 0.2 + 126.0 / 2000.0, 0.002);
    // Shift is still held at the release, matching the keys of the last drag event.
    pointer->release (juce::ModifierKeys::shiftModifier);
}

TEST_F (CommonStrip, FollowsAutomationPresetsAndStateWithoutGesturesBack)
{
    // automation
    automate (processor, "mainIn", -12.0f);
    automate (processor, "mainOut", 6.0f);
    automate (processor, "mix", 25.0f);
    EXPECT_NEAR (strip.inputSlider.getValue(), -12.0, 1.0e-4);
    EXPECT_NEAR (strip.outputSlider.getValue(), 6.0, 1.0e-4);
    EXPECT_NEAR (strip.mixSlider.getValue(), 25.0, 1.0e-4);

    // The same state is kept twice: as the binary block a host saves, and as XML text in a
    // temporary preset file for loadPreset.
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    const auto preset = juce::File::createTempFile (".twvp");
    ASSERT_TRUE (preset.replaceWithText (processor.getStateAsXml()->toString()));

    // a state load
    automate (processor, "mainIn", 0.0f);
    automate (processor, "mainOut", 0.0f);
    automate (processor, "mix", 100.0f);
    host.clear();
    // Messages are dispatched before checking, so any update posted to the message thread has
    // reached the sliders.
    processor.setStateInformation (saved.getData(), (int) saved.getSize());
    guitest::dispatchPendingMessages();
    EXPECT_NEAR (strip.inputSlider.getValue(), -12.0, 1.0e-4);
    EXPECT_NEAR (strip.outputSlider.getValue(), 6.0, 1.0e-4);
    EXPECT_NEAR (strip.mixSlider.getValue(), 25.0, 1.0e-4);
    // A restore is not a user action, so no gesture may be opened by it.
    EXPECT_EQ (host.gestureStarts, 0);

    // a preset
    automate (processor, "mainIn", 3.0f);
    automate (processor, "mainOut", -3.0f);
    automate (processor, "mix", 0.0f);
    host.clear();
    processor.loadPreset (preset);
    guitest::dispatchPendingMessages();
    // Deleted before the expectations, so the temporary file is gone even when one of them fails.
    preset.deleteFile();
    EXPECT_NEAR (strip.inputSlider.getValue(), -12.0, 1.0e-4);
    EXPECT_NEAR (strip.outputSlider.getValue(), 6.0, 1.0e-4);
    EXPECT_NEAR (strip.mixSlider.getValue(), 25.0, 1.0e-4);
    EXPECT_EQ (host.gestureStarts, 0);

    // none of it came back from the controls as a value of their own
    EXPECT_NEAR (plainValue (processor, "mainIn"), -12.0f, 1.0e-4f);
    EXPECT_NEAR (plainValue (processor, "mix"), 25.0f, 1.0e-4f);
}

TEST_F (CommonStrip, CaptionsShowTheValueWhileHoveredOrDragged)
{
    // With one decimal, -0.04 shows as "-0.0dB", keeping its sign.
    automate (processor, "mainIn", -0.04f);
    automate (processor, "mainOut", -3.2f);

    // Hovering a bar swaps only that bar's caption for its value; the output caption lives on the
    // match button.
    pointer->moveToCentreOf (strip.inputSlider);
    EXPECT_EQ (strip.inputLabel.getText(), "-0.0dB");
    EXPECT_EQ (strip.matchButton.getButtonText(), "OUTPUT");

    pointer->moveToCentreOf (strip.outputSlider);
    EXPECT_EQ (strip.inputLabel.getText(), "INPUT");
    EXPECT_EQ (strip.matchButton.getButtonText(), "-3.2dB");

    pointer->moveToCentreOf (strip.matchButton);
    EXPECT_EQ (strip.matchButton.getButtonText(), "MATCH");

    // Mix has no caption of its own, and leaving the gain bars restores both captions.
    pointer->moveToCentreOf (strip.mixSlider);
    EXPECT_EQ (strip.matchButton.getButtonText(), "OUTPUT");
    EXPECT_EQ (strip.inputLabel.getText(), "INPUT");

    // a drag that leaves the bar keeps showing the value until the button goes up
    automate (processor, "mainIn", 0.0f);
    pointer->moveToCentreOf (strip.inputSlider);
    pointer->press();
    // The input bar drags horizontally, so 30 pixels down moves the pointer off the bar without
    // changing the value.
    pointer->dragBy (0.0f, 30.0f);
    EXPECT_EQ (strip.inputLabel.getText(), "0.0dB");
    // A horizontal move changes the value, and the label tracks the slider's value text.
    pointer->dragBy (10.0f, 0.0f);
    EXPECT_EQ (strip.inputLabel.getText(), strip.inputSlider.getValueText());
    EXPECT_NE (strip.inputLabel.getText(), "0.0dB") << "follows the drag";
    pointer->release();
    pointer->moveAway();
    // Once released and moved away, the caption returns.
    EXPECT_EQ (strip.inputLabel.getText(), "INPUT");
}

TEST_F (CommonStrip, DoubleClickReturnsToTheDefault)
{
    // The gains return to 0 dB, while mix returns to 50, its double-click value.
    for (const auto& [id, away, home] : { std::tuple { "mainIn", -20.0f, 0.0f }, std::tuple { "mainOut", 9.0f, 0.0f },
                                          std::tuple { "mix", 90.0f, 50.0f } })
    {
        auto& s = slider (id);
        automate (processor, id, away);
        host.clear();
        pointer->moveToCentreOf (s);
        pointer->doubleClick();
        guitest::dispatchPendingMessages();
        EXPECT_NEAR (plainValue (processor, id), home, 1.0e-4f) << id;
        // Equal counts mean every gesture the double click opened was closed.
        EXPECT_EQ (host.gestureStarts, host.gestureEnds) << id;
        EXPECT_FALSE (host.valueOutsideGesture) << id;
        // Mix has no suffix, so the dB text check applies only to the gains.
        if (juce::String (id) != "mix")
        {
            // juce::String (0.0f, 1) gives "0.0", so the expected text is "0.0dB".
            EXPECT_EQ (s.getValueText(), juce::String (home, 1) + "dB") << id;
        }
    }
}

TEST_F (CommonStrip, MatchMovesTheOutputGainByTheOffsetAsOneGesture)
{
    const auto inf = std::numeric_limits<float>::infinity();
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    // Gain before the click, measured offset, expected gain after, and whether anything should
    // reach the host.
    struct Case { float gain, offset, expected; bool changes; };
    // -3 - 4.5 = -7.5 lies in range; 10 + 5 = 15 stops at 12; -90 - 20 = -110 stops at -96. Zero,
    // NaN and infinite offsets leave 2 untouched.
    const Case cases[] = {
        { -3.0f, -4.5f, -7.5f, true },
        { 10.0f, 5.0f, 12.0f, true },     // held at the top of the range
        { -90.0f, -20.0f, -96.0f, true }, // and at its bottom
        { 2.0f, 0.0f, 2.0f, false },      // nothing measured yet
        { 2.0f, nan, 2.0f, false },
        { 2.0f, inf, 2.0f, false },
        { 2.0f, -inf, 2.0f, false },
    };

    for (const auto& c : cases)
    {
        automate (processor, "mainOut", c.gain);
        // Set directly here; in the editor the timer sets it from the processor's loudness
        // difference.
        strip.matchGainOffset = c.offset;
        // Cleared so the check below proves the click itself asked for a reset.
        processor.loudnessResetRequested.store (false);
        host.clear();

        pointer->moveToCentreOf (strip.matchButton);
        pointer->press();
        EXPECT_EQ (strip.matchButton.getButtonText(), "MATCH") << "while pressed";
        pointer->release();
        guitest::dispatchPendingMessages();

        EXPECT_NEAR (plainValue (processor, "mainOut"), c.expected, 1.0e-4f) << c.gain << " " << c.offset;
        EXPECT_NEAR (strip.outputSlider.getValue(), (double) c.expected, 1.0e-4) << c.gain << " " << c.offset;
        // A moved gain is one gesture and one value; an unused offset sends nothing at all.
        EXPECT_EQ (host.gestureStarts, c.changes ? 1 : 0) << c.gain << " " << c.offset;
        EXPECT_EQ (host.gestureEnds, host.gestureStarts);
        EXPECT_EQ (host.valueChanges, c.changes ? 1 : 0) << c.gain << " " << c.offset;
        EXPECT_FALSE (host.valueOutsideGesture);
        // mainIn is never automated in this test, so it must still be at 0.
        EXPECT_NEAR (plainValue (processor, "mainIn"), 0.0f, 1.0e-4f) << "only the output gain moves";
        EXPECT_TRUE (processor.loudnessResetRequested.load()) << "the meters start afresh in any case";
    }

    // the offset changes only on a timer tick: two clicks apply it twice
    automate (processor, "mainOut", 0.0f);
    strip.matchGainOffset = -2.0f;
    // Each click moves the event time on by a second, so the two are not a double click. Both
    // apply -2, giving 0 → -2 → -4.
    pointer->click();
    pointer->click();
    guitest::dispatchPendingMessages();
    EXPECT_NEAR (plainValue (processor, "mainOut"), -4.0f, 1.0e-4f);
}

TEST_F (CommonStrip, MetersLieUnderTheirBarsAndDrawWhatTheyAreGiven)
{
    // The same fixed background on both meters, so the two rows below differ only in their levels.
    strip.inputMeter.backgroundColour = juce::Colour (0x1ab3d0e4);
    strip.outputMeter.backgroundColour = juce::Colour (0x1ab3d0e4);
    // Full level on the input meter and none on the output meter.
    strip.inputMeter.shownLevels = { 1.0f, 1.0f };
    strip.outputMeter.shownLevels = { 0.0f, 0.0f };
    strip.loudnessDisplay.showDifference (3.0f);

    const auto image = guitest::snapshot (strip);
    const auto lit = juce::Colour (0xff94a1ad);
    // a full input meter shows across its bar except under the gain marker; the output meter is dark
    EXPECT_GT (guitest::countPixelsNear (image, { 54, 22, 107, 1 }, lit, 2), 95);
    // The same row across the output bar must have no lit pixels at all.
    EXPECT_EQ (guitest::countPixelsNear (image, { 331, 22, 107, 1 }, lit, 2), 0);
    // A 9 by 2 patch inside the output bar, where the loudness bar for a difference of 3 must draw
    // something.
    EXPECT_GT (guitest::countOpaquePixels (image.getClippedImage ({ 331 + 67, 17 + 6, 9, 2 })), 0) << "the loudness bar";
}
