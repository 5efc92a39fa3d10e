/*
 * Tests the strip of parameter controls: three rotary knobs, each with a label and a shadow, a
 * horizontal dynamics bar with its caption, and an octave selector of three segments. The
 * construction tests check tooltips, captions, styles, child order, the layout at three widths,
 * and what paint draws beneath the children. The fixture places the strip behind a desktop pointer
 * and records host traffic for all of the processor's parameters. The interaction tests use that
 * recording to check that each drag, click or double click reaches the host as one gesture, and
 * that automation and state loads move the controls without sending gestures back.
 */
#include "StripFixture.h"

#include "effect/gui/ParameterControls.h"

namespace
{
    using guitest::automate;
    using guitest::plainValue;

    class ParameterStrip : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // This size is the first layout case below, so control positions here match those
            // checked in LayoutFollowsTheWidth.
            strip.setSize (500, 203);
            pointer = std::make_unique<guitest::DesktopPointer> (strip);
            ASSERT_TRUE (pointer->isReady());
            // Clears the recorder so traffic from building the strip and the pointer is not
            // counted against the test.
            host.clear();
        }

        void TearDown() override { pointer.reset(); }

        FineTuneSlider& control (const juce::String& id)
        {
            // The first three ids map to the knobs in knobSettings order; every other id, such as
            // "dyn", falls through to the dynamics slider.
            for (size_t i = 0; i < 3; ++i)
                if (id == ParameterControls::knobSettings[i].parameterID)
                    return strip.knobs[i];
            return strip.dynamicSlider;
        }

        // Uses the same id mapping as control, so "dyn" returns the dynamics caption.
        juce::Label& caption (const juce::String& id)
        {
            for (size_t i = 0; i < 3; ++i)
                if (id == ParameterControls::knobSettings[i].parameterID)
                    return strip.knobLabels[i];
            return strip.dynamicLabel;
        }

        double drag (FineTuneSlider& s, float dx, float dy, juce::ModifierKeys keys)
        {
            // Returns whatever guitest::dragSlider measures for the drag; the drag test compares
            // that value with 40/250 and with the shift-held drag.
            return guitest::dragSlider (*pointer, s, dx, dy, keys);
        }

        // Members are built in declaration order, so the look-and-feel helper and the processor
        // exist before the strip that uses them, and the recorder watches a processor that already
        // exists.
        juce::SharedResourcePointer<LnFHelper> lnfHelper;
        VlxAudioProcessor processor;
        ParameterControls strip { processor };
        guitest::HostRecorder host { guitest::parametersOf (processor) };
        std::unique_ptr<guitest::DesktopPointer> pointer;
    };

    struct ControlCase
    {
        const char* parameterID;
        const char* caption;
        // The knobs rise when dragged upward (negative dy) because they use vertical drag; the
        // dynamics bar rises when dragged to the right because it uses horizontal drag.
        float dx, dy; // a drag that raises the value
        // The plain value a double click must restore: 50 for each knob and 0 for the dynamics
        // bar.
        float defaultValue;
    };
    const ControlCase controlCases[] = {
        { "size", "SIZE", 0.0f, -40.0f, 50.0f },
        { "decay", "DECAY", 0.0f, -40.0f, 50.0f },
        { "mod", "MOD", 0.0f, -40.0f, 50.0f },
        { "dyn", "DYNAMIC", 40.0f, 0.0f, 0.0f },
    };
}

