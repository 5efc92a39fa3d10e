/*
 * A combo box that paints itself as an icon, with the selected item's text below it and an arrow
 * at the right end of the text. resized() works out the icon, text and arrow areas from
 * fontHeight, scale and the margins, and paint() only reads those areas. Because of this,
 * setFontHeight and setMargins show only after the next resize. setItemIcons replaces the whole
 * icon list, while setPath replaces only the first entry, which is the fallback icon.
 */
#include "framework/gui/PathComboBox.h"

#include "framework/gui/PathButton.h"

using namespace juce;

PathComboBox::PathComboBox() : ComboBox (juce::String())
{
}

void PathComboBox::setPath (const Path& path)
{
    // Array::set puts the path in slot 0. iconCount is left as it is.
    icons.set (0, path);
    repaint();
}

void PathComboBox::setItemIcons (const Array<Path>& perItemIcons)
{
    // An empty list is ignored, so icons always keeps an entry 0 for paint() to fall back on.
    if (perItemIcons.isEmpty())
        return;

    icons = perItemIcons;
    iconCount = icons.size();
    repaint();
}

void PathComboBox::setMargins (float left, float right, float top, float bottom)
{
    marginLeft = left;
    marginRight = right;
    marginTop = top;
    marginBottom = bottom;
    repaint();
}

void PathComboBox::setFontHeight (float height)
{
    fontHeight = height;
    // Example: a height of 18 gives a scale of 1.2. Nothing is repainted or laid out here.
    scale = height / 15.0f;
}

void PathComboBox::resized()
{
    // The base's label is deliberately left unlaid out: the text shows only through paint().
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    // The box is inset 3 px on each side, and the width is clamped at 0 for very narrow boxes.
    Rectangle<float> r (3.0f, 0.0f, jmax (w - 6.0f, 0.0f), h);

    // The text strip is the bottom fontHeight pixels, or the whole height when the box is shorter
    // than that.
    textArea = r.removeFromBottom (jmin (r.getHeight(), fontHeight));

    const auto arrowStrip = textArea.removeFromRight (jmin (textArea.getWidth(), 8.0f * scale + 2.0f));
    // At scale 1 the strip is 10 px wide and the arrow is 8 by 6, centred in the strip and moved
    // one scale unit down.
    arrowArea = Rectangle<float> (8.0f * scale, 6.0f * scale).withCentre (arrowStrip.getCentre()).translated (0.0f, scale);

    r.removeFromTop (jmin (r.getHeight(), 2.0f));

    auto iconBox = r;
    // The icon box is at most 40 * scale tall and stays anchored at the top of what is left.
    if (iconBox.getHeight() > 40.0f * scale)
        iconBox = iconBox.withHeight (40.0f * scale);

    const auto hb = iconBox.getHeight();
    // The top margin is clamped to the box height and the bottom margin to what remains, so the
    // height never goes negative. The width is not clamped.
    const auto top = jmin (hb, marginTop);
    const auto bottom = jmin (hb - top, marginBottom);

    // The icon sits in a column 40 * scale wide, centred on r and inset by the margins. For
    // example, with w 100, scale 1 and margins of 4: the centre is 50, x is 34 and the width is
    // 32.
    iconArea = { r.getCentreX() - 20.0f * scale + marginLeft,
                 iconBox.getY() + top,
                 40.0f * scale - marginLeft - marginRight,
                 hb - top - bottom };
}

void PathComboBox::paint (Graphics& g)
{
    // With no icon area, or an empty first icon, the text and the arrow are skipped as well.
    if (iconArea.getWidth() <= 0.0f || iconArea.getHeight() <= 0.0f || icons.isEmpty() || icons.getReference (0).isEmpty())
        return;

    const auto over = isMouseOver (false) ? 1 : 0;
    const auto index = getSelectedItemIndex();
    // A selected index of -1 (nothing selected), or any index at or beyond iconCount, shows the
    // first icon.
    const auto& icon = (index >= 0 && index < iconCount && index < icons.size()) ? icons.getReference (index)
                                                                                : icons.getReference (0);

    g.setColour (iconColours[over]);
    g.fillPath (fitPathInto (icon, iconArea));

    g.setFont (g.getCurrentFont().withHeight (fontHeight));
    // The arrow below is filled with this same text colour.
    g.setColour (textColours[over]);
    g.drawFittedText (getText().toLowerCase(),
                      Rectangle<int> (roundToInt (textArea.getX()), roundToInt (textArea.getY()),
                                      roundToInt (textArea.getWidth()), roundToInt (textArea.getHeight())),
                      Justification::centred, 1);

    Path arrow;
    arrow.addTriangle (arrowArea.getTopLeft(), { arrowArea.getCentreX(), arrowArea.getBottom() }, arrowArea.getTopRight());
    g.fillPath (arrow);
}
