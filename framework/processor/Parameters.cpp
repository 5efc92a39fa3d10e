/*
 * Builds the host parameter layout. Small helpers wrap JUCE's float, bool and choice parameters,
 * giving each a ParameterID with version hint 1, and createParameterLayout adds all 13 in one
 * call. The order of that call is the order hosts see, and every ID here must match the IDs the
 * listeners and raw-value lookups use elsewhere.
 */
#include "framework/processor/Parameters.h"

namespace Parameters
{
namespace
{
    // An interval of 0 makes the range continuous. A skew of 1 keeps it linear, and above 1 it
    // gives more travel to the low end.
    juce::NormalisableRange<float> range (float minimum, float maximum, float interval, float skew)
    {
        return { minimum, maximum, interval, skew };
    }

    std::unique_ptr<juce::AudioParameterFloat> floatParameter (const juce::String& id, const juce::String& name,
                                                               juce::NormalisableRange<float> valueRange,
                                                               float defaultValue, const juce::String& label)
    {
        // The label is the unit text a host shows after the value, such as "dB" or "%".
        return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name, valueRange, defaultValue,
                                                            juce::AudioParameterFloatAttributes().withLabel (label));
    }

    std::unique_ptr<juce::AudioParameterBool> boolParameter (const juce::String& id, const juce::String& name, bool defaultValue)
    {
        return std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 1 }, name, defaultValue);
    }

    std::unique_ptr<juce::AudioParameterChoice> choiceParameter (const juce::String& id, const juce::String& name,
                                                                 const juce::StringArray& choices, int defaultIndex)
    {
        // defaultIndex counts into choices. modRate's 5 picks "4 beats", which modRateLookup[5]
        // turns into 4.0 beats, and 8ve's 1 picks "down & up".
        return std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 1 }, name, choices, defaultIndex);
    }
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    // Each parameter's default, not a preset, is what a fresh instance reports before any state is
    // loaded.
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    // Skew 4 on the gains keeps most of a control's travel near unity gain.
    layout.add (boolParameter ("mainOn", "On/Off", true),
                floatParameter ("mainIn", "Input", range (-96.0f, 12.0f, 0.01f, 4.0f), 0.0f, "dB"),
                floatParameter ("mix", "Mix", range (0.0f, 100.0f, 0.01f, 1.0f), 50.0f, "%"),
                floatParameter ("mainOut", "Output", range (-96.0f, 12.0f, 0.01f, 4.0f), 0.0f, "dB"),
                boolParameter ("modOn", "Mod On/Off", true),
                choiceParameter ("modRate", "Mod Rate", FrameworkParameters::modRateNames, 5),
                choiceParameter ("8ve", "Octave", octaveModeNames, 1),
                floatParameter ("size", "Size", range (0.0f, 100.0f, 0.01f, 1.0f), 50.0f, "%"),
                floatParameter ("decay", "Decay", range (0.0f, 100.0f, 0.01f, 1.0f), 50.0f, "%"),
                // Blend and tone are the pad's axes: continuous so that drags and paths glide.
                floatParameter ("blend", "Blend", range (0.0f, 100.0f, 0.0f, 1.0f), 0.0f, "%"),
                floatParameter ("tone", "Tone", range (-100.0f, 100.0f, 0.0f, 1.0f), 0.0f, "%"),
                floatParameter ("mod", "Mod", range (0.0f, 100.0f, 0.01f, 1.0f), 50.0f, "%"),
                floatParameter ("dyn", "Dynamics", range (-100.0f, 100.0f, 0.01f, 1.0f), 0.0f, "%"));

    return layout;
}
} // namespace Parameters