TEST (ParameterControlsBuild, ShowsTheParametersCaptionsAndTips)
{
    juce::SharedResourcePointer<LnFHelper> lnfHelper;
    VlxAudioProcessor processor;
    // The values are set before the strip exists, so the strip must read existing values when it
    // is built.
    automate (processor, "size", 12.5f);
    automate (processor, "decay", 80.0f);
    automate (processor, "mod", 3.0f);
    automate (processor, "dyn", -35.0f);
    automate (processor, "8ve", 2.0f);
    const auto before = guitest::allPlainValues (processor);

    ParameterControls strip (processor);
    // Pending messages are delivered first, so any asynchronous write made during construction
    // would show up in the comparison.
    guitest::dispatchPendingMessages();
    EXPECT_EQ (guitest::allPlainValues (processor), before) << "building the strip sends nothing back";

    EXPECT_NEAR (strip.knobs[0].getValue(), 12.5, 1.0e-4);
    EXPECT_NEAR (strip.knobs[1].getValue(), 80.0, 1.0e-4);
    EXPECT_NEAR (strip.knobs[2].getValue(), 3.0, 1.0e-4);
    EXPECT_NEAR (strip.dynamicSlider.getValue(), -35.0, 1.0e-4);
    // A plain "8ve" value of 2.0 maps to segment index 2.
    EXPECT_EQ (strip.octaveSelector.getSelectedIndex(), 2);

    const char* tips[] = {
        "SIZE :  Controls the size of the artificial reverb as well as the internal delay times.",
        "DECAY :  Controls the decay time of the reverb as well as the feedback of the internal delays.",
        "MODULATION :  Controls the amount of modulation applied to the reverb and delays, adding a chorusing effect to the sound.",
        "DYNAMIC :  Controls an internal dynamics effect. Turning the slider down will apply an expander at the input and output "
        "of the reverb. Turning the slider up will apply a ducking compressor to the reverb.",
    };
    const char* captions[] = { "SIZE", "DECAY", "MOD", "DYNAMIC" };
    FineTuneSlider* controls[] = { &strip.knobs[0], &strip.knobs[1], &strip.knobs[2], &strip.dynamicSlider };
    juce::Label* labels[] = { &strip.knobLabels[0], &strip.knobLabels[1], &strip.knobLabels[2], &strip.dynamicLabel };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (controls[i]->getTooltip(), tips[i]);
        EXPECT_EQ (labels[i]->getText(), captions[i]);
        EXPECT_EQ (controls[i]->getCaption(), captions[i]);
        // All four controls show a percent suffix and no text box; the value appears in the
        // caption instead, as the hover test shows.
        EXPECT_EQ (controls[i]->getTextValueSuffix(), "%") << captions[i];
        EXPECT_EQ (controls[i]->getTextBoxPosition(), juce::Slider::NoTextBox) << captions[i];
        EXPECT_EQ (controls[i]->getSliderStyle(), i < 3 ? juce::Slider::RotaryVerticalDrag : juce::Slider::RotaryHorizontalDrag);
        EXPECT_EQ (labels[i]->getJustificationType(), juce::Justification::centred) << captions[i];
    }

    const char* octaveTips[] = {
        "OCTAVE DOWN :  Sets the internal pitch-shifting to tune the signal an octave down.",
        "OCTAVE DOWN & UP :  Sets the internal pitch-shifting to a dual system blending an octave down and an octave up.",
        "OCTAVE UP :  Sets the internal pitch-shifting to tune the signal an octave up.",
    };
    // Each segment's corner flags are compared as raw integers.
    const int corners[] = { 5, 0, 10 };
    ASSERT_EQ (strip.octaveSelector.getNumItems(), 3);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (strip.octaveSelector.getItem (i)->getTooltip(), octaveTips[i]);
        EXPECT_EQ ((int) strip.octaveSelector.getItem (i)->getCornerFlags(), corners[i]);
        EXPECT_FLOAT_EQ (strip.octaveSelector.getItem (i)->getIconInset(), 3.0f);
    }

    // back to front: selector; label, shadow and knob of each; the dynamics caption; its bar
    std::vector<const juce::Component*> order { &strip.octaveSelector };
    for (size_t i = 0; i < 3; ++i)
        for (const juce::Component* c : { (juce::Component*) &strip.knobLabels[i], (juce::Component*) &strip.knobShadows[i], (juce::Component*) &strip.knobs[i] })
            order.push_back (c);
    order.push_back (&strip.dynamicLabel);
    order.push_back (&strip.dynamicSlider);
    // Matching the count first means the order check below also rules out any extra child.
    ASSERT_EQ (strip.getNumChildComponents(), (int) order.size());
    for (int i = 0; i < (int) order.size(); ++i)
    {
        EXPECT_EQ (strip.getChildComponent (i), order[(size_t) i]) << i;
        EXPECT_TRUE (order[(size_t) i]->isVisible()) << i;
    }
    // Before the first setSize the shadow is 102 wide; after a layout it is redrawn at its bounds,
    // as the next test checks.
    EXPECT_EQ (strip.knobShadows[0].getImage().getWidth(), 102) << "the embedded shadow until the first layout";
    EXPECT_EQ (strip.knobShadows[0].getImagePlacement(), juce::RectanglePlacement (juce::RectanglePlacement::centred));
}

