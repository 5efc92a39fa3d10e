/*
 * Draws and drives a segmented selector. Each item paints a rounded segment with a fitted icon
 * and, when clicked, asks its parent menu to select it. The menu keeps the choice in selectedIndex
 * and mirrors it into value. applySelection is the one place that sets both and updates every
 * item's toggle state. Clicks go through selectItemByClick, which also calls onChange, while
 * selectItemFromParameter updates silently and ignores repeats. resized arranges the items in a
 * grid with a fixed number of rows.
 */
#include "framework/gui/BentoMenu.h"

#include "framework/gui/PathButton.h"

using namespace juce;

BentoMenuItem::BentoMenuItem (int itemIndex, RoundedCornerFlags corners, const Path& icon, StringRef tooltip)
    : Button (juce::String()),
      index (itemIndex),
      iconPath (icon),
      cornerFlags (corners),
      roundTopLeft ((corners & topLeft) != 0),
      roundTopRight ((corners & topRight) != 0),
      roundBottomLeft ((corners & bottomLeft) != 0),
      roundBottomRight ((corners & bottomRight) != 0)
{
    setTooltip (String (tooltip));

    onClick = [this]
    {
        // The click reaches a menu only when the item's parent is a BentoMenu. An item placed
        // anywhere else does nothing when clicked.
        if (auto* menu = dynamic_cast<BentoMenu*> (getParentComponent()))
            menu->selectItemByClick (index);
    };
}

void BentoMenuItem::setIconInset (float inset)
{
    iconInset = inset;
    repaint();
}

Rectangle<float> BentoMenuItem::getIconArea (Rectangle<float> b) const
{
    // The icon area is the middle half of the width and the middle three quarters of the height. A
    // 40 x 24 item gives a 20 x 18 area at (10, 3).
    Rectangle<float> area (b.getX() + 0.25f * b.getWidth(), b.getY() + 0.125f * b.getHeight(),
                           0.5f * b.getWidth(), 0.75f * b.getHeight());

    if (iconInset > 0.0f)
    {
        // The inset is capped at an eighth of the area's height, so the icon keeps at least three
        // quarters of it. For an 18-high area the cap is 2.25, which turns 20 x 18 into 15.5 x
        // 13.5.
        const auto d = jmin (0.125f * area.getHeight(), iconInset);
        area = area.withSizeKeepingCentre (jmax (area.getWidth() - 2.0f * d, 0.0f),
                                           jmax (area.getHeight() - 2.0f * d, 0.0f));
    }

    return area;
}

Path BentoMenuItem::getShape (Rectangle<float> b) const
{
    constexpr float radius = 3.0f;
    Path shape;
    shape.addRoundedRectangle (b.getX(), b.getY(), b.getWidth(), b.getHeight(), radius, radius,
                               roundTopLeft, roundTopRight, roundBottomLeft, roundBottomRight);
    return shape;
}

void BentoMenuItem::paintButton (Graphics& g, bool isMouseOverButton, bool)
{
    // The accent comes from the look and feel's palette, so one colour change there
    // recolours every selector of the window.
    const auto accent = getLookAndFeel().findColour (ToggleButton::tickColourId);
    const auto selected = getToggleState();
    const auto bounds = getLocalBounds().toFloat();

    // An unselected item is the accent at low alpha, a little stronger under the mouse. A selected
    // one is solid accent.
    g.setColour (selected ? accent : accent.withAlpha ((uint8) (isMouseOverButton ? 0x26 : 0x1a)));
    g.fillPath (getShape (bounds));

    if (iconPath.isEmpty())
        return;

    // The icon's colours are inverted on the selected item: a dark icon on the accent, against an
    // accent icon on the tint elsewhere.
    g.setColour (selected ? Colour (0xff0f1013) : accent);
    g.fillPath (fitPathInto (iconPath, getIconArea (bounds)));
}

//==============================================================================
BentoMenu::BentoMenu()
{
    // value starts at -1, the same as selectedIndex, so nothing reads as selected until one of the
    // select calls runs.
    value = -1;
}

BentoMenu::~BentoMenu() = default;

void BentoMenu::addItem (BentoMenuItem::RoundedCornerFlags corners, Path icon, StringRef tooltip)
{
    // Each index is the item count at the time it is added, so indices run from 0 in order of
    // adding. The new item also takes the menu's current icon inset.
    auto* item = items.add (new BentoMenuItem (itemCount, corners, icon, tooltip));
    item->setIconInset (iconInset);
    addAndMakeVisible (item);
    ++itemCount;
}

void BentoMenu::setIconInset (float inset)
{
    if (inset == iconInset)
        return;

    iconInset = inset;
    for (auto* item : items)
        item->setIconInset (inset);
}

void BentoMenu::applySelection (int index)
{
    for (auto* item : items)
        item->setToggleState (item->getIndex() == index, dontSendNotification);

    selectedIndex = index;
    // Setting value notifies its listeners, such as an attachment, asynchronously.
    value = index;
}

void BentoMenu::selectItemByClick (int index)
{
    if (itemCount == 0)
        return;

    // Out-of-range indices are clamped. With 4 items, 7 selects item 3 and -2 selects item 0.
    applySelection (jlimit (0, itemCount - 1, index));

    if (onChange)
        onChange();
}

void BentoMenu::selectItemFromParameter (int index)
{
    // A repeat of the index already shown is skipped, so the parameter reporting what is on screen
    // does not rewrite value.
    if (itemCount == 0 || index == selectedIndex)
        return;

    applySelection (jlimit (0, itemCount - 1, index));
}

void BentoMenu::paint (Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    // A faint outline is stroked on half-pixel coordinates so its 1-pixel line lands on whole
    // pixels. The dark panel is then filled 1 pixel inside it.
    g.setColour (Colours::white.withAlpha ((uint8) 0x0d));
    g.drawRoundedRectangle (0.5f, 0.5f, jmax (w - 1.0f, 0.0f), jmax (h - 1.0f, 0.0f), 6.0f, 1.0f);

    g.setColour (Colour (0xff0f1013));
    g.fillRoundedRectangle (1.0f, 1.0f, jmax (w - 2.0f, 0.0f), jmax (h - 2.0f, 0.0f), 6.0f);
}

void BentoMenu::resized()
{
    const auto innerW = jmax (getWidth() - 6, 0);
    const auto innerH = jmax (getHeight() - 6, 0);
    const auto rowCount = jmax (rows, 1);
    // The column count is item count divided by rows. For example, 6 items in 2 rows give 3
    // columns.
    const auto cols = itemCount / rowCount;

    // With fewer items than rows there is no whole column to lay out.
    if (itemCount == 0 || cols == 0)
        return;

    const auto itemW = jmax (innerW / cols - 2, 0);
    const auto itemH = jmax (innerH / rowCount - 2, 0);

    for (auto* item : items)
    {
        const auto i = item->getIndex();
        const auto c = i % cols;
        const auto r = i / cols;
        // Multiplying before dividing spreads the rounding evenly across cells. For a 100 x 50
        // menu with 6 items in 2 rows, inner is 94 x 44 and each item is 29 x 20. Item 4 lands at
        // (35, 26).
        item->setBounds (c * innerW / cols + 4, r * innerH / rowCount + 4, itemW, itemH);
    }
}
