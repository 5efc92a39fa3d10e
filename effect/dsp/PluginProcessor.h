#pragma once

#include "effect/dsp/ChainMapping.h"
#include "effect/dsp/Diffuser.h"
#include "effect/dsp/DuckAndGate.h"
#include "effect/dsp/LowMidCut.h"
#include "effect/dsp/LushChorus.h"
#include "effect/dsp/PitchShiftDelay.h"
#include "effect/dsp/StereoEcho.h"
#include "effect/dsp/VintagePlate.h"
#include "framework/processor/PluginProcessorBase.h"

#include <array>

/** The effect on top of the framework: the chain of blocks and the glue between them.

    Per host block: the input gate, then in sub-blocks (short ones while the pad moves) the
    octave delays mixed in by the pad's blend, the low-mid cuts, the diffuser, the chorus,
    the echo, the plate, and the ducker and output gate. The parameters reach the blocks
    through chain::settingsFor; tempo and pad position are applied per block and sub-block.
*/
class VlxAudioProcessor : public OrvanEffectProcessor
{
public:
    VlxAudioProcessor();
    ~VlxAudioProcessor() override;

    juce::AudioProcessorEditor* createEditor() override;

    // The fixed settings both octave delays run with (spread, drift, saturation, fully wet);
    // also used by the benchmark so that it measures the delays as the effect runs them.
    static void applyOctaveDelaySettings (PitchShiftDelay& delay);

    void prepareProcessors (juce::dsp::ProcessSpec& spec) override;
    void updateProcessors() override;
    void resetProcessors() override;
    void processAudioBlock (juce::dsp::AudioBlock<float>& block) override;

    /** Seeds the chain's random sources (the octave delays' noises and wander, the plate's
        wander and jitter), which otherwise start from the clock: two instances seeded alike
        and fed alike give the same samples. Call it after preparing, with audio stopped. */
    void setRandomSeed (juce::int64 seed) noexcept;

    static constexpr int subBlockSize = 32;

private:
    using Smoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    chain::EffectParameterValues readParameterValues() const noexcept;
    void applyPadPosition (float x, float toneY);
    void processSubBlock (juce::dsp::AudioBlock<float>& block, int start, int length);
    void addPitchDelay (Smoother& gain, float gainScale, int firstChannel,
                        float* left, float* right, int start, int length);

    // Raw values of "8ve", "blend", "tone", "size", "decay", "mod" and "dyn", in that order.
    std::array<std::atomic<float>*, 7> effectValues {};

    chain::ChainSettings settings = chain::settingsFor ({});
    chain::OctaveSwitch octaves;
    float currentBlend = 0.5f;
    float pitchFeedbackAmount = 0.5f;

    DuckAndGate dynamics;
    PitchShiftDelay upDelay, downDelay;
    juce::AudioBuffer<float> pitchBuffer;   // each delay's copy of the input: up 0-1, down 2-3
    Smoother upGainSmoother { 0.0f };
    Smoother downGainSmoother { 0.0f };
    LowMidCut lowMidCut;
    diffusion::DiffuserHalfLengths diffuser;
    LushChorus chorus;
    StereoEcho echo;
    VintagePlate plate;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VlxAudioProcessor)
};
