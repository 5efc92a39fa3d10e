#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class BentoMenu;

/** One segment of a BentoMenu: a flat button with an icon, rounded only on the
    corners that lie on the outside of the menu. */
class BentoMenuItem : public juce::Button
{
public:
    /** Which corners are rounded: a bit set. */
    enum RoundedCornerFlags
    {
        noCorners = 0,
        topLeft = 1,
        topRight = 2,
        bottomLeft = 4,
        bottomRight = 8
    };

    BentoMenuItem (int index, RoundedCornerFlags corners, const juce::Path& icon, juce::StringRef tooltip);
    ~BentoMenuItem() override = default;

    int getIndex() const noexcept { return index; }
    RoundedCornerFlags getCornerFlags() const noexcept { return cornerFlags; }
    float getIconInset() const noexcept { return iconInset; }
    void setIconInset (float inset);

    /** Where the icon is fitted, for an item of the given size. */
    juce::Rectangle<float> getIconArea (juce::Rectangle<float> itemBounds) const;

    /** The item's background shape, rounded on the flagged corners. */
    juce::Path getShape (juce::Rectangle<float> itemBounds) const;

    void paintButton (juce::Graphics&, bool isMouseOverButton, bool isButtonDown) override;

private:
    const int index;
    juce::Path iconPath;
    const RoundedCornerFlags cornerFlags;
    const bool roundTopLeft, roundTopRight, roundBottomLeft, roundBottomRight;
    float iconInset = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BentoMenuItem)
};

/** A segmented selector: a dark rounded panel with a grid of icon items, at most one
    of them selected, like radio buttons drawn as connected segments. */
class BentoMenu : public juce::Component
{
public:
    BentoMenu();
    ~BentoMenu() override;

    /** Appends an item; adding selects nothing. */
    void addItem (BentoMenuItem::RoundedCornerFlags corners, juce::Path icon, juce::StringRef tooltip);

    void setIconInset (float inset);

    /** Selects an item as a click does: the value changes (its listeners hear of it
        asynchronously) and onChange is called. */
    void selectItemByClick (int index);

    /** Selects an item on behalf of the parameter: onChange is not called. */
    void selectItemFromParameter (int index);

    int getNumItems() const noexcept { return itemCount; }
    BentoMenuItem* getItem (int index) const noexcept { return items[index]; }
    int getSelectedIndex() const noexcept { return selectedIndex; }

    /** Called after a click has selected an item. */
    std::function<void()> onChange;

    /** The selected index; an attachment listens to it. */
    juce::Value value;

    /** Rows of the item grid; items are spread over the columns row by row. */
    int rows = 1;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void applySelection (int index);

    float iconInset = 0.0f;
    int itemCount = 0;
    int selectedIndex = -1;
    juce::OwnedArray<BentoMenuItem> items;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BentoMenu)
};