TEST (ParameterControlsBuild, LayoutFollowsTheWidth)
{
    juce::SharedResourcePointer<LnFHelper> lnfHelper;
    VlxAudioProcessor processor;
    ParameterControls strip (processor);

    using R = juce::Rectangle<int>;
    struct Case
    {
        int width, height;
        R knobs[3], labels[3], shadows[3], octave, dynamics;
        juce::Rectangle<float> ring;
        juce::Point<int> captionCentre;
        int captionHeight;
        float font;
    };
    // The cases are the 500x203 base size, twice that, and half. Sizes scale with the width, but
    // rounding moves some edges: the left knob goes 33/132 at 500, 66/265 at 1000 and 16/67 at
    // 250. The decay ring matches the middle knob's x and width (174 and 150 at 500) and its top
    // sits above the strip at -6.5.
    const Case cases[] = {
        { 500, 203,
          { { 33, 35, 132, 67 }, { 174, 26, 150, 85 }, { 333, 35, 132, 67 } },
          { { 33, 102, 132, 17 }, { 174, 111, 150, 17 }, { 333, 102, 132, 17 } },
          { { 49, 40, 100, 100 }, { 186, 33, 125, 125 }, { 349, 40, 100, 100 } },
          { 23, 143, 150, 40 }, { 326, 143, 150, 40 }, { 174.0f, -6.5f, 150.0f, 150.0f }, { 250, 163 }, 17, 17.0f },
        { 1000, 406,
          { { 66, 70, 265, 134 }, { 349, 52, 301, 170 }, { 668, 70, 265, 134 } },
          { { 66, 204, 265, 34 }, { 349, 222, 301, 34 }, { 668, 204, 265, 34 } },
          { { 98, 79, 200, 200 }, { 374, 66, 250, 250 }, { 700, 79, 200, 200 } },
          { 46, 286, 300, 80 }, { 652, 286, 300, 80 }, { 349.5f, -13.0f, 300.0f, 300.0f }, { 500, 326 }, 34, 34.0f },
        { 250, 101,
          { { 16, 17, 67, 35 }, { 87, 13, 75, 43 }, { 166, 17, 67, 35 } },
          { { 16, 52, 67, 8 }, { 87, 56, 75, 8 }, { 166, 52, 67, 8 } },
          { { 24, 20, 50, 50 }, { 93, 18, 62, 62 }, { 174, 20, 50, 50 } },
          { 12, 72, 75, 20 }, { 164, 72, 75, 20 }, { 87.0f, -3.0f, 75.0f, 75.0f }, { 125, 82 }, 8, 8.5f },
    };

    for (const auto& c : cases)
    {
        strip.setSize (c.width, c.height);
        for (size_t i = 0; i < 3; ++i)
        {
            EXPECT_EQ (strip.knobs[i].getBounds(), c.knobs[i]) << c.width << " knob " << i;
            EXPECT_EQ (strip.knobLabels[i].getBounds(), c.labels[i]) << c.width << " label " << i;
            EXPECT_EQ (strip.knobShadows[i].getBounds(), c.shadows[i]) << c.width << " shadow " << i;
            EXPECT_EQ (strip.knobShadows[i].getImage().getBounds(), c.shadows[i].withZeroOrigin()) << "drawn unscaled";
            EXPECT_FLOAT_EQ (strip.knobLabels[i].getFont().getHeight(), c.font) << c.width;
        }
        EXPECT_EQ (strip.octaveSelector.getBounds(), c.octave) << c.width;
        EXPECT_EQ (strip.dynamicSlider.getBounds(), c.dynamics) << c.width;
        EXPECT_EQ (strip.decayRing, c.ring) << c.width;
        EXPECT_EQ (strip.dynamicLabel.getHeight(), c.captionHeight) << c.width;
        EXPECT_NEAR (strip.dynamicLabel.getBounds().getCentreX(), c.captionCentre.x, 1) << c.width;
        EXPECT_NEAR (strip.dynamicLabel.getBounds().getCentreY(), c.captionCentre.y, 1) << c.width;
        // The caption's width is the ceiling of "DYNAMIC" measured at the case's font height, plus
        // 4 pixels: at 500 wide the font is 17.
        const auto wanted = (int) std::ceil (juce::Font (c.font).getStringWidthFloat ("DYNAMIC")) + 4;
        EXPECT_EQ (strip.dynamicLabel.getWidth(), wanted) << c.width;

        // the ring's gradient runs down the ring, clear at both ends and a quarter opaque between
        const auto& g = strip.decayRingGradient;
        EXPECT_FALSE (g.isRadial);
        EXPECT_EQ (g.point1, c.ring.getTopLeft()) << c.width;
        // The gradient is vertical: it runs from the ring's top-left corner straight down by the
        // ring's height.
        EXPECT_EQ (g.point2, c.ring.getTopLeft().translated (0.0f, c.ring.getHeight())) << c.width;
        ASSERT_EQ (g.getNumColours(), 3);
        EXPECT_EQ (g.getColour (0).getARGB(), 0x0094a1adu);
        EXPECT_EQ (g.getColour (1).getARGB(), 0x4094a1adu);
        EXPECT_DOUBLE_EQ (g.getColourPosition (1), 0.5);
        EXPECT_EQ (g.getColour (2).getARGB(), 0x0094a1adu);
    }

    // a strip too short for its row keeps every size at zero or more
    strip.setSize (500, 10);
    for (auto& k : strip.knobs)
        EXPECT_GE (k.getHeight(), 0);
}

