/*
 * Tests for FineTuneSlider. They check that its value text has one decimal place and the suffix.
 * They check that attaching a label or button takes that component's text as the caption. They
 * check that the value is shown in the caption component only while the desktop pointer rests on
 * the slider, and that a press with or without shift sets fine mode and the drag sensitivity.
 * SliderBench lays a slider, a label, a button and a plain component side by side, so
 * guitest::DesktopPointer can move onto each in turn.
 */
#include "DesktopPointer.h"
#include "GuiTestSupport.h"

#include "effect/gui/FineTuneSlider.h"

#include <gtest/gtest.h>

namespace
{
    /** A slider with a label and a button beside it, in a window of its own. */
    struct SliderBench : juce::Component
    {
        // The bench is 300 wide. The slider spans x 0 to 100, the label 100 to 160, the button 160
        // to 220 and the plain component 220 to 300, all 40 high, so the slider's centre is at
        // (50, 20).
        SliderBench()
        {
            slider.setSliderStyle (juce::Slider::RotaryHorizontalDrag);
            slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 1, 1);
            // A range of -96 to 12 dB holds every value the hover test sets: 0, -4.5 and 3.
            slider.setRange (-96.0, 12.0, 0.01);
            slider.setTextValueSuffix ("dB");
            label.setText ("GAIN", juce::dontSendNotification);
            button.setButtonText ("OUT");
            for (auto* c : std::initializer_list<juce::Component*> { &slider, &label, &button, &elsewhere })
                addAndMakeVisible (c);
            setSize (300, 40);
            slider.setBounds (0, 0, 100, 40);
            label.setBounds (100, 0, 60, 40);
            button.setBounds (160, 0, 60, 40);
            elsewhere.setBounds (220, 0, 80, 40);
        }

        FineTuneSlider slider;
        juce::Label label;
        juce::TextButton button;
        juce::Component elsewhere;
    };
}

// Worked cases: -0.04 rounds to one decimal but keeps its sign, giving "-0.0dB". 7.26 gives "7.3",
// 7.24 gives "7.2" and 33.33 gives "33.3%". An empty suffix leaves the bare number.
TEST (FineTuneSlider, ValueTextHasOneDecimalPlaceAndTheSuffix)
{
    struct Case { double value; const char* suffix; const char* text; };
    const Case cases[] = {
        { 50.0, "%", "50.0%" }, { -3.2, "dB", "-3.2dB" }, { -0.04, "dB", "-0.0dB" }, { 0.0, "dB", "0.0dB" },
        { -96.0, "dB", "-96.0dB" }, { 12.0, "dB", "12.0dB" }, { 33.33, "%", "33.3%" }, { -35.0, "%", "-35.0%" }, { 7.26, "", "7.3" }, { 7.24, "", "7.2" },
    };

    for (const auto& c : cases)
    {
        FineTuneSlider slider;
        // An interval of 0 stops setValue from snapping values such as 33.33 or 7.26 before they
        // are formatted, and -100 to 100 covers every case.
        slider.setRange (-100.0, 100.0, 0.0);
        slider.setTextValueSuffix (c.suffix);
        slider.setValue (c.value, juce::dontSendNotification);
        slider.updateValueLabel();
        EXPECT_EQ (slider.getValueText(), c.text) << c.value;
    }
}

