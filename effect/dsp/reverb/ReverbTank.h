#pragma once

#include "effect/dsp/reverb/BasicDiffuseDelay.h"
#include "effect/dsp/FastMath.h"
#include "effect/dsp/FirstOrderTptFilter.h"
#include "framework/processor/dsp/DampedAllpass.h"

#include <array>
#include <atomic>

/** One channel of a RingDelayLine that is pushed and read once a step, in step with other
    lines from the same start (the tank's and the plate core's lines): its write and read
    positions are then both one position shared by all of them, masked by its ring's length,
    and a run of steps keeps that one count instead of two positions a line. */
struct LockstepRing
{
    float* samples;
    juce::uint32 mask;

    template <typename Line>
    static LockstepRing of (Line& line, int channel, juce::uint32 position) noexcept
    {
        const auto cursor = line.getCursor (channel);
        jassert (cursor.write == (int) (position & (juce::uint32) cursor.mask) && cursor.read == cursor.write);
        juce::ignoreUnused (position);
        return { cursor.ring, (juce::uint32) cursor.mask };
    }

    /** Hands the line the positions a run of steps has moved it on to. */
    template <typename Line>
    void handBack (Line& line, int channel, juce::uint32 position) const noexcept
    {
        const auto masked = (int) (position & mask);
        line.setCursor (channel, { samples, (int) mask, masked, masked });
    }

    float& at (juce::uint32 position) const noexcept     { return samples[position & mask]; }
};

/** One half of a figure-eight plate tank: modulated all-pass, delay, damping, decay
    all-pass, counter-modulated all-pass, delay and an output high-pass, with seven taps
    spread over its delays (A taps for one output side, B taps for the other).

    The owner pushes one sample at a time and cross-feeds tankOutput into the other half.
*/
class ReverbTank
{
public:
    /** The eleven lengths of a half, in seconds:
        0 modulated all-pass, 1 first delay, 2..4 taps A1, A2, B1 on the first delay,
        5 decay all-pass, 6..7 taps A3, B2 on the decay all-pass line,
        8 second delay, 9..10 taps A4, B3 on the second delay. */
    struct DelayTimes
    {
        std::array<float, 11> seconds;
    };

    // Sample counts of the published design at 29761 Hz, converted to seconds.
    static constexpr DelayTimes leftDelayTimes { { 0.0225799f, 0.149625f, 0.0118612f, 0.121871f, 0.066866f, 0.0604818f,
                                                   0.0412621f, 0.00628339f, 0.124996f, 0.0898115f, 0.0358187f } };
    static constexpr DelayTimes rightDelayTimes { { 0.0305097f, 0.141696f, 0.00893787f, 0.0999294f, 0.0709318f, 0.0892443f,
                                                    0.0642788f, 0.0112563f, 0.10628f, 0.0670676f, 0.00406572f } };

    static constexpr float referenceRate = 29761.0f;
    static constexpr float counterModulationRatio = 0.378f;

    using InterpolatingAllpass = BasicDiffuseDelay<float, juce::dsp::DelayLineInterpolationTypes::Linear>;
    using PlainAllpass = BasicDiffuseDelay<float, juce::dsp::DelayLineInterpolationTypes::None>;

    explicit ReverbTank (const DelayTimes& times);

    void prepare (const juce::dsp::ProcessSpec& spec);
    /** Clears the lines and every state; the settings stay. */
    void reset() noexcept;

    void setModulation (float seconds) noexcept        { modulation = seconds; }
    void setSize (float scale) noexcept                { sizeScale = scale; }
    void setDecay (float gain) noexcept;
    void setDiffusion (float amount) noexcept;
    void setOutputHighpass (float hz) noexcept;
    void setDamping (float amount) noexcept;

    /** setDamping() and setOutputHighpass() for a half given the very setting `other` has just
        been given: a half prepared at the same rate takes its coefficients rather than working
        them out again (the plate sets both halves alike at every step while a setting glides). */
    void takeDampingFrom (const ReverbTank& other) noexcept;
    void takeOutputHighpassFrom (const ReverbTank& other) noexcept;

    void pushSample (float input) noexcept;

