/*
 * Builds the XY area. A gradient background with a clipped texture, the path editor, the pad and
 * the value display are stacked in a square, with two columns of captioned controls on either
 * side. The modulation switch decides which of the path editor and the pad is visible. The speed
 * selector, the switch and the pad's two axes are tied to processor parameters through
 * attachments. The direction and mode selectors are read from the processor in resetControls()
 * and, when changed, only raise flags (playbackSettingsChanged, pathEditor.pathChanged) that this
 * code never clears. resized() works every bound out from design units times scale and rebuilds
 * the dashed guides that paint() then fills along with the frame and edge blocks.
 */
#include "effect/gui/MainControls.h"

#include "framework/gui/EmbeddedArtwork.h"

#include <BinaryData.h>

using namespace juce;

namespace
{
    // Each field is rounded on its own, so the right edge can differ from a rounded right: x 0.4,
    // width 10.4 gives 0 and 10, so the right edge is 10, while 10.8 would round to 11.
    Rectangle<int> roundedRect (Rectangle<float> r)
    {
        return { roundToInt (r.getX()), roundToInt (r.getY()), roundToInt (r.getWidth()), roundToInt (r.getHeight()) };
    }

    void setLabel (Label& label, const String& text, Justification justification)
    {
        label.setText (text, dontSendNotification);
        label.setJustificationType (justification);
    }
}

//==============================================================================
PadBackground::PadBackground()
{
    // The gradient and the texture child are cached as one image, which is why every gradient
    // change must be followed by a repaint().
    setBufferedToImage (true);
    setInterceptsMouseClicks (false, false);
}

PadBackground::~PadBackground() = default;

void PadBackground::updateGradient()
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    // This is a radial fill centred at the bottom middle, with the inner colour there fading to
    // the outer colour at the top middle (radius h). At zero size the previous gradient is kept.
    if (w > 0.0f && h > 0.0f)
        gradient = ColourGradient (innerColour, w / 2.0f, h, outerColour, w / 2.0f, 0.0f, true);
}

void PadBackground::resized()
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    bounds = { 0.0f, 0.0f, w, h };

    // bounds is stored even for an empty size, but the gradient and texture are left as they were.
    if (w <= 0.0f || h <= 0.0f)
        return;

    updateGradient();

    // The texture is far larger than the pad; the component clips it to the square.
    const auto s = w / 356.0f;
    if (texture != nullptr)
        texture->setTransformToFit ({ -531.0f * s, -100.0f * s, 1343.0f * s, 764.0f * s }, RectanglePlacement::stretchToFit);
}

void PadBackground::paint (Graphics& g)
{
    g.setGradientFill (gradient);
    g.fillAll();
}