// Attaching reads the component's text as the caption but writes nothing. The caption is only
// written back on updateValueLabel while no pointer rests on the slider. A plain component leaves
// the former caption in place, and nullptr detaches but keeps the caption.
TEST (FineTuneSlider, AttachingTakesTheCaptionAndShowsNothingYet)
{
    SliderBench bench;
    auto& s = bench.slider;
    s.setValue (-6.0, juce::dontSendNotification);

    s.attachLabel (&bench.label);
    EXPECT_EQ (s.getCaption(), "GAIN");
    bench.label.setText ("changed later", juce::dontSendNotification);
    EXPECT_EQ (bench.label.getText(), "changed later") << "attaching writes nothing";
    s.updateValueLabel();
    EXPECT_EQ (bench.label.getText(), "GAIN") << "no pointer: the caption";

    // Attaching the button moves the target, so later updates go to the button and no longer touch
    // the label.
    s.attachLabel (&bench.button);
    EXPECT_EQ (s.getCaption(), "OUT");
    s.updateValueLabel();
    EXPECT_EQ (bench.label.getText(), "GAIN") << "the former label is left alone";
    EXPECT_EQ (bench.button.getButtonText(), "OUT");

    // something that is neither keeps the caption and shows it nowhere
    s.attachLabel (&bench.elsewhere);
    EXPECT_EQ (s.getCaption(), "OUT");
    bench.button.setButtonText ("x");
    s.updateValueLabel();
    EXPECT_EQ (bench.button.getButtonText(), "x");

    // detaching keeps the caption
    s.attachLabel (&bench.label);
    s.attachLabel (nullptr);
    EXPECT_EQ (s.getCaption(), "GAIN");
    bench.label.setText ("kept", juce::dontSendNotification);
    s.updateValueLabel();
    EXPECT_EQ (bench.label.getText(), "kept");
}

// While the pointer rests on the slider, the label shows the value text after host automation and
// after a wheel step. Once the pointer leaves, the caption "GAIN" is restored and later value
// changes write nothing.
TEST (FineTuneSlider, ShownValueFollowsWheelAndHostWhileThePointerRests)
{
    SliderBench bench;
    auto& s = bench.slider;
    s.setValue (0.0, juce::dontSendNotification);
    s.attachLabel (&bench.label);

    guitest::DesktopPointer pointer (bench);
    ASSERT_TRUE (pointer.isReady());
    pointer.moveToCentreOf (s);
    EXPECT_EQ (bench.label.getText(), "0.0dB");

    s.setValue (-4.5, juce::sendNotificationSync); // as the host's automation arrives
    EXPECT_EQ (bench.label.getText(), "-4.5dB");

    // A wheel step of 0.1 on the vertical axis, with no reversal, smoothing or inertia.
    juce::MouseWheelDetails wheel { 0.0f, 0.1f, false, false, false };
    // The event position (50, 20) is the slider's centre in bench coordinates, where the pointer
    // rests.
    s.mouseWheelMove (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 50.0f, 20.0f }, {},
                                        0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &s, &s, juce::Time::getCurrentTime(), { 50.0f, 20.0f },
                                        juce::Time::getCurrentTime(), 0, false),
                      wheel);
    EXPECT_NE (s.getValue(), -4.5);
    EXPECT_EQ (bench.label.getText(), s.getValueText());

    // without the pointer a change leaves the caption component as it is
    pointer.moveToCentreOf (bench.button);
    EXPECT_EQ (bench.label.getText(), "GAIN");
    bench.label.setText ("other", juce::dontSendNotification);
    s.setValue (3.0, juce::sendNotificationSync);
    EXPECT_EQ (bench.label.getText(), "other");
}

// A shift press turns fine mode on with a drag sensitivity of 2000 pixels, and a plain press turns
// it off with 250. Each step checks that the mode set by the press survives the release, so it
// lasts until the next press.
TEST (FineTuneSlider, FineModePersistsUntilAPressSeesOtherKeys)
{
    SliderBench bench;
    auto& s = bench.slider;
    guitest::DesktopPointer pointer (bench);
    ASSERT_TRUE (pointer.isReady());

    struct Step { bool shift; bool fine; int pixels; };
    const Step steps[] = { { true, true, 2000 }, { true, true, 2000 }, { false, false, 250 }, { true, true, 2000 } };
    for (const auto& step : steps)
    {
        pointer.moveToCentreOf (s);
        pointer.press (step.shift ? juce::ModifierKeys::shiftModifier : juce::ModifierKeys());
        EXPECT_EQ (s.isFineMode(), step.fine);
        EXPECT_EQ (s.getMouseDragSensitivity(), step.pixels);
        pointer.release();
        EXPECT_EQ (s.isFineMode(), step.fine) << "a release changes nothing";
    }
}