    /** The half's running state in locals for a run of steps, so the rings' positions and the
        filter states stay in registers rather than going through memory every step. Settings
        are read from the half at every step, so setters called between steps act as they
        would between pushSample() calls; the getters see the state once store() has run. */
    class Stepper
    {
    public:
        explicit Stepper (ReverbTank& half) noexcept;

        void pushSample (float input) noexcept;
        void store() noexcept;

        float getTankOutput() const noexcept           { return tankOutput; }
        float getTapSumA() const noexcept              { return tapSumA; }
        float getTapSumB() const noexcept              { return tapSumB; }

    private:
        using Ring = LockstepRing;

        /** An all-pass's state between steps, as BasicDiffuseDelay keeps it. */
        struct AllpassState
        {
            vkdsp::DampedAllpass<float> loop;
            float lastInput;
        };

        ReverbTank& tank;
        juce::uint32 position;
        Ring modulatedLine, counterLine, decayLine, firstDelay, secondDelay;
        AllpassState modulatedAllpass, counterAllpass, decayAllpass;
        float modulatedDelay, counterDelay;
        float dampingState;
        float highpassState;
        float tankOutput, tapSumA, tapSumB;
    };

    /** Flushes the recursive filter states that would otherwise decay into denormals. */
    void snapToZero() noexcept;

    float getTankOutput() const noexcept               { return tankOutput; }
    float getTapSumA() const noexcept                  { return tapSumA; }
    float getTapSumB() const noexcept                  { return tapSumB; }

    float getDecayGain() const noexcept                { return decayGain; }
    float getDampingCoefficient() const noexcept       { return dampingCoefficient; }
    float getDampingState() const noexcept             { return dampingState; }
    float getOutputHighpassHz() const noexcept         { return outputHighpassHz; }
    const InterpolatingAllpass& getModulatedAllpass() const noexcept { return modulatedAllpass; }
    const InterpolatingAllpass& getCounterAllpass() const noexcept   { return counterAllpass; }
    const PlainAllpass& getDecayAllpass() const noexcept             { return decayAllpass; }

private:
    void updateAllpassGains() noexcept;
    void updateReadPositions (float size) noexcept;

    DelayTimes times;
    std::array<float, 11> lengths {};
    // Whole-sample read positions of the fixed delays (entries 1..10) at readPositionsSize;
    // they only move with the size, so they are worked out again only then.
    std::array<int, 11> readPositions {};
    float readPositionsSize = 0.0f;
    bool readPositionsValid = false;

    float modulation = 0.0f;
    float decayGain = 0.7f;
    float sizeScale = 1.0f;
    float diffusion = 0.665f;
    float damping = 0.33f;
    float dampingCoefficient = 0.33f;
    float outputHighpassHz = 400.0f;
    std::atomic<bool> coefficientsChanged { false };
    float sampleRate = 24000.0f;
    float referenceRateRatio = referenceRate / 24000.0f;
    float tankOutput = 0.0f;
    float tapSumA = 0.0f, tapSumB = 0.0f;
    float dampingState = 0.0f;

    InterpolatingAllpass modulatedAllpass, counterAllpass;
    PlainAllpass decayAllpass;
    RingDelayLine<float, juce::dsp::DelayLineInterpolationTypes::None> firstDelay, secondDelay;

    FirstOrderTptFilter<1> outputHighpass;

    // Every line of the half is pushed and read once a step from the same start, so all their
    // write and read positions are this one count, masked by each ring's length.
    juce::uint32 ringPosition = 0;
    float modulatedMaximum = 0.0f, counterMaximum = 0.0f;
};

