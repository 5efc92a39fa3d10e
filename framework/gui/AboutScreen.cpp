/*
 * Builds the About overlay. The constructor decodes the two embedded logos, fills in the version
 * and credits labels and adds each one as a child. resized then lays them out on a grid 500 design
 * units wide, scaled to the current width. A fixed panel is centred in the overlay, the maker's
 * logo is pinned to the panel's bottom, and the other items are stacked from its top by a helper
 * that hands out rows until the panel's height runs out. A click anywhere hides the overlay, and
 * painting only fills the backdrop.
 */
#include "framework/gui/AboutScreen.h"

#include "framework/gui/EmbeddedArtwork.h"
#include "framework/processor/Parameters.h"

#include <BinaryData.h>

namespace
{
    const juce::Colour textColour { 0xff94a1ad };

    // The height is clamped, so a zero or negative scale, as before the overlay has a width, never
    // asks for a font of zero or negative size.
    juce::Font plainFont (float height) { return juce::Font (juce::jlimit (0.1f, 10000.0f, height)); }

    // The artwork's own frame (its SVG view box), which holds a margin around the drawn shapes;
    // fitting the frame rather than the shapes keeps the logos at their designed size.
    juce::Rectangle<float> artworkFrame (const juce::Drawable& drawable)
    {
        // A composite drawable reports its declared content area. Any other drawable falls back to
        // the bounds of what it draws.
        if (const auto* composite = dynamic_cast<const juce::DrawableComposite*> (&drawable))
            return composite->getContentArea();
        return drawable.getDrawableBounds();
    }

    void fitArtwork (juce::Drawable& drawable, juce::Rectangle<float> box)
    {
        // Fitting is skipped when either rectangle is empty, since a transform that maps to or
        // from an empty area would be degenerate.
        if (! box.isEmpty() && ! artworkFrame (drawable).isEmpty())
            drawable.setTransform (juce::RectanglePlacement (juce::RectanglePlacement::centred).getTransformToFit (artworkFrame (drawable), box));
    }
}

juce::String AboutScreen::formatWordFor (juce::AudioProcessor::WrapperType type)
{
    // Only the formats this product ships as, or may be run as, have a word of their own.
    if (type == juce::AudioProcessor::wrapperType_VST3)       return " vst3";
    if (type == juce::AudioProcessor::wrapperType_AudioUnit)  return " au";
    if (type == juce::AudioProcessor::wrapperType_AAX)        return " aax";
    if (type == juce::AudioProcessor::wrapperType_Standalone) return " sa";
    return " ERROR";
}

AboutScreen::AboutScreen()
    : formatWord (formatWordFor (juce::PluginHostType::jucePlugInClientCurrentWrapperType))
{
    // Both labels let clicks pass through to the overlay, so a click on the text still reaches
    // mouseDown and hides the screen.
    versionLabel.setInterceptsMouseClicks (false, false);
    creditsLabel.setInterceptsMouseClicks (false, false);

    largeLogo = EmbeddedArtwork::createDrawable (BinaryData::ProductLogo_Large_svg, BinaryData::ProductLogo_Large_svgSize);
    // createDrawable gives null when the data does not decode. The logo is then left out, and
    // largeLogoHeight stays 0, so its row in resized takes no height.
    if (largeLogo != nullptr)
    {
        addAndMakeVisible (*largeLogo);
        largeLogoHeight = artworkFrame (*largeLogo).getHeight();
    }

    makerLogo = EmbeddedArtwork::createDrawable (BinaryData::TW_logo_opaque_svg, BinaryData::TW_logo_opaque_svgSize);
    if (makerLogo != nullptr)
        addAndMakeVisible (*makerLogo);

    versionLabel.setText ("Version " + product::versionString + formatWord, juce::dontSendNotification);
    versionLabel.setColour (juce::Label::textColourId, textColour);
    versionLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (versionLabel);

    creditsLabel.setText ("Developed by Orvan Audio for Tarnwick\n"
                          "Interface design by the Tarnwick design studio",
                          juce::dontSendNotification);
    creditsLabel.setJustificationType (juce::Justification::centred);
    creditsLabel.setColour (juce::Label::textColourId, textColour);
    addAndMakeVisible (creditsLabel);
}

void AboutScreen::mouseDown (const juce::MouseEvent&) { setVisible (false); }

void AboutScreen::paint (juce::Graphics& g) { g.fillAll (backgroundColour); }

void AboutScreen::resized()
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    // s is pixels per design unit. A 750-pixel-wide overlay gives s = 1.5 and a 639 x 738 panel.
    const auto s = w / 500.0f;
    scale = s;

    const auto panelW = 426.0f * s;
    const auto panelH = 492.0f * s;
    const auto x0 = (w - panelW) / 2.0f;
    const auto y0 = (h - panelH) / 2.0f;

    if (makerLogo != nullptr)
        fitArtwork (*makerLogo, { x0 + (panelW - 93.0f * s) / 2.0f, y0 + panelH - 22.0f * s, 93.0f * s, 22.0f * s });

    // take hands out consecutive rows from the panel's top. Each call moves y down by what it
    // grants and never grants more than is left, so rows past the panel's bottom shrink to zero
    // height instead of spilling outside it.
    auto y = y0;
    auto left = panelH;
    const auto take = [&] (float wanted)
    {
        const auto taken = juce::jmin (wanted, left);
        y += taken;
        left -= taken;
        return taken;
    };

    take (52.0f * s);

    const auto logoTop = y;
    // The logo row is the artwork frame's own height times s, so the logo is shown at its designed
    // size relative to the panel.
    const auto logoRow = take (s * largeLogoHeight);
    if (largeLogo != nullptr)
        fitArtwork (*largeLogo, { x0, logoTop, panelW, logoRow });

    take (20.0f * s);

    versionLabel.setFont (plainFont (21.0f * s));
    const auto versionTop = y;
    const auto versionRow = take (23.0f * s);
    // Positions stay in floats while rows are stacked and are rounded only when placed, so
    // rounding does not build up from row to row.
    versionLabel.setBounds (juce::roundToInt (x0), juce::roundToInt (versionTop), juce::roundToInt (panelW), juce::roundToInt (versionRow));

    take (30.0f * s);

    creditsLabel.setFont (plainFont (17.0f * s));
    const auto creditsTop = y;
    const auto creditsRow = take (38.0f * s);
    creditsLabel.setBounds (juce::roundToInt (x0), juce::roundToInt (creditsTop), juce::roundToInt (panelW), juce::roundToInt (creditsRow));
}
