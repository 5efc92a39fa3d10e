/*
 * Helpers for GUI tests that read and set VlxAudioProcessor parameters by ID and drag sliders
 * through a DesktopPointer. Values go in and come out as plain values, converted through each
 * parameter's 0-to-1 mapping. Helpers that change state then run dispatchPendingMessages, so
 * listeners that respond asynchronously have caught up before the test checks them.
 */
#pragma once

#include "DesktopPointer.h"
#include "GuiTestSupport.h"

#include "effect/dsp/PluginProcessor.h"
#include "framework/gui/LnFHelper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>
#include <vector>

namespace guitest
{
    inline juce::RangedAudioParameter& parameter (VlxAudioProcessor& processor, const juce::String& id)
    {
        auto* p = processor.valueTreeState.getParameter (id);
        /* A mistyped ID throws with the ID in the message, so the test fails with that message
           instead of dereferencing null. */
        if (p == nullptr)
            throw std::runtime_error ("no parameter " + id.toStdString());
        return *p;
    }

    /** Sets a parameter the way host automation does (plain value, host notified). */
    inline void automate (VlxAudioProcessor& processor, const juce::String& id, float plainValue)
    {
        auto& p = parameter (processor, id);
        /* setValueNotifyingHost takes a normalised value, so the plain value is first mapped
           through the parameter's range. */
        p.setValueNotifyingHost (p.convertTo0to1 (plainValue));
        dispatchPendingMessages();
    }

    inline float plainValue (VlxAudioProcessor& processor, const juce::String& id)
    {
        auto& p = parameter (processor, id);
        return p.convertFrom0to1 (p.getValue());
    }

    /** Every parameter's plain value. */
    inline std::map<juce::String, float> allPlainValues (VlxAudioProcessor& processor)
    {
        std::map<juce::String, float> values;
        /* Parameters that are not RangedAudioParameter are skipped, since they have no plain
           mapping. */
        for (auto* p : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                values[ranged->getParameterID()] = ranged->convertFrom0to1 (ranged->getValue());
        return values;
    }

    inline std::vector<juce::AudioProcessorParameter*> parametersOf (VlxAudioProcessor& processor)
    {
        std::vector<juce::AudioProcessorParameter*> all;
        for (auto* p : processor.getParameters())
            all.push_back (p);
        return all;
    }

    /** Drags a slider by (dx, dy) with the given keys held, as a hand does, and returns the
        proportion of its whole travel that it moved. */
    inline double dragSlider (DesktopPointer& pointer, juce::Slider& s, float dx, float dy, juce::ModifierKeys keys)
    {
        const auto before = s.valueToProportionOfLength (s.getValue());
        pointer.moveToCentreOf (s);
        pointer.press (keys);
        pointer.dragBy (dx, dy, keys);
        pointer.release (keys);
        dispatchPendingMessages();
        /* Messages are dispatched before the read, so the result includes any asynchronous update.
           A result of 0.1 means a tenth of the travel upward, and a negative result means the
           value fell. */
        return s.valueToProportionOfLength (s.getValue()) - before;
    }
}
