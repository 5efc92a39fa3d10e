/*
 * Restyles JUCE's V4 look and feel for the whole window: buttons, toggles, text editors, popup
 * menus, combo boxes, rotary sliders and tooltips. Most colours come from the colour table that
 * LnFHelper fills, and lengths that should follow the window's size are multiplied by `scale`.
 * drawRotarySlider chooses between a dial and a horizontal bar by slider style; the bar's geometry
 * lives in getBarLayout, so whoever needs the thumb's position uses the same numbers as drawing.
 * Tooltip bounds and tooltip painting both use layoutTooltipText, so the box is sized to exactly
 * the text it later draws.
 */
#include "framework/gui/OrvanLookAndFeel.h"

#include "framework/gui/EmbeddedArtwork.h"

#include <cfloat>

using namespace juce;

namespace
{
    // Angles count from the top, clockwise, as JUCE's rotary sliders do.
    constexpr float fullTurn = MathConstants<float>::twoPi;
}

OrvanLookAndFeel::OrvanLookAndFeel() = default;

// Ignores the requested font's style and returns the embedded typeface for every request.
Typeface::Ptr OrvanLookAndFeel::getTypefaceForFont (const Font&)
{
    // One weight for every request, bold or not: the window is designed around it.
    return EmbeddedArtwork::createTypeface();
}

// A dot half the requested height, centred in a height-by-height square: for height 1 it spans
// 0.25 to 0.75.
Path OrvanLookAndFeel::getTickShape (float height)
{
    Path dot;
    dot.addEllipse (0.25f * height, 0.25f * height, 0.5f * height, 0.5f * height);
    return dot;
}

//==============================================================================
void OrvanLookAndFeel::drawButtonBackground (Graphics& g, Button& button, const Colour&, bool, bool)
{
    // One pixel off each side, clamped so a button narrower than 2 pixels gives zero size rather
    // than a negative one; the outline sits on half-pixel coordinates for a crisp 1-pixel line.
    const auto w = (float) jmax (button.getWidth() - 2, 0);
    const auto h = (float) jmax (button.getHeight() - 2, 0);

    g.setColour (Colours::white.withAlpha ((uint8) 0x0d));
    g.drawRoundedRectangle (0.5f, 0.5f, w, h, 4.0f, 1.0f);

    g.setColour (Colour (0x0d94a1ad));
    g.fillRoundedRectangle (1.0f, 1.0f, w, h, 4.0f);
}

Font OrvanLookAndFeel::getTextButtonFont (TextButton&, int buttonHeight)
{
    // Text takes 90% of the button height, capped at 17 design units: height 20 at scale 1 gives
    // min(18, 17) = 17.
    return Font (jmin (0.9f * (float) buttonHeight, 17.0f * scale));
}

void OrvanLookAndFeel::drawButtonText (Graphics& g, TextButton& button, bool isMouseOverButton, bool isButtonDown)
{
    // Alpha is 0.6 idle, 0.8 under the mouse, and the press adds 0.2 more, reaching 0.8 or 1.0;
    // the jmin keeps it within range.
    auto alpha = isMouseOverButton ? 0.8f : 0.6f;
    if (isButtonDown)
        alpha += 0.2f;

    g.setColour (button.findColour (TextButton::textColourOffId).withAlpha (jmin (alpha, 1.0f)));
    g.setFont (getTextButtonFont (button, button.getHeight()));
    g.drawText (button.getButtonText(), 0, 0, button.getWidth(), button.getHeight(), Justification::centred, false);
}

