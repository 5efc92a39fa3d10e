/*
 * Builds and lays out the middle strip. The constructor fills the octave menu from octaveItems and
 * makes a knob, caption and shadow for each knobSettings entry. Each control is attached only to a
 * parameter the value tree state actually has. resized scales every design-unit measure by the
 * width over designWidth, splits the knob row into three columns, rescales the shadows, computes
 * the decay ring, then places the octave menu and the dynamics bar with its caption. paint draws
 * the ring and the dashed connector from the bounds resized left behind.
 */
#include "effect/gui/ParameterControls.h"

#include "framework/gui/EmbeddedArtwork.h"

#include <BinaryData.h>

// Entries follow knob index. The second (decay) is the one resized frames with the ring. SIZE and
// MOD have inset columns and the smaller shadow (100 wide, dropped 21), while DECAY fills its
// column and gets 125 and 27.
const std::array<ParameterControls::KnobSettings, ParameterControls::numKnobs> ParameterControls::knobSettings { {
    { "size", "SIZE", 100.0f, 21.0f, true,
      "SIZE :  Controls the size of the artificial reverb as well as the internal delay times." },
    { "decay", "DECAY", 125.0f, 27.0f, false,
      "DECAY :  Controls the decay time of the reverb as well as the feedback of the internal delays." },
    { "mod", "MOD", 100.0f, 21.0f, true,
      "MODULATION :  Controls the amount of modulation applied to the reverb and delays, adding a chorusing effect to the sound." },
} };

namespace
{
    // cornerFlags holds the or-ed BentoMenuItem corner flags as an int. The constructor casts it
    // back to RoundedCornerFlags when adding the item.
    struct OctaveItem
    {
        int cornerFlags;
        const char* icon;
        int iconSize;
        const char* tooltip;
    };

    // In the order of the "8ve" choices, so that an item's index is its choice index.
    const OctaveItem octaveItems[] = {
        { BentoMenuItem::topLeft | BentoMenuItem::bottomLeft, BinaryData::iconOctave3_svg, BinaryData::iconOctave3_svgSize,
          "OCTAVE DOWN :  Sets the internal pitch-shifting to tune the signal an octave down." },
        { BentoMenuItem::noCorners, BinaryData::iconOctave2_svg, BinaryData::iconOctave2_svgSize,
          "OCTAVE DOWN & UP :  Sets the internal pitch-shifting to a dual system blending an octave down and an octave up." },
        { BentoMenuItem::topRight | BentoMenuItem::bottomRight, BinaryData::iconOctave1_svg, BinaryData::iconOctave1_svgSize,
          "OCTAVE UP :  Sets the internal pitch-shifting to tune the signal an octave up." },
    };

    constexpr float octaveIconInset = 3.0f;
    // In design units and scaled by s in resized. At the design width of 500 the ring is 150
    // pixels across; at 250 it is 75.
    constexpr float ringDiameter = 150.0f;
    const juce::Colour ringColour { 0xff94a1ad };
    const juce::Colour connectorColour { 0xff68717a };

    void hideTextBox (juce::Slider& slider)
    {
        slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 1, 1);
    }
}

ParameterControls::ParameterControls (VlxAudioProcessor& processor)
    : audioProcessor (processor)
{
    auto& state = audioProcessor.valueTreeState;

    for (const auto& item : octaveItems)
        octaveSelector.addItem ((BentoMenuItem::RoundedCornerFlags) item.cornerFlags,
                                EmbeddedArtwork::createOutline (item.icon, item.iconSize), item.tooltip);
    octaveSelector.setIconInset (octaveIconInset);
    // A missing parameter ID leaves the control unattached rather than dereferencing a null
    // pointer. The knob and dynamics attachments below follow the same rule.
    if (auto* octave = state.getParameter ("8ve"))
        octaveAttachment = std::make_unique<BentoMenuAttachment> (*octave, octaveSelector, nullptr);
    addAndMakeVisible (octaveSelector);

    // Kept as the unscaled original. resized always rescales from this image, so repeated resizes
    // never resample an already scaled copy.
    knobShadowImage = juce::ImageCache::getFromMemory (BinaryData::knob_shadow_png, BinaryData::knob_shadow_pngSize);

    for (size_t i = 0; i < (size_t) numKnobs; ++i)
    {
        const auto& spec = knobSettings[i];
        if (auto* parameter = state.getParameter (spec.parameterID))
            knobAttachments[i] = std::make_unique<juce::SliderParameterAttachment> (*parameter, knobs[i], nullptr);

        knobs[i].setSliderStyle (juce::Slider::RotaryVerticalDrag);
        hideTextBox (knobs[i]);
        knobLabels[i].setText (spec.caption, juce::dontSendNotification);
        knobLabels[i].setJustificationType (juce::Justification::centred);
        knobShadows[i].setImage (knobShadowImage, juce::RectanglePlacement::centred);
        // The shadow is decoration: the pointer goes through it to whatever lies beneath.
        knobShadows[i].setInterceptsMouseClicks (false, false);
        knobs[i].attachLabel (&knobLabels[i]);
        knobs[i].setTextValueSuffix ("%");

        // Added label, shadow, then knob. Later children lie on top, so each knob is drawn above
        // its own shadow.
        addAndMakeVisible (knobLabels[i]);
        addAndMakeVisible (knobShadows[i]);
        addAndMakeVisible (knobs[i]);
    }

    for (size_t i = 0; i < (size_t) numKnobs; ++i)
        knobs[i].setTooltip (knobSettings[i].tooltip);

    dynamicLabel.setText ("DYNAMIC", juce::dontSendNotification);
    dynamicLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (dynamicLabel);

    dynamicSlider.setTooltip ("DYNAMIC :  Controls an internal dynamics effect. Turning the slider down will apply an expander "
                              "at the input and output of the reverb. Turning the slider up will apply a ducking compressor to the reverb.");
    dynamicSlider.setSliderStyle (juce::Slider::RotaryHorizontalDrag);
    hideTextBox (dynamicSlider);
    addAndMakeVisible (dynamicSlider);
    dynamicSlider.attachLabel (&dynamicLabel);
    dynamicSlider.setTextValueSuffix ("%");
    if (auto* dynamics = state.getParameter ("dyn"))
        dynamicAttachment = std::make_unique<juce::SliderParameterAttachment> (*dynamics, dynamicSlider, nullptr);
}

