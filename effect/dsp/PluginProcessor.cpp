#include "effect/dsp/PluginProcessor.h"
#include "framework/processor/AvxClones.h"

#include <cmath>

namespace
{
const juce::StringArray effectValueIds { "8ve", "blend", "tone", "size", "decay", "mod", "dyn" };
} // namespace

VlxAudioProcessor::VlxAudioProcessor()
{
    for (size_t i = 0; i < effectValues.size(); ++i)
    {
        effectValues[i] = valueTreeState.getRawParameterValue (effectValueIds[(int) i]);
        jassert (effectValues[i] != nullptr);
    }

    dryWetMixer.setMixingRule (juce::dsp::DryWetMixingRule::balanced);

    // The two octave delays compute their analysis frames half an interval apart, so a host
    // block never has to carry both delays' frame work at once.
    downDelay.setHopPhase (0.5f);
}

VlxAudioProcessor::~VlxAudioProcessor() = default;

juce::AudioProcessorEditor* VlxAudioProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

void VlxAudioProcessor::resetProcessors()
{
    dynamics.reset();
    upDelay.reset();
    downDelay.reset();
    lowMidCut.reset();
    echo.reset();
}

//==============================================================================
void VlxAudioProcessor::applyOctaveDelaySettings (PitchShiftDelay& delay)
{
    delay.stereoSpread = 0.1f;
    delay.setStereoDelayTimes();
    delay.driftAmount = 0.0825f;
    delay.saturationCeiling = 3.0825f;
    delay.saturationLowpass.setCutoffFrequency (15375.0f);
    delay.wetMix = 1.0f;
    delay.dryWetMixer.setWetMixProportion (1.0f);
}

void VlxAudioProcessor::prepareProcessors (juce::dsp::ProcessSpec& spec)
{
    const auto block = (int) spec.maximumBlockSize;

    dynamics.prepare (spec);
    upDelay.prepare (spec);
    downDelay.prepare (spec);
    lowMidCut.prepare (spec);
    diffuser.prepare (spec);
    chorus.prepare (spec);
    echo.prepare (spec);
    plate.prepare (spec);

    const auto rampSteps = (int) std::floor (spec.sampleRate * 0.1);
    for (auto* smoother : { &upGainSmoother, &downGainSmoother })
    {
        smoother->reset (rampSteps);
        smoother->setCurrentAndTargetValue (smoother->getTargetValue());
    }

    if (pitchBuffer.getNumChannels() != 4 || pitchBuffer.getNumSamples() != block)
        pitchBuffer.setSize (4, block);

    diffuser.setWetMix (0.67f);

    for (auto* delay : { &upDelay, &downDelay })
        applyOctaveDelaySettings (*delay);

    plate.setBitDepth (16);
    plate.setPreDelay (0.0f);
}

//==============================================================================
chain::EffectParameterValues VlxAudioProcessor::readParameterValues() const noexcept
{
    return { effectValues[0]->load(), effectValues[1]->load(), effectValues[2]->load(), effectValues[3]->load(),
             effectValues[4]->load(), effectValues[5]->load(), effectValues[6]->load() };
}

void VlxAudioProcessor::updateProcessors()
{
    settings = chain::settingsFor (readParameterValues());

    const auto change = octaves.select (settings.octaveChoice);
    if (change.resetUp)
        upDelay.reset();
    if (change.resetDown)
        downDelay.reset();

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

    const auto& delays = settings.octaveDelays;
    upDelay.setLfoDepth (delays.upLfoDepth);
    upDelay.setLfoRate (delays.upLfoRate);
    downDelay.setLfoDepth (delays.downLfoDepth);
    downDelay.setLfoRate (delays.downLfoRate);

    chorus.wetMix = settings.chorusWet;
    chorus.update();

    downDelay.setTranspose (delays.downTranspose);
    upDelay.setTranspose (delays.upTranspose);

    dynamics.setDuck (settings.dynamics.duck);
    dynamics.setGate (settings.dynamics.gate);

    staticPadX = settings.blend;
    staticPadY = settings.staticPadY;
}

void VlxAudioProcessor::setRandomSeed (juce::int64 seed) noexcept
{
    upDelay.setRandomSeed (seed);
    downDelay.setRandomSeed (seed + 104729);
    plate.setRandomSeed (seed + 2 * 104729);
}

