/*
 * Runs a stereo effect chain (dynamics, octave delays, low-mid cut, diffuser, chorus, echo, plate)
 * and maps parameters onto it. updateProcessors() reads the raw parameter values into settings and
 * hands each stage its part. processAudioBlock() applies tempo-derived times, gives the octave
 * delays and the dynamics input stage the whole block, then walks it in sub-blocks. Each sub-block
 * may first take the modulation pad's position for blend and tone, then runs the stages in a fixed
 * order. prepareProcessors() must run before any block, since it records the size that caps every
 * block.
 */
#include "effect/dsp/PluginProcessor.h"
#include "framework/processor/AvxClones.h"

#include "effect/dsp/TailLength.h"
#include "effect/gui/PluginEditor.h"

#include <cmath>

namespace
{
// The order matters: index 0 must stay "8ve", because updateProcessors() tests that slot for null.
const juce::StringArray effectValueIds { "8ve", "blend", "tone", "size", "decay", "mod", "dyn" };
} // namespace

VlxAudioProcessor::VlxAudioProcessor()
{
    // A parameter that cannot be found stays null; its settings then keep their values.
    for (size_t i = 0; i < effectValues.size(); ++i)
        effectValues[i] = valueTreeState.getRawParameterValue (effectValueIds[(int) i]);

    dryWetMixer.setMixingRule (juce::dsp::DryWetMixingRule::balanced);
}

VlxAudioProcessor::~VlxAudioProcessor() = default;

juce::AudioProcessorEditor* VlxAudioProcessor::createEditor()
{
    return new VlxProcessorEditor (*this);
}

double VlxAudioProcessor::getTailLengthSeconds() const
{
    // Each id must exist, since the pointer is dereferenced without a check. decay and size are
    // percentages, scaled by 0.01 to 0 to 1.
    const auto raw = [this] (const char* id) { return valueTreeState.getRawParameterValue (id)->load(); };
    // The beat length comes from the copy the audio thread stores, not from secondsPerBeat itself.
    return chain::tailSeconds (0.01f * raw ("decay"), 0.01f * raw ("size"),
                               tailSecondsPerBeat.load (std::memory_order_relaxed), raw ("mainIn") + raw ("mainOut"));
}

void VlxAudioProcessor::resetProcessors()
{
    echo.clearLastOutput();
}

//==============================================================================
void VlxAudioProcessor::applyOctaveDelaySettings (PitchShiftDelay& delay)
{
    OctaveDelays::applyFixedSettings (delay);
}

void VlxAudioProcessor::prepareProcessors (juce::dsp::ProcessSpec& spec)
{
    preparedBlockSize = (int) spec.maximumBlockSize;

    dynamics.prepare (spec);
    octaveDelays.prepare (spec);
    lowMidCut.prepare (spec);
    diffuser.prepare (spec);
    chorus.prepare (spec);
    echo.prepare (spec);
    plate.prepare (spec);

    // These stages keep fixed values that no parameter reaches, set again after every prepare.
    diffuser.setWetMix (0.67f);
    plate.setBitDepth (16);
    plate.setPreDelay (0.0f);
}

//==============================================================================
void VlxAudioProcessor::updateProcessors()
{
    // The previous values are passed in, so a slot whose parameter is null keeps its last value.
    parameterValues = chain::readParameterValues (effectValues, parameterValues);
    settings = chain::settingsFor (parameterValues);

    // Without "8ve" the octave mode stays as it is (up only until a choice arrives).
    if (effectValues[0] != nullptr)
        octaveDelays.setOctaveChoice (settings.octaveChoice);

    const auto& plateSettings = settings.plate;
    plate.setTankSize (plateSettings.tankSize);
    plate.setEarlySize (plateSettings.earlySize);
    plate.setTankDecay (plateSettings.tankDecay);
    plate.setTankDiffusion (plateSettings.tankDiffusion);
    plate.setInputDiffusion (plateSettings.inputDiffusion);
    plate.setModDepth (plateSettings.modDepth);
    plate.setModRate (plateSettings.modRate);

    echo.setFeedback (settings.echo.feedback);
    echo.setWetProportion (settings.echo.wetProportion);
    echo.setModRate (settings.echo.modRateHz);
    echo.setModDepth (settings.echo.modDepth);

    octaveDelays.setModulation (settings.octaveDelays);

    chorus.wetMix = settings.chorusWet;
    chorus.update();

    dynamics.setDuck (settings.dynamics.duck);
    dynamics.setGate (settings.dynamics.gate);

    // processSubBlock() falls back to this pad position when modulation is on but its buffer holds
    // no entries.
    staticPadX = settings.blend;
    staticPadY = settings.staticPadY;
}