TEST (ParameterControlsBuild, RingAndConnectorAreDrawnBeneathTheChildren)
{
    juce::SharedResourcePointer<LnFHelper> lnfHelper;
    VlxAudioProcessor processor;
    ParameterControls strip (processor);
    strip.setSize (500, 203);

    // The image starts fully clear, so any non-zero alpha in it comes from paint.
    juce::Image image (juce::Image::ARGB, 500, 203, true);
    {
        juce::Graphics g (image);
        // Only paint is called, not the children's painting, so the image holds just the ring and
        // the connector.
        strip.paint (g);
    }

    // the ring: invisible at the top and bottom of its circle, strongest level with the knob's centre
    const auto ring = strip.decayRing;
    const auto alphaAt = [&] (float x, float y) { return image.getPixelAt ((int) x, (int) y).getAlpha(); };
    const auto centreY = ring.getCentreY();
    // Two neighbouring columns are tested at each side and the brighter one is kept, because
    // antialiasing may put the stroke on either pixel; 0x28 is below the gradient's midpoint alpha
    // of 0x40.
    EXPECT_GT (juce::jmax (alphaAt (ring.getX(), centreY), alphaAt (ring.getX() + 1.0f, centreY)), 0x28);
    EXPECT_GT (juce::jmax (alphaAt (ring.getRight() - 1.0f, centreY), alphaAt (ring.getRight() - 2.0f, centreY)), 0x28);
    // Only the bottom is checked, because the ring's top lies above the image (y is -6.5 at this
    // size).
    EXPECT_LT (alphaAt (ring.getCentreX(), ring.getBottom() - 1.0f), 0x04);

    // the dashed connector runs from the caption to the bar, two pixels on, two off
    const auto line = strip.getConnectorLine();
    // The line keeps a 4-pixel gap from both the caption and the bar.
    EXPECT_FLOAT_EQ (line.getStartX(), (float) strip.dynamicLabel.getRight() + 4.0f);
    EXPECT_FLOAT_EQ (line.getEndX(), (float) strip.dynamicSlider.getX() - 4.0f);
    const auto y = (int) line.getStartY();
    int on = 0, off = 0;
    // The pixels along the line's row are counted; more than 5 on and more than 5 off shows a
    // dashed line rather than a solid line or no line.
    for (int x = (int) line.getStartX(); x < (int) line.getEndX(); ++x)
        ++(image.getPixelAt (x, y).getAlpha() > 0x80 ? on : off);
    EXPECT_GT (on, 5);
    EXPECT_GT (off, 5);
    // Three pixels before the start falls inside the 4-pixel gap, so it must be empty.
    EXPECT_EQ (image.getPixelAt ((int) line.getStartX() - 3, y).getAlpha(), 0) << "nothing between caption and line";
    EXPECT_EQ (image.getPixelAt ((int) line.getEndX() + 2, y).getAlpha(), 0) << "nothing between line and bar";
}