ParameterControls::~ParameterControls() = default;

void ParameterControls::resized()
{
    const auto width = getWidth();
    const auto height = getHeight();
    const auto s = (float) width / designWidth;
    const auto r = [s] (float designUnits) { return juce::roundToInt (designUnits * s); };

    // The row starts r(24) in and r(26) down, and is clamped so a tiny component gives an empty
    // row, never a negative one. At width 500: x 24, y 26, width 452, height 102. That makes each
    // column 150 wide, with the 2 leftover pixels unused.
    juce::Rectangle<int> row (r (24.0f), juce::jmin (height, r (26.0f)), juce::jmax (0, width - 2 * r (24.0f)), juce::jmax (0, r (102.0f)));
    const auto columnWidth = row.getWidth() / 3;
    const juce::Font font (17.0f * s);

    for (size_t i = 0; i < (size_t) numKnobs; ++i)
    {
        const auto& spec = knobSettings[i];
        auto column = row.removeFromLeft (juce::jmin (columnWidth, row.getWidth()));
        // An inset column shrinks by r(9) on every side. At s = 1, 150 x 102 becomes 132 x 84, and
        // the caption then takes its bottom 17.
        if (spec.insetColumn)
            column = column.reduced (r (9.0f));

        knobLabels[i].setFont (font);
        knobLabels[i].setBounds (column.removeFromBottom (juce::jmin (column.getHeight(), r (17.0f))));
        const auto knob = column;
        knobs[i].setBounds (knob);

        const auto side = r (spec.shadowSide);
        const auto drop = r (spec.shadowDrop);
        // The shadow is centred on the knob, then pushed down by drop. For DECAY at s = 1 the knob
        // is 174, 26, 150 x 85, so the shadow lands at 186, 33 with side 125. Here (85 - 125) / 2
        // gives -20.
        knobShadows[i].setBounds (knob.getX() + (knob.getWidth() - side) / 2,
                                  knob.getY() + drop + (knob.getHeight() - side) / 2, side, side);
        // Scaling the shadow on every paint cost more than the rest of the strip together;
        // scaled once per layout it is drawn pixel for pixel.
        if (side > 0 && knobShadowImage.isValid() && knobShadows[i].getImage().getWidth() != side)
            knobShadows[i].setImage (knobShadowImage.rescaled (side, side, juce::Graphics::highResamplingQuality),
                                     juce::RectanglePlacement::centred);

        if (i == 1)
        {
            const auto diameter = ringDiameter * s;
            const juce::Point<float> centre ((float) knob.getX() + (float) knob.getWidth() * 0.5f,
                                             (float) knob.getY() + (float) knob.getHeight() * 0.5f);
            decayRing = juce::Rectangle<float> (diameter, diameter).withCentre (centre);
            // The gradient runs vertically, transparent at the top and bottom of the ring and at
            // alpha 0x40 halfway. The ring therefore fades out toward its top and bottom.
            decayRingGradient = juce::ColourGradient (ringColour.withAlpha ((juce::uint8) 0x00), decayRing.getX(), decayRing.getY(),
                                                      ringColour.withAlpha ((juce::uint8) 0x00), decayRing.getX(), decayRing.getY() + diameter,
                                                      false);
            decayRingGradient.addColour (0.5, ringColour.withAlpha ((juce::uint8) 0x40));
        }
    }

    octaveSelector.setBounds (r (23.0f), r (143.0f), r (150.0f), r (40.0f));
    // The two offsets are rounded separately. At s = 1 the bar starts at x 326, level with the
    // octave menu.
    dynamicSlider.setBounds (r (23.0f) + r (303.0f), r (143.0f), r (150.0f), r (40.0f));

    // Sized for the caption even while the label shows the value, so the connector stays put.
    dynamicLabel.setFont (font);
    const auto captionWidth = (int) std::ceil (font.getStringWidthFloat (dynamicSlider.getCaption())) + 4;
    dynamicLabel.setSize (captionWidth, r (17.0f));
    // The caption is centred on the strip's middle and on the bar's vertical centre, so it sits
    // between the octave menu and the bar.
    dynamicLabel.setCentrePosition (width / 2, dynamicSlider.getY() + dynamicSlider.getHeight() / 2);
}

juce::Line<float> ParameterControls::getConnectorLine() const
{
    const auto y = (float) (dynamicLabel.getY() + dynamicLabel.getHeight() / 2);
    // A horizontal line through the caption's middle, running from 4 pixels right of the caption
    // to 4 pixels left of the bar.
    return { (float) dynamicLabel.getRight() + 4.0f, y, (float) dynamicSlider.getX() - 4.0f, y };
}

void ParameterControls::paint (juce::Graphics& g)
{
    g.setGradientFill (decayRingGradient);
    g.drawEllipse (decayRing, 1.5f);

    const auto connector = getConnectorLine();
    // Skipped when the caption reaches the bar or beyond it, which leaves no room for a line.
    if (connector.getEndX() > connector.getStartX())
    {
        const float dashes[] = { 2.0f, 2.0f };
        g.setColour (connectorColour);
        g.drawDashedLine (connector, dashes, 2, 1.5f);
    }
}
