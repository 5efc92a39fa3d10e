#pragma once

#include "effect/dsp/ChainMapping.h"
#include "effect/dsp/reverb/Diffuser.h"
#include "effect/dsp/DuckAndGate.h"
#include "effect/dsp/LowMidCut.h"
#include "effect/dsp/reverb/LushChorus.h"
#include "effect/dsp/OctaveDelays.h"
#include "effect/dsp/StereoEcho.h"
#include "effect/dsp/reverb/VintagePlate.h"
#include "framework/processor/PluginProcessorBase.h"

#include <array>

/** The effect on top of the framework: the chain of blocks and the glue between them.

    Per host block the octave delays take their copy of the input and the input gate acts
    (DuckAndGate); then, in sub-blocks (short ones while the pad moves), the octave delays are
    mixed in by the pad's blend (OctaveDelays), and the low-mid cuts (LowMidCut), the diffuser,
    the chorus, the echo (StereoEcho), the plate and the ducker and output gate follow. The
    parameters reach the blocks through chain::settingsFor; tempo and pad position are applied
    per block and sub-block.
*/
class VlxAudioProcessor : public OrvanEffectProcessor
{
public:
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

    /** Seeds the chain's random sources (the octave delays' noises and wander, the plate's
        wander and jitter), which otherwise start from the clock: two instances seeded alike
        and fed alike give the same samples. Call it with audio stopped, before or after
        preparing. */
    void setRandomSeed (juce::int64 seed) noexcept;

    /** The pad's tone y (-1..1) on the octave loops' filters (high-pass of both, then the
        low-pass of each) and on the reverb (tank damping and high-pass, then the plate's
        band). processAudioBlock() calls both once a block, or once a sub-block while the path
        player moves the pad. */
    void setDelayTone (float y);
    void setReverbTone (float y);

    static constexpr int subBlockSize = 32;

private:
    // The tempo the chain last ran at, for the host's tail query on another thread.
    std::atomic<float> tailSecondsPerBeat { 0.0f };

    void setPadBlend (float x) noexcept;
    void processSubBlock (juce::dsp::AudioBlock<float>& block, int start, int length);

    // Raw values of "8ve", "blend", "tone", "size", "decay", "mod" and "dyn", in that order.
    std::array<std::atomic<float>*, 7> effectValues {};

    chain::EffectParameterValues parameterValues;
    chain::ChainSettings settings = chain::settingsFor (parameterValues);
    int preparedBlockSize = 0;

    DuckAndGate dynamics;
    OctaveDelays octaveDelays;
    LowMidCut lowMidCut;
    diffusion::DiffuserHalfLengths diffuser;
    LushChorus chorus;
    StereoEcho echo;
    VintagePlate plate;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VlxAudioProcessor)
};