TEST_F (ParameterStrip, EachDragIsOneHostGestureAndShiftMakesItEightTimesFiner)
{
    for (const auto& c : controlCases)
    {
        auto& s = control (c.parameterID);
        // Starting at 30% of the range leaves both drags room to rise without hitting the top.
        const auto start = (float) s.proportionOfLengthToValue (0.3);

        automate (processor, c.parameterID, start);
        // Clearing after the automation means only the drag's own traffic is counted.
        host.clear();
        const auto coarse = drag (s, c.dx, c.dy, {});
        // A 40-pixel drag is expected to move the value 40/250 = 0.16 of the range.
        EXPECT_NEAR (coarse, 40.0 / 250.0, 0.002) << c.parameterID;
        EXPECT_EQ (host.gestureStarts, 1) << c.parameterID;
        EXPECT_EQ (host.gestureEnds, 1) << c.parameterID;
        EXPECT_FALSE (host.valueOutsideGesture) << c.parameterID;
        EXPECT_NEAR (plainValue (processor, c.parameterID), s.getValue(), 1.0e-3) << c.parameterID;

        automate (processor, c.parameterID, start);
        host.clear();
        const auto fine = drag (s, c.dx, c.dy, juce::ModifierKeys::shiftModifier);
        EXPECT_EQ (host.gestureStarts, 1) << c.parameterID;
        ASSERT_GT (fine, 0.0) << c.parameterID;
        // A ratio of 8 means, for example, 0.16 for the plain drag and 0.02 with shift held.
        EXPECT_NEAR (coarse / fine, 8.0, 0.25) << c.parameterID;
    }
}

TEST_F (ParameterStrip, FollowsAutomationAndStateWithoutGesturesBack)
{
    automate (processor, "size", 20.0f);
    automate (processor, "decay", 70.0f);
    automate (processor, "mod", 0.0f);
    automate (processor, "dyn", 100.0f);
    automate (processor, "8ve", 0.0f);
    EXPECT_NEAR (strip.knobs[0].getValue(), 20.0, 1.0e-4);
    EXPECT_NEAR (strip.knobs[1].getValue(), 70.0, 1.0e-4);
    EXPECT_NEAR (strip.knobs[2].getValue(), 0.0, 1.0e-4);
    EXPECT_NEAR (strip.dynamicSlider.getValue(), 100.0, 1.0e-4);
    EXPECT_EQ (strip.octaveSelector.getSelectedIndex(), 0) << "automating \"down\" selects the first segment";

    // The state is saved twice, as a binary block and as a preset file. Each loop pass scatters
    // the values and then restores them by one route: pass 0 uses setStateInformation and pass 1
    // uses loadPreset.
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    const auto preset = juce::File::createTempFile (".twvp");
    ASSERT_TRUE (preset.replaceWithText (processor.getStateAsXml()->toString()));

    for (const auto load : { 0, 1 })
    {
        automate (processor, "size", 90.0f);
        automate (processor, "decay", 10.0f);
        automate (processor, "mod", 60.0f);
        automate (processor, "dyn", -50.0f);
        automate (processor, "8ve", 2.0f);
        host.clear();

        if (load == 0)
            processor.setStateInformation (saved.getData(), (int) saved.getSize());
        else
            processor.loadPreset (preset);
        // Control updates may arrive asynchronously, so pending messages are delivered before the
        // values are checked.
        guitest::dispatchPendingMessages();

        EXPECT_NEAR (strip.knobs[0].getValue(), 20.0, 1.0e-4) << load;
        EXPECT_NEAR (strip.knobs[1].getValue(), 70.0, 1.0e-4) << load;
        EXPECT_NEAR (strip.knobs[2].getValue(), 0.0, 1.0e-4) << load;
        EXPECT_NEAR (strip.dynamicSlider.getValue(), 100.0, 1.0e-4) << load;
        EXPECT_EQ (strip.octaveSelector.getSelectedIndex(), 0) << load;
        // A restore must not come back to the host as a user edit, so no gesture may start.
        EXPECT_EQ (host.gestureStarts, 0) << load;
    }
    preset.deleteFile();
}

