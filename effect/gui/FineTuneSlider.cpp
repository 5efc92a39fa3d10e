#include "effect/gui/FineTuneSlider.h"

FineTuneSlider::FineTuneSlider() = default;
FineTuneSlider::~FineTuneSlider() = default;

void FineTuneSlider::followShift (const juce::MouseEvent& e)
{
    const auto shift = e.mods.isShiftDown();
    if (shift == fineMode)
        return;

    // JUCE measures an absolute drag from the press, so changing this mid-drag rescales the
    // whole offset: the value jumps rather than continuing from where it was.
    fineMode = shift;
    setMouseDragSensitivity (shift ? fineDragPixels : normalDragPixels);
}

void FineTuneSlider::mouseEnter (const juce::MouseEvent& e)
{
    updateValueLabel();
    juce::Slider::mouseEnter (e);
}

void FineTuneSlider::mouseExit (const juce::MouseEvent& e)
{
    updateValueLabel();
    juce::Slider::mouseExit (e);
}

void FineTuneSlider::mouseDown (const juce::MouseEvent& e)
{
    followShift (e);
    juce::Slider::mouseDown (e);
    updateValueLabel();
}

void FineTuneSlider::mouseDrag (const juce::MouseEvent& e)
{
    followShift (e);
    juce::Slider::mouseDrag (e);
    updateValueLabel();
}

void FineTuneSlider::mouseDoubleClick (const juce::MouseEvent& e)
{
    juce::Slider::mouseDoubleClick (e);
    updateValueLabel();
}

void FineTuneSlider::valueChanged()
{
    // A wheel turn or the host's automation under a resting pointer changes the value without
    // a drag: the shown value follows. Without the pointer the caption component is left alone,
    // so the match button keeps its own text while it is clicked.
    if (isMouseOverOrDragging())
        updateValueLabel();
}

void FineTuneSlider::attachLabel (juce::Component* component)
{
    if (component == nullptr)
    {
        attachedLabel = nullptr;
        attachedButton = nullptr;
        return;
    }

    attachedButton = dynamic_cast<juce::Button*> (component);
    attachedLabel = dynamic_cast<juce::Label*> (component);

    if (attachedLabel != nullptr)
        caption = attachedLabel->getText();
    else if (attachedButton != nullptr)
        caption = attachedButton->getButtonText();
}

void FineTuneSlider::updateValueLabel()
{
    valueText = juce::String (getValue(), 1) + getTextValueSuffix();
    const auto& shown = isMouseOverOrDragging() ? valueText : caption;

    if (attachedLabel != nullptr)
    {
        attachedLabel->setText (shown, juce::dontSendNotification);
    }
    else if (attachedButton != nullptr && attachedButton->getButtonText() != shown)
    {
        attachedButton->setButtonText (shown);
        attachedButton->repaint();
    }
}