void VlxAudioProcessor::applyPadPosition (float x, float toneY)
{
    const auto pad = chain::padSettingsFor (x, toneY);
    currentBlend = pad.blend;
    pitchFeedbackAmount = pad.pitchFeedback;

    for (auto* delay : { &upDelay, &downDelay })
        delay->setHighpassCutoff (pad.delayTone.highpassHz);
    upDelay.setLowpassCutoff (pad.delayTone.upLowpassHz);
    downDelay.setLowpassCutoff (pad.delayTone.downLowpassHz);

    plate.setTankDamping (pad.reverbTone.tankDamping);
    plate.setTankHighpass (pad.reverbTone.tankHighpassHz);
    plate.setFilterCutoffs (pad.reverbTone.lowCutHz, pad.reverbTone.highCutHz);
}

//==============================================================================
void VlxAudioProcessor::processAudioBlock (juce::dsp::AudioBlock<float>& block)
{
    const auto numSamples = juce::jmin ((int) block.getNumSamples(), pitchBuffer.getNumSamples());

    // The base always hands over two channels; anything else is not ours to process.
    if (block.getNumChannels() < 2)
        return;

    const auto spb = secondsPerBeat;
    const auto times = chain::tempoTimesFor (settings.beats, spb, oversampledSampleRate);
    for (auto* delay : { &upDelay, &downDelay })
    {
        delay->baseDelayMs = times.pitchDelayMs;
        delay->setStereoDelayTimes();
    }
    echo.setDelay (times.echoDelaySamples);
    dynamics.setBeatLength (spb);

    // The pitch delays hear the input before the gate, so a gated input still feeds them.
    for (int ch = 0; ch < 4; ++ch)
        pitchBuffer.copyFrom (ch, 0, block.getChannelPointer ((size_t) (ch % 2)), numSamples);

    if (! modulationOn)
        applyPadPosition (settings.blend, settings.tone);

    auto stereo = block.getSubsetChannelBlock (0, 2).getSubBlock (0, (size_t) numSamples);
    dynamics.processInput (stereo);

    int start = 0;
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
        applyPadPosition (x, 2.0f * y - 1.0f);
    }

    auto* left = block.getChannelPointer (0);
    auto* right = block.getChannelPointer (1);
    const auto upActive = octaves.upActive, downActive = octaves.downActive;

    // Each delay works on its own copy of the input in pitchBuffer; with both on they run as
    // a pair, which gives the same output for less work.
    juce::dsp::AudioBlock<float> pitchBlock (pitchBuffer);
    auto upBlock = pitchBlock.getSubsetChannelBlock (0, 2).getSubBlock ((size_t) start, (size_t) length);
    auto downBlock = pitchBlock.getSubsetChannelBlock (2, 2).getSubBlock ((size_t) start, (size_t) length);
    if (upActive)
        upDelay.setFeedback (pitchFeedbackAmount);
    if (downActive)
        downDelay.setFeedback (pitchFeedbackAmount);

    if (upActive && downActive)
        PitchShiftDelay::processPair (upDelay, upBlock, downDelay, downBlock);
    else if (upActive)
        upDelay.process (upBlock);
    else if (downActive)
        downDelay.process (downBlock);

    if (upActive)
        addPitchDelay (upGainSmoother, 0.85f, 0, left, right, start, length);

    // The down octave sits lower in the ear and is mixed in louder to match.
    if (downActive)
        addPitchDelay (downGainSmoother, 1.5f, 2, left, right, start, length);

    auto subBlock = block.getSubsetChannelBlock (0, 2).getSubBlock ((size_t) start, (size_t) length);

    lowMidCut.process (subBlock);
    diffuser.process (subBlock);
    chorus.process (subBlock);
    echo.process (subBlock);
    plate.process (subBlock);
    dynamics.processOutput (subBlock, start);
}

VK_AVX_CLONES
void VlxAudioProcessor::addPitchDelay (Smoother& gain, float gainScale, int firstChannel,
                                       float* left, float* right, int start, int length)
{
    gain.setTargetValue (gainScale * currentBlend);

    const auto* wetLeft = pitchBuffer.getReadPointer (firstChannel) + start;
    const auto* wetRight = pitchBuffer.getReadPointer (firstChannel + 1) + start;

    if (! gain.isSmoothing())
    {
        const auto g = gain.getTargetValue();
        for (int n = 0; n < length; ++n)
        {
            left[start + n] += wetLeft[n] * g;
            right[start + n] += wetRight[n] * g;
        }
        return;
    }

    for (int n = 0; n < length; ++n)
    {
        const auto g = gain.getNextValue();
        left[start + n] += wetLeft[n] * g;
        right[start + n] += wetRight[n] * g;
    }
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VlxAudioProcessor();
}