void VlxAudioProcessor::setRandomSeed (juce::int64 seed) noexcept
{
    octaveDelays.setRandomSeed (seed);
    // The plate gets an offset seed, so it never shares the octave delays' seed, yet both follow
    // from the one number.
    plate.setRandomSeed (seed + 2 * 104729);
}

void VlxAudioProcessor::setPadBlend (float x) noexcept
{
    octaveDelays.setBlend (x, chain::pitchFeedbackFor (x));
}

void VlxAudioProcessor::setDelayTone (float y)
{
    octaveDelays.setTone (chain::delayToneFor (y));
}

void VlxAudioProcessor::setReverbTone (float y)
{
    const auto tone = chain::reverbToneFor (y);
    plate.setTankDamping (tone.tankDamping);
    plate.setTankHighpass (tone.tankHighpassHz);
    plate.setFilterCutoffs (tone.lowCutHz, tone.highCutHz);
}

//==============================================================================
void VlxAudioProcessor::processAudioBlock (juce::dsp::AudioBlock<float>& block)
{
    // Samples past the prepared size are left as they arrive; with 512 prepared, a 1024-sample
    // block has only its first 512 processed.
    const auto numSamples = juce::jmin ((int) block.getNumSamples(), preparedBlockSize);

    // The base always hands over two channels; anything else is not ours to process.
    if (block.getNumChannels() < 2)
        return;

    const auto spb = secondsPerBeat;
    tailSecondsPerBeat.store (spb, std::memory_order_relaxed);
    const auto times = chain::tempoTimesFor (settings.beats, spb, oversampledSampleRate);
    octaveDelays.setLoopTime (times.pitchDelayMs);
    echo.setDelay (times.echoDelaySamples);
    dynamics.setBeatLength (spb);

    auto stereo = block.getSubsetChannelBlock (0, 2).getSubBlock (0, (size_t) numSamples);

    // The octave delays hear the input before the gate, so a gated input still feeds them.
    octaveDelays.takeInput (stereo);

    // Without modulation, blend and tone are set once per block, and one tone value drives both
    // delay and reverb.
    if (! modulationOn)
    {
        setPadBlend (settings.blend);
        setDelayTone (settings.tone);
        setReverbTone (settings.tone);
    }

    dynamics.processInput (stereo);

    int start = 0;
    // The do-while runs at least one sub-block even when numSamples is 0. It relies on
    // subBlockLength() returning a positive length so that start advances.
    do
    {
        const auto length = chain::subBlockLength (start, numSamples, modulationOn, subBlockSize);
        processSubBlock (block, start, length);
        start += length;
    } while (start < numSamples);
}

void VlxAudioProcessor::processSubBlock (juce::dsp::AudioBlock<float>& block, int start, int length)
{
    if (modulationOn)
    {
        const auto entries = modulationBuffer.getNumSamples();
        const auto index = chain::padEntryFor (start, oversamplingFactor, entries);
        const auto x = entries > 0 ? modulationBuffer.getSample (0, index) : staticPadX;
        const auto y = entries > 0 ? modulationBuffer.getSample (1, index) : staticPadY;
        // The pad's y runs from 0 to 1 and is mapped to -1 to 1; y = 0.75 gives a tone of 0.5.
        const auto tone = 2.0f * y - 1.0f;
        setPadBlend (x);
        setDelayTone (tone);
        setReverbTone (tone);
    }

    auto subBlock = block.getSubsetChannelBlock (0, 2).getSubBlock ((size_t) start, (size_t) length);

    // start lets the octave delays and the dynamics output find their place in the input they took
    // for the whole block.
    octaveDelays.process (subBlock, start);
    lowMidCut.process (subBlock);
    diffuser.process (subBlock);
    chorus.process (subBlock);
    echo.process (subBlock);
    plate.process (subBlock);
    dynamics.processOutput (subBlock, start);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VlxAudioProcessor();
}
