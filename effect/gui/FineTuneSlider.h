#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The slider of every knob and bar in the window's lower strips. Holding Shift at the press or
    during the drag makes it eight times finer to drag. While the pointer is over it or drags it,
    an attached label or button shows its value (one decimal place and the value suffix) in place
    of the caption that component held when it was attached. */
class FineTuneSlider : public juce::Slider
{
public:
    FineTuneSlider();
    ~FineTuneSlider() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void valueChanged() override;

    /** Makes a label or a button the caption component; its current text becomes the caption.
        Null detaches (the caption is kept). The component is not owned and must outlive the
        slider or be detached first. */
    void attachLabel (juce::Component*);

    /** Formats the value and shows it, or the caption, in the caption component. */
    void updateValueLabel();

    bool isFineMode() const noexcept { return fineMode; }
    const juce::String& getCaption() const noexcept { return caption; }
    const juce::String& getValueText() const noexcept { return valueText; }

    /** Pixels of drag for the whole range: JUCE's default, and with Shift eight times that. */
    static constexpr int normalDragPixels = 250;
    static constexpr int fineDragPixels = 2000;

private:
    void followShift (const juce::MouseEvent&);

    bool fineMode = false;
    juce::String caption;
    juce::String valueText;
    juce::Label* attachedLabel = nullptr;
    juce::Button* attachedButton = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FineTuneSlider)
};