//==============================================================================
MainControls::MainControls (VlxAudioProcessor& p) : processor (p)
{
    // 1. the pad stack
    pathEditor.modData = ValueTree ("ModData");
    // A null drawable leaves the pad without texture; resized() checks for this before placing it.
    background.texture = EmbeddedArtwork::createDrawable (BinaryData::xy_texture_svg, BinaryData::xy_texture_svgSize);
    if (background.texture != nullptr)
        background.addAndMakeVisible (*background.texture);

    // 2. back to front
    addAndMakeVisible (background);
    // The path editor and pad start hidden; step 12 shows the one the switch calls for.
    addChildComponent (pathEditor);
    addChildComponent (pad);
    addAndMakeVisible (valueDisplay);
    watermark = EmbeddedArtwork::createDrawable (BinaryData::TW_logo_svg, BinaryData::TW_logo_svgSize);
    if (watermark != nullptr)
        addAndMakeVisible (*watermark);

    // 3. captions and values
    setLabel (modCaption, "mod", Justification::centredTop);
    setLabel (playbackCaption, "playb.", Justification::centredTop);
    setLabel (blendCaption, Parameters::xParameterName, Justification::centredTop);
    setLabel (speedCaption, "speed", Justification::centredTop);
    setLabel (modeCaption, "mode", Justification::centredTop);
    setLabel (toneCaption, Parameters::yParameterName, Justification::centredTop);
    setLabel (modStateLabel, "on", Justification::centredBottom);
    setLabel (xValueLabel, Parameters::xParameterName, Justification::centredBottom);
    setLabel (yValueLabel, Parameters::yParameterName, Justification::centredBottom);

    for (auto* label : { &modCaption, &playbackCaption, &blendCaption, &speedCaption, &modeCaption,
                         &toneCaption, &modStateLabel, &xValueLabel, &yValueLabel })
        addAndMakeVisible (label);

    // 4. axis glyphs
    xIcon = EmbeddedArtwork::createOutline (BinaryData::iconX_svg, BinaryData::iconX_svgSize);
    yIcon = EmbeddedArtwork::createOutline (BinaryData::iconY_svg, BinaryData::iconY_svgSize);

    // 5. - 9. the switch and the selectors
    modButton.setPath (EmbeddedArtwork::createOutline (BinaryData::iconModOn_svg, BinaryData::iconModOn_svgSize));
    modButton.setMargins (10.0f, 10.0f, 10.0f, 10.0f);
    modButton.repaint();
    modButton.setClickingTogglesState (true);
    addAndMakeVisible (modButton);

    directionSelector.setPath (EmbeddedArtwork::createOutline (BinaryData::iconModDirection_svg, BinaryData::iconModDirection_svgSize));
    directionSelector.setMargins (4.0f, 4.0f, 2.0f, 2.0f);
    // Item ids run 1..4, so index 3 ("loop") is the closed-path case tested below.
    directionSelector.addItemList ({ "fwd", "back", "bounce", "loop" }, 1);
    directionSelector.onChange = [this] { directionChanged(); };

    modeSelector.setPath (EmbeddedArtwork::createOutline (BinaryData::iconPlayMode_svg, BinaryData::iconPlayMode_svgSize));
    modeSelector.addItemList ({ "Path", "Link" }, 1);
    // A mode change only raises the flag; nothing else is updated here.
    modeSelector.onChange = [this] { playbackSettingsChanged = true; };

    speedSelector.setPath (EmbeddedArtwork::createOutline (BinaryData::iconModRate_svg, BinaryData::iconModRate_svgSize));
    speedSelector.addItemList (FrameworkParameters::modRateNames, 1);

    addAndMakeVisible (modeSelector);
    addAndMakeVisible (directionSelector);
    addAndMakeVisible (speedSelector);

    // 10. - 11. the switch's handler and the attachments
    modButton.onClick = [this] { modulationToggled(); };

    auto& parameters = processor.valueTreeState;
    modOnAttachment = std::make_unique<ButtonParameterAttachment> (*parameters.getParameter ("modOn"), modButton, nullptr);
    modRateAttachment = std::make_unique<ComboBoxParameterAttachment> (*parameters.getParameter ("modRate"), speedSelector, nullptr);
    xAttachment = std::make_unique<ParameterAttachmentX> (*parameters.getParameter (Parameters::xParameterID), pad, nullptr);
    yAttachment = std::make_unique<ParameterAttachmentY> (*parameters.getParameter (Parameters::yParameterID), pad, nullptr);

    // 12. whichever of pad and path editor the switch calls for
    modulationEnabled = modButton.getToggleState();
    // This is read after the attachment has put the parameter's value into the button, so the
    // initial view matches the stored switch.
    modStateLabel.setText (modulationEnabled ? "on" : "off", dontSendNotification);
    pathEditor.setVisible (modulationEnabled);
    pad.setVisible (! modulationEnabled);

    // 13. tooltips
    modButton.setTooltip ("MODULATION ON/OFF :  Toggles the XY parameter modulation on or off.");
    directionSelector.setTooltip ("PLAYBACK :  Choose the modulation playback direction.");
    speedSelector.setTooltip ("SPEED :  Select a playback rate for the modulation.");
    modeSelector.setTooltip ("MODE :  Select whether the playback rate should apply to the whole PATH or to each LINK in the path.");

    // 14.
    resetControls();
}

MainControls::~MainControls() = default;

