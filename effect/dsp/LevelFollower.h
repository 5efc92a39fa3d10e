#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cmath>

/** juce::dsp::BallisticsFilter for one channel, defined here so it inlines: the same attack
    and release constants, peak or RMS detection and arithmetic, so the same numbers. The
    effect runs three of these every sample, where the library's out-of-line call costs more
    than the filter itself. Times in milliseconds; below 0.001 ms a time means "instant". */
class LevelFollower
{
public:
    using LevelCalculationType = juce::dsp::BallisticsFilterLevelCalculationType;

    LevelFollower() noexcept
    {
        setAttackTime (attackTime);
        setReleaseTime (releaseTime);
    }

    void setAttackTime (float attackTimeMs) noexcept
    {
        attackTime = attackTimeMs;
        attackConstant = constantFor (attackTime);
    }

    void setReleaseTime (float releaseTimeMs) noexcept
    {
        releaseTime = releaseTimeMs;
        releaseConstant = constantFor (releaseTime);
    }

    void setLevelCalculationType (LevelCalculationType newType) noexcept
    {
        levelType = newType;
        reset();
    }

    void prepare (const juce::dsp::ProcessSpec& spec) noexcept
    {
        sampleRate = spec.sampleRate;
        expFactor = -2.0 * juce::MathConstants<double>::pi * 1000.0 / sampleRate;
        setAttackTime (attackTime);
        setReleaseTime (releaseTime);
        reset();
    }

    void reset (float initialValue = 0.0f) noexcept { level = initialValue; }

    float processSample (float input) noexcept
    {
        input = levelType == LevelCalculationType::RMS ? input * input : std::abs (input);
        const float constant = input > level ? attackConstant : releaseConstant;
        level = input + constant * (level - input);
        return levelType == LevelCalculationType::RMS ? std::sqrt (level) : level;
    }

    void snapToZero() noexcept { juce::dsp::util::snapToZero (level); }

    float getAttackTime() const noexcept { return attackTime; }
    float getReleaseTime() const noexcept { return releaseTime; }

private:
    float constantFor (float timeMs) const noexcept
    {
        return timeMs < 1.0e-3f ? 0.0f : (float) std::exp (expFactor / timeMs);
    }

    double sampleRate = 44100.0, expFactor = -0.142;
    float attackTime = 1.0f, releaseTime = 100.0f, attackConstant = 0.0f, releaseConstant = 0.0f;
    float level = 0.0f;
    LevelCalculationType levelType = LevelCalculationType::peak;
};