void OrvanLookAndFeel::drawToggleButton (Graphics& g, ToggleButton& button, bool isMouseOverButton, bool)
{
    const auto on = button.getToggleState();
    // Hovering multiplies the brightness of both the on and off fill colours by 1.5.
    const auto k = isMouseOverButton ? 1.5f : 1.0f;
    const auto tick = button.findColour (ToggleButton::tickColourId).withMultipliedBrightness (k);
    const auto dark = Colour (0xff3c404c).withMultipliedBrightness (k);

    const auto w = (float) button.getWidth();
    const auto h = (float) button.getHeight();
    // The toggle is a circle with diameter equal to the shorter side, centred in the button.
    const auto d = jmin (w, h);
    const auto outer = Rectangle<float> (d, d).withCentre ({ w * 0.5f, h * 0.5f });

    g.setColour (on ? tick.withAlpha ((uint8) 0x1a) : Colours::white.withAlpha ((uint8) 0x0d));
    g.fillEllipse (outer);

    // The inner disc is 10 design units smaller than the outer circle; clamped at zero for tiny
    // buttons.
    const auto innerSide = jmax (d - 10.0f * scale, 0.0f);
    const auto inner = outer.withSizeKeepingCentre (innerSide, innerSide);
    g.setColour (on ? tick : dark);
    g.fillEllipse (inner);

    // The 3-pixel stroke is centred on a circle 3 pixels smaller than the disc, so the ring's
    // outer edge lies exactly on the disc's edge.
    const auto ringSide = jmax (innerSide - 3.0f, 0.0f);
    g.setColour (Colours::white.withAlpha ((uint8) 0x33));
    g.drawEllipse (inner.withSizeKeepingCentre (ringSide, ringSide), 3.0f);
}