//==============================================================================
void MainControls::resetControls()
{
    // With no valid stored path, the editor keeps whatever path it already holds.
    if (processor.modData.isValid())
        pathEditor.loadPath (processor.modData);

    // The stored direction is clamped to an index 0..3 and shifted to an id: a stored 5 becomes 3,
    // id 4, "loop".
    const auto direction = jlimit (0, 3, processor.modDirection.load());
    directionSelector.setSelectedId (direction + 1, dontSendNotification);
    // Any non-zero mode shows as "Link", zero as "Path".
    modeSelector.setSelectedItemIndex (processor.modRateMode.load() != 0 ? 1 : 0, dontSendNotification);

    pathEditor.closedLoop = directionSelector.getSelectedItemIndex() == 3;
    pathEditor.repaint();
}

void MainControls::directionChanged()
{
    // The same closed-loop rule as resetControls(): only "loop" closes the path.
    pathEditor.closedLoop = directionSelector.getSelectedItemIndex() == 3;
    pathEditor.repaint();

    playbackSettingsChanged = true;
    // the processor's path gains or loses its closing segment
    pathEditor.pathChanged = true;
}

void MainControls::modulationToggled()
{
    const auto on = modButton.getToggleState();
    // If a click leaves the state as it was, nothing is touched, so labels and visibility follow
    // only real changes.
    if (on == modulationEnabled)
        return;

    modulationEnabled = on;
    modStateLabel.setText (on ? "on" : "off", dontSendNotification);
    updateLabelTextColour();
    pathEditor.setVisible (on);
    pad.setVisible (! on);
}

//==============================================================================
void MainControls::setCustomColour (ColourID id, const Colour& colour)
{
    // Ids outside the colour table are ignored.
    if (! isPositiveAndBelow ((int) id, (int) numColours))
        return;

    colours[(size_t) id] = colour;

    // Other ids (frame, guide) are only stored and take effect at the next paint().
    if (id == labelTextColour)
    {
        updateLabelTextColour();
    }
    else if (id == gradientInnerColour || id == gradientOuterColour)
    {
        // Both ends are copied whichever one changed. The repaint is needed because the background
        // is buffered to an image.
        background.innerColour = colours[gradientInnerColour];
        background.outerColour = colours[gradientOuterColour];
        background.updateGradient();
        background.repaint();
    }
}

void MainControls::updateLabelTextColour()
{
    const auto base = colours[labelTextColour];
    auto set = [base] (Label& label, uint8 alpha) { label.setColour (Label::textColourId, base.withAlpha (alpha)); };

    // The mod, playback, speed and mode captions drop to about 30% opacity (0x4c of 255) while
    // modulation is off.
    const auto dimmable = (uint8) (modulationEnabled ? 0xff : 0x4c);
    for (auto* label : { &modCaption, &playbackCaption, &speedCaption, &modeCaption })
        set (*label, dimmable);

    set (modStateLabel, (uint8) (modulationEnabled ? 0x66 : 0x4c));
    set (blendCaption, 0xff);
    set (toneCaption, 0xff);
    set (xValueLabel, 0x66);
    set (yValueLabel, 0x66);
}