// The plate's loop makes its steppers on entry and stores them on leaving: defined here so that
// their states can live in registers across the loop rather than in the objects.
inline ReverbTank::Stepper::Stepper (ReverbTank& half) noexcept
    : tank (half), position (half.ringPosition),
      modulatedAllpass { { half.modulatedAllpass.state, half.modulatedAllpass.feedbackTerm }, half.modulatedAllpass.lastInput },
      counterAllpass { { half.counterAllpass.state, half.counterAllpass.feedbackTerm }, half.counterAllpass.lastInput },
      decayAllpass { { half.decayAllpass.state, half.decayAllpass.feedbackTerm }, half.decayAllpass.lastInput },
      modulatedDelay (half.modulatedAllpass.delayLine.getDelay()), counterDelay (half.counterAllpass.delayLine.getDelay()),
      dampingState (half.dampingState), highpassState (half.outputHighpass.state[0]),
      tankOutput (half.tankOutput), tapSumA (half.tapSumA), tapSumB (half.tapSumB)
{
    modulatedLine = Ring::of (half.modulatedAllpass.delayLine, 0, position);
    counterLine = Ring::of (half.counterAllpass.delayLine, 0, position);
    decayLine = Ring::of (half.decayAllpass.delayLine, 0, position);
    firstDelay = Ring::of (half.firstDelay, 0, position);
    secondDelay = Ring::of (half.secondDelay, 0, position);
}

inline void ReverbTank::Stepper::store() noexcept
{
    const auto handAllpass = [this] (auto& element, const Ring& line, const AllpassState& allpass)
    {
        line.handBack (element.delayLine, 0, position);
        element.state = element.lastOutput = allpass.loop.state;
        element.feedbackTerm = allpass.loop.feedback;
        element.lastInput = allpass.lastInput;
    };
    handAllpass (tank.modulatedAllpass, modulatedLine, modulatedAllpass);
    handAllpass (tank.counterAllpass, counterLine, counterAllpass);
    handAllpass (tank.decayAllpass, decayLine, decayAllpass);
    firstDelay.handBack (tank.firstDelay, 0, position);
    secondDelay.handBack (tank.secondDelay, 0, position);
    tank.ringPosition = position;
    // The lines end holding the last delays they were read at, as setting them each step would.
    tank.modulatedAllpass.delayLine.setDelay (modulatedDelay);
    tank.counterAllpass.delayLine.setDelay (counterDelay);
    tank.dampingState = dampingState;
    tank.outputHighpass.state[0] = highpassState;
    tank.tankOutput = tankOutput;
    tank.tapSumA = tapSumA;
    tank.tapSumB = tapSumB;
}