//==============================================================================
void OrvanLookAndFeel::fillTextEditorBackground (Graphics& g, int width, int height, TextEditor& editor)
{
    // Editors inside an alert window get a flat fill with a 1-pixel bottom line instead of a
    // rounded box.
    if (dynamic_cast<AlertWindow*> (editor.getParentComponent()) != nullptr)
    {
        g.setColour (editor.findColour (TextEditor::backgroundColourId));
        g.fillRect (0, 0, width, height);

        if (width > 0)
        {
            g.setColour (editor.findColour (TextEditor::outlineColourId));
            g.fillRect (0, height - 1, width, 1);
        }
        return;
    }

    g.setColour (editor.findColour (TextEditor::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 5.0f);
}

void OrvanLookAndFeel::drawTextEditorOutline (Graphics& g, int width, int height, TextEditor& editor)
{
    // No outline is drawn for alert-window editors, which have their bottom line already, nor for
    // disabled editors.
    if (dynamic_cast<AlertWindow*> (editor.getParentComponent()) != nullptr || ! editor.isEnabled())
        return;

    // Only a focused editor that accepts typing gets the 2-pixel focus outline, inset by 1 so the
    // whole stroke stays inside the bounds.
    if (editor.hasKeyboardFocus (true) && ! editor.isReadOnly())
    {
        g.setColour (editor.findColour (TextEditor::focusedOutlineColourId));
        g.drawRoundedRectangle (1.0f, 1.0f, (float) width - 2.0f, (float) height - 2.0f, 5.0f, 2.0f);
    }
    else
    {
        g.setColour (editor.findColour (TextEditor::outlineColourId));
        g.drawRoundedRectangle (0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f, 5.0f, 1.0f);
    }
}

//==============================================================================
void OrvanLookAndFeel::drawPopupMenuItem (Graphics& g, const Rectangle<int>& area, bool isSeparator, bool isActive,
                                          bool isHighlighted, bool isTicked, bool hasSubMenu, const String& text,
                                          const String& shortcutKeyText, const Drawable* icon,
                                          const Colour* textColourToUse)
{
    // A separator is a single 1-pixel line at the row's middle, inset 5 pixels each side: for a
    // 9-pixel row, round(4.5 - 0.5) = 4 rows are skipped and the line is row 4.
    if (isSeparator)
    {
        auto r = area.reduced (5, 0);
        r.removeFromTop (roundToInt ((float) r.getHeight() * 0.5f - 0.5f));
        g.setColour (findColour (PopupMenu::textColourId).withAlpha ((uint8) 0x4c));
        g.fillRect (r.removeFromTop (1));
        return;
    }

    // A colour passed in for this item takes precedence over the menu's text colour.
    const auto textColour = textColourToUse != nullptr ? *textColourToUse : findColour (PopupMenu::textColourId);
    auto r = area.reduced (1);

    // Only active items highlight; inactive ones are drawn at half alpha.
    if (isHighlighted && isActive)
    {
        g.setColour (findColour (PopupMenu::highlightedBackgroundColourId));
        g.fillRect (r);
        g.setColour (findColour (PopupMenu::highlightedTextColourId));
    }
    else
    {
        g.setColour (textColour.withMultipliedAlpha (isActive ? 1.0f : 0.5f));
    }

    // Horizontal padding is 5 pixels, or a twentieth of the width on narrow menus: a 60-pixel row
    // pads by 3.
    r.reduce (jmin (5, area.getWidth() / 20), 0);

    auto font = getPopupMenuFont();
    // The font is capped so the row is 1.3 times its height: a 26-pixel row allows at most 20.
    const auto maxFontHeight = (float) r.getHeight() / 1.3f;
    if (font.getHeight() > maxFontHeight)
        font.setHeight (maxFontHeight);
    g.setFont (font);

    // The icon column is taken whether or not an icon or tick exists, so every item's text starts
    // at the same x.
    const auto iconArea = r.removeFromLeft (roundToInt (maxFontHeight)).toFloat();

    if (icon != nullptr)
    {
        icon->drawWithin (g, iconArea, RectanglePlacement::centred | RectanglePlacement::onlyReduceInSize, 1.0f);
        r.removeFromLeft (roundToInt (maxFontHeight * 0.5f));
    }
    else if (isTicked)
    {
        // A dot in a narrow column rather than a check mark in a box.
        const auto tick = getTickShape (1.0f);
        // The tick is the unit dot fitted into the column after a third of its width is trimmed
        // off each side, so it is narrower than the column.
        g.fillPath (tick, tick.getTransformToScaleToFit (iconArea.reduced (iconArea.getWidth() / 3.0f, 0.0f), true));
    }

    if (hasSubMenu)
    {
        // The arrow's size comes from the popup font's ascent before the height cap above;
        // removeFromRight reserves that width at the right end for the chevron.
        const auto arrowH = 0.6f * getPopupMenuFont().getAscent();
        const auto x = (float) r.removeFromRight ((int) arrowH).getX();
        const auto halfH = (float) r.getCentreY();

        Path arrow;
        arrow.startNewSubPath (x, halfH - arrowH * 0.5f);
        arrow.lineTo (x + arrowH * 0.6f, halfH);
        arrow.lineTo (x, halfH + arrowH * 0.5f);
        g.strokePath (arrow, PathStrokeType (2.0f));
    }

    // A 3-pixel gap before the right edge; the text is fitted on a single line.
    r.removeFromRight (3);
    g.drawFittedText (text, r, Justification::centredLeft, 1);

    if (shortcutKeyText.isNotEmpty())
    {
        auto shortcutFont = font;
        // Shortcut text uses three quarters of the item font's height, slightly narrowed,
        // right-aligned in the same area as the label.
        shortcutFont.setHeight (font.getHeight() * 0.75f);
        shortcutFont.setHorizontalScale (0.95f);
        g.setFont (shortcutFont);
        g.drawText (shortcutKeyText, r, Justification::centredRight, true);
    }
}

int OrvanLookAndFeel::getPopupMenuBorderSize()
{
    // No border, so highlighted rows run to the popup's edges.
    return 0;
}

//==============================================================================
void OrvanLookAndFeel::drawComboBox (Graphics& g, int width, int height, bool, int, int, int, int, ComboBox& box)
{
    // Square corners when the box sits inside a ChoicePropertyComponent, rounded ones everywhere
    // else.
    const auto corner = box.findParentComponentOfClass<ChoicePropertyComponent>() != nullptr ? 0.0f : 5.0f;

    g.setColour (box.findColour (ComboBox::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, corner);

    g.setColour (box.findColour (ComboBox::outlineColourId));
    g.drawRoundedRectangle (0.5f, 0.5f, (float) jmax (width - 1, 0), (float) jmax (height - 1, 0), corner, 1.0f);

    // The chevron is 14 pixels wide at fixed offsets from the right edge, unaffected by `scale`,
    // centred vertically.
    const auto m = (float) height * 0.5f;
    const auto right = (float) width;
    Path arrow;
    arrow.startNewSubPath (right - 27.0f, m - 2.0f);
    arrow.lineTo (right - 20.0f, m + 3.0f);
    arrow.lineTo (right - 13.0f, m - 2.0f);

    // A disabled box shows its arrow much fainter than an enabled one.
    g.setColour (box.findColour (ComboBox::arrowColourId).withAlpha ((uint8) (box.isEnabled() ? 0xe6 : 0x33)));
    g.strokePath (arrow, PathStrokeType (2.0f, PathStrokeType::mitered, PathStrokeType::butt));
}

Font OrvanLookAndFeel::getComboBoxFont (ComboBox& box)
{
    // Text matches the box height, capped at 17 design units.
    return Font (jmin ((float) box.getHeight(), 17.0f * scale));
}

//==============================================================================
bool OrvanLookAndFeel::isBipolar (const Slider& slider)
{
    // The range counts as bipolar when its minimum equals its negated maximum: -12 to 12
    // qualifies, -12 to 11.9 does not.
    const auto lo = slider.getMinimum();
    const auto hi = slider.getMaximum();
    const auto negatedHi = -hi;

    // Infinite bounds cannot take a relative tolerance, so they are compared exactly.
    if (! std::isfinite (lo) || ! std::isfinite (hi))
        return lo == negatedHi;

    const auto diff = std::abs (lo - negatedHi);
    // Finite bounds match within a relative DBL_EPSILON of the larger magnitude, with DBL_MIN as
    // the floor for bounds near zero.
    return diff < DBL_MIN || diff <= jmax (std::abs (lo), std::abs (hi)) * DBL_EPSILON;
}

void OrvanLookAndFeel::drawRotarySlider (Graphics& g, int x, int y, int width, int height, float sliderPos,
                                         float rotaryStartAngle, float rotaryEndAngle, Slider& slider)
{
    const auto bounds = Rectangle<int> (x, y, width, height).toFloat();

    // Only the RotaryVerticalDrag style gets a dial; any other style routed here is drawn as the
    // horizontal bar.
    if (slider.getSliderStyle() == Slider::RotaryVerticalDrag)
        drawKnob (g, bounds, sliderPos, rotaryStartAngle, rotaryEndAngle, slider);
    else
        drawBar (g, bounds, slider);
}

void OrvanLookAndFeel::drawKnob (Graphics& g, Rectangle<float> bounds, float sliderPos,
                                 float rotaryStartAngle, float rotaryEndAngle, Slider& slider)
{
    const auto d = jmin (bounds.getWidth(), bounds.getHeight());
    const auto centre = bounds.getCentre();
    const auto lineW = 2.0f * scale;
    // The radius is reduced by half the line width, so the stroked arc stays inside the square of
    // side d.
    const auto radius = d * 0.5f - lineW * 0.5f;
    const PathStrokeType arcStroke (lineW, PathStrokeType::curved, PathStrokeType::butt);

    Path background;
    background.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, rotaryStartAngle, rotaryEndAngle, true);
    g.setColour (slider.findColour (Slider::rotarySliderOutlineColourId));
    g.strokePath (background, arcStroke);

    // Linear in position: with start 1.25π, end 2.75π and position 0.5, the angle is 2π, straight
    // up.
    const auto angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);

    if (slider.isEnabled())
    {
        // A unipolar arc runs from the start angle to the value; disabled sliders show only the
        // background track.
        float from = rotaryStartAngle, to = angle;

        if (isBipolar (slider))
        {
            // The centre of a bipolar dial sits at the top, one full turn round.
            from = angle < fullTurn ? angle : fullTurn;
            // Either way the arc runs from the smaller angle to the larger: an angle of 1.5π fills
            // 1.5π to 2π, and 2.5π fills 2π to 2.5π.
            to = angle < fullTurn ? fullTurn : angle;
        }

        Path valueArc;
        valueArc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, from, to, true);
        g.setColour (slider.findColour (Slider::rotarySliderFillColourId));
        g.strokePath (valueArc, arcStroke);
    }

    // The knob ring's diameter is 0.766 of the dial's size, drawn with a vertical gradient.
    const auto knobD = 0.766f * d;
    const auto knob = Rectangle<float> (knobD, knobD).withCentre (centre);
    g.setGradientFill (ColourGradient (Colour (0x4fffffff), knob.getCentreX(), knob.getY(),
                                       Colour (0x1a999999), knob.getCentreX(), knob.getBottom(), true));
    g.drawEllipse (knob, 1.5f);

    const auto pointAt = [&] (float distance)
    {
        // Angle 0 points straight up: sin gives the x offset and the negated cos the y offset,
        // because screen y grows downward.
        return Point<float> (centre.x + distance * std::sin (angle), centre.y - distance * std::cos (angle));
    };
    g.setColour (slider.findColour (Slider::thumbColourId));
    // The pointer runs from 0.375 to 0.1875 of the knob diameter out from the centre, just inside
    // the ring, and is never wider than 2 pixels.
    g.drawLine (Line<float> (pointAt (0.375f * knobD), pointAt (0.1875f * knobD)), jmin (2.0f * scale, 2.0f));
}