//==============================================================================
void MainControls::resized()
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    // Every design unit is multiplied by s; a window twice the design width gives s = 2.
    const auto s = w / designWidth;
    scale = s;

    auto area = Rectangle<float> (0.0f, 0.0f, w, h);
    // A one-unit strip comes off the top, never more than the height.
    area.removeFromTop (jmin (h, s));
    // The area is inset 7 units left and right and 2 top and bottom, clamped so the size never
    // goes negative.
    area = { area.getX() + 7.0f * s, area.getY() + 2.0f * s,
             jmax (area.getWidth() - 14.0f * s, 0.0f), jmax (area.getHeight() - 4.0f * s, 0.0f) };

    // Each column is 64 units wide, or whatever is left if the area is narrower.
    leftColumn = area.removeFromLeft (jmin (area.getWidth(), 64.0f * s));
    rightColumn = area.removeFromRight (jmin (area.getWidth(), 64.0f * s));

    // The area is inset by one unit on each side and then squared about its centre: 300 by 280
    // becomes 280 by 280.
    padArea = { area.getX() + s, area.getY(), jmax (area.getWidth() - 2.0f * s, 0.0f), area.getHeight() };
    if (! approximatelyEqual (padArea.getWidth(), padArea.getHeight()))
    {
        const auto side = jmin (padArea.getWidth(), padArea.getHeight());
        padArea = Rectangle<float> (side, side).withCentre (padArea.getCentre());
    }

    // All four layers share the same rounded square; the background's resized() then rescales its
    // texture to it.
    for (auto* c : std::initializer_list<Component*> { &background, &pad, &pathEditor, &valueDisplay })
        c->setBounds (roundedRect (padArea));

    const Font labelFont (17.0f * s);
    modButton.setFontHeight (15.0f * s);
    for (auto* selector : { &directionSelector, &speedSelector, &modeSelector })
        selector->setFontHeight (15.0f * s);

    // Three cells per column, each caption at its cell's top and its value or state at the bottom.
    const auto rowHeight = leftColumn.getHeight() / 3.0f;
    auto left = leftColumn;
    auto right = rightColumn;

    // Captions (centred at the top) and values (centred at the bottom) share one rect per cell,
    // inset 5 units at the sides and 18 at the top and bottom.
    auto labelRect = [s] (Rectangle<float> cell)
    {
        return roundedRect ({ cell.getX() + 5.0f * s, cell.getY() + 18.0f * s,
                              jmax (cell.getWidth() - 10.0f * s, 0.0f), jmax (cell.getHeight() - 36.0f * s, 0.0f) });
    };

    auto place = [&labelFont] (Label& label, Rectangle<int> bounds)
    {
        label.setBounds (bounds);
        label.setFont (labelFont);
    };

    // A null entry marks a cell that has only its caption.
    Label* const leftOwners[3][2] = { { &modCaption, &modStateLabel }, { &playbackCaption, nullptr }, { &blendCaption, &xValueLabel } };
    Label* const rightOwners[3][2] = { { &speedCaption, nullptr }, { &modeCaption, nullptr }, { &toneCaption, &yValueLabel } };

    for (int row = 0; row < 3; ++row)
    {
        // The jmin lets the last row take whatever remains without going past the column.
        const auto leftRect = labelRect (left.removeFromTop (jmin (rowHeight, left.getHeight())));
        const auto rightRect = labelRect (right.removeFromTop (jmin (rowHeight, right.getHeight())));

        for (auto* label : leftOwners[row])
            if (label != nullptr)
                place (*label, leftRect);
        for (auto* label : rightOwners[row])
            if (label != nullptr)
                place (*label, rightRect);
    }

    const auto k17 = roundToInt (17.0f * s);
    const auto k21 = roundToInt (21.0f * s);

    auto withoutTop = [] (Rectangle<int> r, int amount) { return r.withTrimmedTop (jmin (r.getHeight(), amount)); };

    const auto buttonArea = modCaption.getBounds();
    // The switch fills its caption's rect less k17 at the top and bottom, lying between the
    // caption and the on/off label.
    modButton.setBounds (buttonArea.getX(), buttonArea.getY() + k17, buttonArea.getWidth(), jmax (buttonArea.getHeight() - 2 * k17, 0));
    // Each selector starts 21 units below the top of its caption's rect, under the caption text.
    directionSelector.setBounds (withoutTop (playbackCaption.getBounds(), k21));
    speedSelector.setBounds (withoutTop (speedCaption.getBounds(), k21));
    modeSelector.setBounds (withoutTop (modeCaption.getBounds(), k21));

    if (watermark != nullptr)
        watermark->setTransformToFit ({ 205.0f * s, 330.0f * s, 94.0f * s, 22.0f * s }, RectanglePlacement::centred);

    // The guides depend on padArea and scale, so they are rebuilt on every resize.
    buildGuides();
}

