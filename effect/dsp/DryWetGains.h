#pragma once

#include <juce_dsp/juce_dsp.h>

#include <cmath>

/** The dry and wet gains of juce::dsp::DryWetMixer: its mixing rules, worked out the same way,
    and its 50 ms linear ramps. Blocks that blend inside their own loops take their gains from
    here, so every blend in the effect follows the one law. Until reset() gives it a rate, a
    new setting applies at once. */
class DryWetGains
{
public:
    using Rule = juce::dsp::DryWetMixingRule;

    explicit DryWetGains (Rule initialRule = Rule::linear) noexcept : rule (initialRule) { update(); }

    void setRule (Rule newRule) noexcept
    {
        rule = newRule;
        update();
    }

    /** Clamped to 0..1; the gains ramp to the new values over 50 ms once a rate is set. */
    void setWetProportion (float newProportion) noexcept
    {
        mix = juce::jlimit (0.0f, 1.0f, newProportion);
        update();
    }

    /** Sets the ramp length for the rate and ends any ramp: both gains sit at their targets. */
    void reset (double sampleRate) noexcept
    {
        dry.reset (sampleRate, 0.05);
        wet.reset (sampleRate, 0.05);
    }

    bool isRamping() const noexcept { return dry.isSmoothing() || wet.isSmoothing(); }
    float nextDry() noexcept { return dry.getNextValue(); }
    float nextWet() noexcept { return wet.getNextValue(); }
    float dryTarget() const noexcept { return dry.getTargetValue(); }
    float wetTarget() const noexcept { return wet.getTargetValue(); }

    /** True when a blend would hand back the wet signal unchanged (for finite dry samples). */
    bool isFullyWet() const noexcept { return ! isRamping() && dryTarget() == 0.0f && wetTarget() == 1.0f; }

private:
    void update() noexcept
    {
        constexpr double halfPi = 0.5 * juce::MathConstants<double>::pi;
        float dryValue, wetValue;
        switch (rule)
        {
            case Rule::balanced:
                dryValue = 2.0f * juce::jmin (0.5f, 1.0f - mix);
                wetValue = 2.0f * juce::jmin (0.5f, mix);
                break;
            case Rule::linear:
                dryValue = 1.0f - mix;
                wetValue = mix;
                break;
            case Rule::sin3dB:
                dryValue = (float) std::sin (halfPi * (1.0 - mix));
                wetValue = (float) std::sin (halfPi * mix);
                break;
            case Rule::sin4p5dB:
                dryValue = (float) std::pow (std::sin (halfPi * (1.0 - mix)), 1.5);
                wetValue = (float) std::pow (std::sin (halfPi * mix), 1.5);
                break;
            case Rule::sin6dB:
                dryValue = (float) std::pow (std::sin (halfPi * (1.0 - mix)), 2.0);
                wetValue = (float) std::pow (std::sin (halfPi * mix), 2.0);
                break;
            case Rule::squareRoot3dB:
                dryValue = std::sqrt (1.0f - mix);
                wetValue = std::sqrt (mix);
                break;
            case Rule::squareRoot4p5dB:
                dryValue = (float) std::pow (std::sqrt (1.0 - mix), 1.5);
                wetValue = (float) std::pow (std::sqrt (mix), 1.5);
                break;
            default:
                dryValue = juce::jmin (0.5f, 1.0f - mix);
                wetValue = juce::jmin (0.5f, mix);
                break;
        }
        dry.setTargetValue (dryValue);
        wet.setTargetValue (wetValue);
    }

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> dry, wet;
    float mix = 1.0f;
    Rule rule;
};