OrvanLookAndFeel::BarLayout OrvanLookAndFeel::getBarLayout (Rectangle<float> bounds, double proportion) const
{
    BarLayout layout;
    layout.frame = bounds.reduced (1.0f);
    // The track is a fixed 114 by 5 design units centred in the frame, whatever the slider's own
    // size.
    layout.track = Rectangle<float> (114.0f * scale, 5.0f * scale).withCentre (layout.frame.getCentre());
    layout.thumbDiameter = 12.0f * scale;
    // Travel excludes one thumb diameter, so the thumb stays inside the track: at scale 1, travel
    // is 102 and proportion 0.5 puts the centre 57 units from the track's left, its midpoint.
    layout.travel = layout.track.getWidth() - layout.thumbDiameter;
    layout.travelStart = layout.track.getX() + layout.thumbDiameter * 0.5f;
    layout.thumbCentre = { layout.travelStart + (float) proportion * layout.travel, layout.track.getCentreY() };
    return layout;
}

void OrvanLookAndFeel::drawBar (Graphics& g, Rectangle<float> bounds, Slider& slider)
{
    // The proportion comes from valueToProportionOfLength, so any skew the slider applies shows up
    // in the thumb's position.
    const auto layout = getBarLayout (bounds, slider.valueToProportionOfLength (slider.getValue()));
    const auto& track = layout.track;

    g.setColour (Colours::white.withAlpha ((uint8) 0x0d));
    g.drawRoundedRectangle (bounds.reduced (0.5f), 10.0f, 1.0f);
    g.setColour (Colour (0x66000000));
    g.fillRoundedRectangle (layout.frame, 10.0f);

    g.setColour (Colours::white.withAlpha ((uint8) 0x1a));
    g.fillRoundedRectangle (track, 2.5f);

    // The value strip is inset 1.5 design units from the top and bottom of the track.
    const auto stripTop = track.getY() + 1.5f * scale;
    const auto stripHeight = track.getHeight() - 3.0f * scale;
    const auto thumbX = layout.thumbCentre.x;
    float stripLeft, stripRight;

    if (isBipolar (slider))
    {
        // Bipolar bars get short tick marks above and below the middle of travel, and the strip
        // spans between that middle and the thumb on whichever side it sits.
        const auto mid = layout.travelStart + layout.travel * 0.5f;
        const auto markX = (int) mid;
        g.setColour (Colour (0xff94a1ad));
        g.drawVerticalLine (markX, track.getY() - 6.0f, track.getY() - 3.0f);
        g.drawVerticalLine (markX, track.getBottom() + 3.0f, track.getBottom() + 6.0f);
        stripLeft = jmin (thumbX, mid);
        stripRight = jmax (thumbX, mid);
    }
    else
    {
        // The unipolar strip starts slightly right of the leftmost thumb centre, so at proportion
        // 0 stripRight is less than stripLeft and no strip is drawn.
        stripLeft = layout.travelStart + 1.5f * scale;
        stripRight = thumbX;
    }

    if (stripRight > stripLeft)
    {
        g.setColour (slider.findColour (Slider::rotarySliderFillColourId));
        g.fillRoundedRectangle ({ stripLeft, stripTop, stripRight - stripLeft, stripHeight }, 1.5f * scale);
    }

    const auto t = layout.thumbDiameter;
    const auto thumb = Rectangle<float> (t, t).withCentre (layout.thumbCentre);
    g.setColour (Colour (0xff1a1c20));
    g.fillEllipse (thumb);

    // The rim is stroked on a circle 1.5 pixels smaller, so its 1.5-pixel stroke ends exactly at
    // the thumb's edge.
    const auto rimSide = jmax (t - 1.5f, 0.0f);
    g.setColour (Colour (0x3394a1ad));
    g.drawEllipse (thumb.withSizeKeepingCentre (rimSide, rimSide), 1.5f);
}

