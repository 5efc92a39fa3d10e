#pragma once

#include "framework/gui/BentoMenu.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** Binds a BentoMenu to a choice parameter both ways: the item index is the choice index.
    The menu must outlive the attachment. */
class BentoMenuAttachment : private juce::Value::Listener
{
public:
    BentoMenuAttachment (juce::RangedAudioParameter& parameter, BentoMenu& menu, juce::UndoManager* undoManager = nullptr);
    ~BentoMenuAttachment() override;

private:
    void valueChanged (juce::Value&) override;
    void setMenuFromParameter (float plainValue);

    BentoMenu& menu;
    juce::RangedAudioParameter& parameter;
    juce::ParameterAttachment attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BentoMenuAttachment)
};