// Defined here so that a caller stepping both halves in one loop inlines the steps and keeps
// their states in registers.
forcedinline void ReverbTank::Stepper::pushSample (float input) noexcept
{
    auto& t = tank;
    const auto size = t.sizeScale;
    const auto modulationSamples = t.modulation * t.sampleRate;
    const auto decay = t.decayGain;

    tapSumA = 0.0f;
    tapSumB = 0.0f;

    // A plain load first: the exchange is a locked read-modify-write on every step, and the
    // flag is set only while a setting glides.
    if (t.coefficientsChanged.load (std::memory_order_relaxed) && t.coefficientsChanged.exchange (false))
        t.updateAllpassGains();

    if (! t.readPositionsValid || size != t.readPositionsSize)
        t.updateReadPositions (size);

    const auto& positions = t.readPositions;
    const auto p = position;
    const auto at = [p] (const Ring& ring, int delay) -> float& { return ring.at (p + (juce::uint32) delay); };

    // Held within the line and split as BasicDiffuseDelay::setDelay() and the line would.
    const auto split = [] (float delay, float maximum, int& whole, float& fraction)
    {
        const auto held = juce::jlimit (0.0f, maximum, delay);
        whole = static_cast<int> (held);
        fraction = held - (float) whole;
        return held;
    };

    // BasicDiffuseDelay's step at a split delay, reading as the linear line does.
    const auto interpolatingAllpass = [&at] (const Ring& line, AllpassState& allpass, const InterpolatingAllpass& settings,
                                             float x, int whole, float fraction)
    {
        allpass.lastInput = x;
        at (line, 0) = allpass.loop.lineInput (x);
        const auto value1 = at (line, whole);
        const auto value2 = at (line, whole + 1);
        const auto delayed = value1 + fraction * (value2 - value1);
        return allpass.loop.process (x, delayed, settings.gain, settings.smoothing);
    };

    int whole = 0;
    float fraction = 0.0f;
    modulatedDelay = split ((t.lengths[0] + modulationSamples) * size, t.modulatedMaximum, whole, fraction);
    auto signal = interpolatingAllpass (modulatedLine, modulatedAllpass, t.modulatedAllpass, input, whole, fraction);

    at (firstDelay, 0) = signal;
    tapSumA += 0.6f * at (firstDelay, positions[2]);
    tapSumA += 0.6f * at (firstDelay, positions[3]);
    tapSumB -= 0.6f * at (firstDelay, positions[4]);
    signal = at (firstDelay, positions[1]);

    const auto dampingCoefficient = t.dampingCoefficient;
    dampingState = dampingCoefficient * dampingState + (1.0f - dampingCoefficient) * signal;
    signal = dampingState * decay;

    // Worked out here rather than by the all-pass itself so the taps can read its line; its
    // output takes the raw delayed sample, the damped one only feeds back.
    {
        const auto gain = t.decayAllpass.gain;
        decayAllpass.lastInput = signal;
        at (decayLine, 0) = decayAllpass.loop.lineInput (signal);
        tapSumA -= 0.6f * at (decayLine, positions[6]);
        tapSumB -= 0.6f * at (decayLine, positions[7]);
        const auto delayed = at (decayLine, positions[5]);
        decayAllpass.loop.damp (delayed, gain, t.decayAllpass.smoothing);
        signal = delayed + gain * decayAllpass.lastInput;
    }

    counterDelay = split ((t.lengths[0] - modulationSamples) * size * counterModulationRatio,
                          t.counterMaximum, whole, fraction);
    signal = interpolatingAllpass (counterLine, counterAllpass, t.counterAllpass, signal, whole, fraction);

    at (secondDelay, 0) = signal;
    tapSumA += 0.6f * at (secondDelay, positions[9]);
    tapSumB -= 0.6f * at (secondDelay, positions[10]);
    signal = at (secondDelay, positions[8]);

    // FirstOrderTptFilter's high-pass: the state runs here, the coefficient is the half's (it
    // glides with the setting).
    const auto scaled = signal * decay;
    tankOutput = scaled - onePoleTptLowpass (scaled, t.outputHighpass.G, highpassState);

    position = p - 1;
}

// The plate sets these at every step while a setting glides: defined here so they inline.
inline void ReverbTank::setOutputHighpass (float hz) noexcept
{
    outputHighpassHz = hz;
    outputHighpass.setCutoffFrequency (hz);
}

inline void ReverbTank::setDamping (float amount) noexcept
{
    damping = amount;
    // Past 1 the one-pole would grow without bound (amounts above about 0.88 at 24 kHz);
    // held at 1 it only stops letting new signal through.
    dampingCoefficient = juce::jmin (1.0f, referenceRateRatio * amount * amount);

    // The three all-passes run at the half's rate with one reference rate, so one works out
    // the smoothing for all.
    modulatedAllpass.setDampingAmount (amount);
    counterAllpass.damping = decayAllpass.damping = modulatedAllpass.damping;
    counterAllpass.smoothing = decayAllpass.smoothing = modulatedAllpass.smoothing;
}

inline void ReverbTank::takeDampingFrom (const ReverbTank& other) noexcept
{
    if (other.sampleRate != sampleRate)
    {
        setDamping (other.damping);
        return;
    }

    damping = other.damping;
    dampingCoefficient = other.dampingCoefficient;
    for (auto* allpass : { &modulatedAllpass, &counterAllpass })
    {
        allpass->damping = other.modulatedAllpass.damping;
        allpass->smoothing = other.modulatedAllpass.smoothing;
    }
    decayAllpass.damping = other.modulatedAllpass.damping;
    decayAllpass.smoothing = other.modulatedAllpass.smoothing;
}

inline void ReverbTank::takeOutputHighpassFrom (const ReverbTank& other) noexcept
{
    if (other.sampleRate != sampleRate)
    {
        setOutputHighpass (other.outputHighpassHz);
        return;
    }

    outputHighpassHz = other.outputHighpassHz;
    outputHighpass.cutoff = other.outputHighpass.cutoff;
    outputHighpass.G = other.outputHighpass.G;
}