//==============================================================================
TextLayout OrvanLookAndFeel::layoutTooltipText (const String& text) const
{
    AttributedString s;
    s.setJustification (Justification::centred);
    s.setWordWrap (AttributedString::byWord);
    // Tooltip text is 17 design units high; the 400-pixel wrap width does not follow `scale`.
    s.append (text, Font (17.0f * scale), findColour (TooltipWindow::textColourId));

    TextLayout layout;
    layout.createLayoutWithBalancedLineLengths (s, 400.0f);
    return layout;
}

Rectangle<int> OrvanLookAndFeel::getTooltipBounds (const String& tipText, Point<int> screenPos,
                                                   Rectangle<int> parentArea)
{
    const auto layout = layoutTooltipText (tipText);
    // The box adds 24 pixels of width and 16 of height around the laid-out text.
    const auto w = (int) (layout.getWidth() + 24.0f);
    const auto h = (int) (layout.getHeight() + 16.0f);

    const auto cx = parentArea.getX() + parentArea.getWidth() / 2;
    const auto cy = parentArea.getY() + parentArea.getHeight() / 2;

    // Keep the tip on the side of the pointer that faces the middle of the window.
    const auto left = screenPos.x > cx ? screenPos.x - w - 12 : screenPos.x + 24;
    // For a parent spanning 0 to 1000 and a 200-wide tip, a pointer at x 700 puts the tip's left
    // at 700 - 200 - 12 = 488; at x 300 it starts at 324.
    const auto top = screenPos.y > cy ? screenPos.y - h - 6 : screenPos.y + 6;

    // Any part outside the parent area is moved back inside it, which can override the side chosen
    // above near the edges.
    return Rectangle<int> (left, top, w, h).constrainedWithin (parentArea);
}

void OrvanLookAndFeel::drawTooltip (Graphics& g, const String& text, int width, int height)
{
    g.setColour (findColour (TooltipWindow::backgroundColourId));
    // Fill inset by 1 pixel and outline by 1.5, so the 1-pixel outline lies on pixel centres
    // inside the fill.
    g.fillRoundedRectangle (1.0f, 1.0f, (float) jmax (width - 2, 0), (float) jmax (height - 2, 0), 5.0f);

    g.setColour (findColour (TooltipWindow::outlineColourId));
    g.drawRoundedRectangle (1.5f, 1.5f, (float) jmax (width - 3, 0), (float) jmax (height - 3, 0), 5.0f, 1.0f);

    // The text is re-laid out and drawn centred across the whole tooltip area.
    layoutTooltipText (text).draw (g, Rectangle<int> (width, height).toFloat());
}
