#pragma once

#include "effect/dsp/Diffuser.h"
#include "effect/dsp/DryWetBlend.h"
#include "effect/dsp/LevelFollower.h"
#include "effect/dsp/LushChorus.h"
#include "effect/dsp/PitchShiftDelay.h"
#include "effect/dsp/RingDelayLine.h"
#include "effect/dsp/VintagePlate.h"
#include "framework/processor/PluginProcessorBase.h"

#include <array>

// The effect: octave delays, diffusion, chorus, echo and plate reverb on top of the framework.
class VlxAudioProcessor : public OrvanEffectProcessor
{
public:
    using Smoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;
    using FilterArray = juce::OwnedArray<juce::SingleThreadedIIRFilter, juce::DummyCriticalSection>;

    VlxAudioProcessor();
    ~VlxAudioProcessor() override;

    juce::AudioProcessorEditor* createEditor() override;

    /** How long the reverb and its loops ring on after the input stops, for the current
        settings and the tempo the chain last ran at (the slowest tempo before it has run). */
    double getTailLengthSeconds() const override;

    // The fixed settings both octave delays run with (spread, drift, saturation, fully wet);
    // also used by the benchmark so that it measures the delays as the effect runs them.
    static void applyOctaveDelaySettings (PitchShiftDelay& delay);

    void prepareProcessors (juce::dsp::ProcessSpec& spec) override;
    void updateProcessors() override;
    void resetProcessors() override;
    void processAudioBlock (juce::dsp::AudioBlock<float>& block) override;

    void setDelayTone (float y);
    void setReverbTone (float y);

    /** Seeds the chain's random sources (the octave delays' noises and wander, the plate's
        wander and jitter), which otherwise start from the clock: two instances seeded alike
        and fed alike give the same samples. Call it after preparing, with audio stopped. */
    void setRandomSeed (juce::int64 seed) noexcept;

    //==============================================================================
    // Read-only views for tests and the editor.
    int getOctaveMode() const noexcept                 { return octaveMode; }
    bool isUpActive() const noexcept                   { return upActive; }
    bool isDownActive() const noexcept                 { return downActive; }
    float getModAmount() const noexcept                { return modAmount; }
    float getToneAmount() const noexcept               { return toneAmount; }
    float getBlendAmount() const noexcept              { return blendAmount; }
    float getPitchDelayBeats() const noexcept          { return pitchDelayBeats; }
    float getEchoDelayBeats() const noexcept           { return echoDelayBeats; }
    float getPitchDelayMs() const noexcept             { return pitchDelayMs; }
    float getEchoDelaySamples() const noexcept         { return echoDelaySamples; }
    float getEchoMaxDelaySamples() const noexcept      { return echoMaxDelaySamples; }
    float getCurrentBlend() const noexcept             { return currentBlend; }
    float getPitchFeedbackAmount() const noexcept      { return pitchFeedbackAmount; }
    const std::array<float, 2>& getEchoLastOutput() const noexcept { return echoLastOutput; }
    const Smoother& getDuckSmoother() const noexcept   { return duckSmoother; }
    const Smoother& getGateSmoother() const noexcept   { return gateSmoother; }
    const Smoother& getEchoFeedbackSmoother() const noexcept { return echoFeedbackSmoother; }
    const Smoother& getEchoDelaySmoother() const noexcept { return echoDelaySmoother; }
    const Smoother& getUpGainSmoother() const noexcept { return upGainSmoother; }
    const Smoother& getDownGainSmoother() const noexcept { return downGainSmoother; }
    const FilterArray& getLowShelfFilters() const noexcept { return lowShelfFilters; }
    const FilterArray& getPeakFilters() const noexcept { return peakFilters; }
    const juce::AudioBuffer<float>& getPitchBuffer() const noexcept { return pitchBuffer; }
    const juce::AudioBuffer<float>& getDynamicsBuffer() const noexcept { return dynamicsBuffer; }
    const DryWetBlend& getEchoMixer() const noexcept { return echoMixer; }
    float getEchoWetProportion() const noexcept        { return echoWetProportion; }

    static constexpr int subBlockSize = 32;

private:
    // The tempo the chain last ran at, for the host's tail query on another thread.
    std::atomic<float> tailSecondsPerBeat { 0.0f };

    void applyPadPosition (float x, float tone);
    void processSubBlock (juce::dsp::AudioBlock<float>& block, int start, int length);
    void addPitchDelay (Smoother& gain, float gainScale, int firstChannel,
                        float* left, float* right, int start, int length);
    void applyFixedFilters (float* left, float* right, int length) noexcept;
    void processEcho (juce::dsp::AudioBlock<float>& subBlock);
    void applyDuckAndOutputGate (float* left, float* right, int start, int length) noexcept;

    float pitchDelayMs = 250.0f;
    float echoDelaySamples = 0.0f;
    float echoMaxDelaySamples = 96000.0f;

    // Raw values of "8ve", "blend", "tone", "size", "decay", "mod" and "dyn", in that order.
    std::array<std::atomic<float>*, 7> effectValues {};

    LevelFollower inputPeakFollower, inputRmsFollower, wetFollower;
    juce::AudioBuffer<float> dynamicsBuffer;
    float rmsLevel = 0.0f, peakLevel = 0.0f;

    // The filters hold the design; the states they run with live here so both channels and
    // both filters advance in one loop (v1, v2 of each channel).
    FilterArray lowShelfFilters, peakFilters;
    std::array<std::array<float, 2>, 2> shelfStates {}, peakStates {};

    diffusion::DiffuserHalfLengths diffuser;
    PitchShiftDelay upDelay, downDelay;
    juce::AudioBuffer<float> pitchBuffer;

    fastmath::SineOscillator echoLfo;
    RingDelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> echoDelay { 0 };
    DryWetBlend echoMixer;
    juce::AudioBuffer<float> echoControl;   // per-sample feedback, base delay, depth and LFO sine of a sub-block
    float echoWetProportion = 0.15f;

    VintagePlate plate;
    LushChorus chorus;

    int octaveMode = 2;
    bool upActive = true;
    bool downActive = false;
    float modAmount = 0.5f;
    float toneAmount = 0.0f;
    float blendAmount = 0.5f;
    std::array<float, 2> echoLastOutput { 0.0f, 0.0f };
    float pitchDelayBeats = 0.5f;
    float echoDelayBeats = 0.25f;
    float currentBlend = 0.5f;
    float pitchFeedbackAmount = 0.5f;
    double smoothingSeconds = 0.1;

    Smoother echoFeedbackSmoother { 0.5f };
    Smoother echoDelaySmoother { 0.5f };
    Smoother echoDepthSmoother { 0.5f };
    Smoother upGainSmoother { 0.0f };
    Smoother downGainSmoother { 0.0f };
    Smoother duckSmoother { 0.0f };
    Smoother gateSmoother { 0.0f };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VlxAudioProcessor)
};