TEST_F (ParameterStrip, OctaveSegmentClickSetsTheChoiceAsOneGesture)
{
    // Starting at 1 makes the click on segment 2 a real change.
    automate (processor, "8ve", 1.0f);
    host.clear();
    pointer->moveToCentreOf (*strip.octaveSelector.getItem (2));
    pointer->click();
    guitest::dispatchPendingMessages();
    EXPECT_EQ (plainValue (processor, "8ve"), 2.0f) << "\"up\"";
    EXPECT_EQ (host.gestureStarts, 1);
    EXPECT_EQ (host.gestureEnds, 1);
    // Exactly one value change inside the gesture: the click sets the choice once.
    EXPECT_EQ (host.valueChanges, 1);
}

TEST_F (ParameterStrip, CaptionsShowTheValueWhileHoveredOrDragged)
{
    automate (processor, "size", 50.0f);
    pointer->moveToCentreOf (strip.knobs[0]);
    // Hovering a knob shows its value with one decimal and a percent sign in place of its caption.
    EXPECT_EQ (strip.knobLabels[0].getText(), "50.0%");
    EXPECT_EQ (strip.knobLabels[1].getText(), "DECAY");
    pointer->moveToCentreOf (strip.knobs[1]);
    EXPECT_EQ (strip.knobLabels[0].getText(), "SIZE");
    EXPECT_EQ (strip.knobLabels[1].getText(), "50.0%");
    // Moving the pointer away puts the caption text back.
    pointer->moveAway();
    EXPECT_EQ (strip.knobLabels[1].getText(), "DECAY");

    // dragging the dynamics bar shows its value in place of its caption, whose width stays put
    const auto captionWidth = strip.dynamicLabel.getWidth();
    automate (processor, "dyn", -35.0f);
    pointer->moveToCentreOf (strip.dynamicSlider);
    pointer->press();
    EXPECT_EQ (strip.dynamicLabel.getText(), "-35.0%");
    pointer->dragBy (0.0f, 60.0f);
    // While the button is held, the value stays in the caption even after the pointer leaves the
    // bar.
    EXPECT_EQ (strip.dynamicLabel.getText(), "-35.0%") << "still dragging outside the bar";
    strip.setSize (500, 203);
    // Setting the same size may not trigger a layout, so resized is called directly to force one
    // during the drag.
    strip.resized();
    EXPECT_EQ (strip.dynamicLabel.getWidth(), captionWidth) << "a layout during the drag keeps the caption's width";
    pointer->release();
    // Releasing the button restores the caption.
    EXPECT_EQ (strip.dynamicLabel.getText(), "DYNAMIC");
}

TEST_F (ParameterStrip, DoubleClickReturnsToTheDefault)
{
    for (const auto& c : controlCases)
    {
        auto& s = control (c.parameterID);
        // Starting at 90% of the range makes returning to the default a change for every control.
        automate (processor, c.parameterID, (float) s.proportionOfLengthToValue (0.9));
        host.clear();
        pointer->moveToCentreOf (s);
        pointer->doubleClick();
        guitest::dispatchPendingMessages();
        EXPECT_NEAR (plainValue (processor, c.parameterID), c.defaultValue, 1.0e-4f) << c.parameterID;
        // The pointer is still over the control, so its caption shows the default with one
        // decimal, e.g. "50.0%" or "0.0%".
        EXPECT_EQ (caption (c.parameterID).getText(), juce::String (c.defaultValue, 1) + "%") << c.parameterID;
        // The number of gestures is not fixed, only that every start has a matching end.
        EXPECT_EQ (host.gestureStarts, host.gestureEnds) << c.parameterID;
        EXPECT_FALSE (host.valueOutsideGesture) << c.parameterID;
    }
}
