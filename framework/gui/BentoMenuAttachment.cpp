#include "framework/gui/BentoMenuAttachment.h"

using namespace juce;

BentoMenuAttachment::BentoMenuAttachment (RangedAudioParameter& param, BentoMenu& m, UndoManager* undoManager)
    : menu (m),
      parameter (param),
      attachment (param, [this] (float v) { setMenuFromParameter (v); }, undoManager)
{
    attachment.sendInitialUpdate();
    menu.value.addListener (this);
}

BentoMenuAttachment::~BentoMenuAttachment()
{
    menu.value.removeListener (this);
}

void BentoMenuAttachment::valueChanged (Value&)
{
    // ParameterAttachment sends nothing when the parameter already holds the value,
    // so the echo of a host change goes no further.
    attachment.setValueAsCompleteGesture ((float) menu.value.getValue());
}

void BentoMenuAttachment::setMenuFromParameter (float plainValue)
{
    const auto index = roundToInt ((float) (menu.getNumItems() - 1) * parameter.convertTo0to1 (plainValue));
    menu.selectItemFromParameter (index);
}