void MainControls::buildGuides()
{
    // The path is emptied first so that guides from an earlier size do not pile up.
    guides.clear();

    // Dashes of 2 with gaps of 2, each a line of thickness 1, walked as Graphics::drawDashedLine walks them.
    auto addDashedLine = [this] (Line<float> line)
    {
        const auto delta = (line.getEnd() - line.getStart()).toDouble();
        const auto length = delta.getDistanceFromOrigin();
        // Lines shorter than 0.1 pixel are skipped, which keeps perPixel finite.
        if (length < 0.1)
            return;

        const auto perPixel = 1.0 / length;
        bool dash = true;
        // alpha is the fraction of the length walked, 2 pixels per turn. For a length of 10,
        // perPixel is 0.1 and dashes cover 0–0.2, 0.4–0.6 and 0.8–1.0. The jmin clips the last
        // dash to the line's end.
        for (double alpha = 0.0; alpha < 1.0; dash = ! dash)
        {
            const auto start = alpha;
            alpha += 2.0 * perPixel;
            if (dash)
                guides.addLineSegment ({ line.getStart() + (delta * start).toFloat(),
                                         line.getStart() + (delta * jmin (1.0, alpha)).toFloat() }, 1.0f);
        }
    };

    // the vertical line stops 37 units above the bottom, leaving the watermark's strip free
    addDashedLine ({ padArea.getX(), padArea.getCentreY(), padArea.getRight(), padArea.getCentreY() });
    // The vertical line stops 37 scaled units above the pad's bottom.
    addDashedLine ({ padArea.getCentreX(), padArea.getY(), padArea.getCentreX(), padArea.getBottom() - 37.0f * scale });
}

void MainControls::paint (Graphics& g)
{
    const auto s = scale;

    g.setColour (colours[frameColour]);
    // The frame colour fills the whole pad square under its children, then the guides are filled
    // over that.
    g.fillRect (padArea);

    g.setColour (colours[guideColour]);
    g.fillPath (guides);

    // There are three blocks per column, with the two units taken off leaving the one-unit gaps
    // that drawEdgeButtons() puts around the middle block.
    const auto blockHeight = (leftColumn.getHeight() - 2.0f * s) / 3.0f;
    drawEdgeButtons (g, leftColumn, 8.0f * s, blockHeight, true);
    drawEdgeButtons (g, rightColumn, 8.0f * s, blockHeight, false);
}

void MainControls::drawEdgeButtons (Graphics& g, Rectangle<float> column, float cornerSize, float blockHeight, bool isLeft)
{
    const auto s = scale;
    g.setColour (colours[frameColour]);

    const auto top = column.removeFromTop (jmin (column.getHeight(), blockHeight));
    Path topBlock;
    // Only the outer top corner is rounded: top-left for the left column, top-right for the right.
    topBlock.addRoundedRectangle (top.getX(), top.getY(), top.getWidth(), top.getHeight(), cornerSize, cornerSize,
                                  isLeft, ! isLeft, false, false);
    g.fillPath (topBlock);

    const auto bottom = column.removeFromBottom (jmin (column.getHeight(), blockHeight));
    g.fillRect (bottom);

    // The middle block keeps a one-unit gap from the top and bottom blocks.
    const auto middle = Rectangle<float> (column.getX(), column.getY() + s, column.getWidth(), jmax (column.getHeight() - 2.0f * s, 0.0f));
    g.fillRect (middle);

    // The glyph sits in the bottom block, inset 46 units at the top and bottom. If that leaves no
    // room, it is not drawn.
    const auto glyphArea = Rectangle<float> (bottom.getX(), bottom.getY() + 46.0f * s, bottom.getWidth(), jmax (bottom.getHeight() - 92.0f * s, 0.0f));
    const auto& glyph = isLeft ? xIcon : yIcon;

    // An empty outline (for example one that failed to load) or a zero-size area draws nothing.
    if (glyphArea.isEmpty() || glyph.isEmpty() || glyph.getBounds().isEmpty())
        return;

    // The glyph is drawn in white at about 15% opacity (0x26).
    g.setColour (Colours::white.withAlpha ((uint8) 0x26));
    // The glyph is scaled to fit the area with its proportions kept, centred.
    g.fillPath (glyph, glyph.getTransformToScaleToFit (glyphArea, true, Justification::centred));
}
