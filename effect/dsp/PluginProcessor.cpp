#include "effect/dsp/PluginProcessor.h"
#include "framework/processor/AvxClones.h"

#include "effect/dsp/ChainMapping.h"
#include "effect/dsp/TailLength.h"
#include "effect/gui/PluginEditor.h"

#include <cmath>

namespace
{
enum EffectValue
{
    octaveValue,
    blendValue,
    toneValue,
    sizeValue,
    decayValue,
    modValue,
    dynValue
};

const juce::StringArray effectValueIds { "8ve", "blend", "tone", "size", "decay", "mod", "dyn" };
} // namespace

VlxAudioProcessor::VlxAudioProcessor()
{
    for (size_t i = 0; i < effectValues.size(); ++i)
        effectValues[i] = valueTreeState.getRawParameterValue (effectValueIds[(int) i]);

    dryWetMixer.setMixingRule (juce::dsp::DryWetMixingRule::balanced);

    inputPeakFollower.setLevelCalculationType (juce::dsp::BallisticsFilterLevelCalculationType::peak);
    inputRmsFollower.setLevelCalculationType (juce::dsp::BallisticsFilterLevelCalculationType::RMS);
    wetFollower.setLevelCalculationType (juce::dsp::BallisticsFilterLevelCalculationType::peak);

    // The two octave delays compute their analysis frames half an interval apart, so a host
    // block never has to carry both delays' frame work at once.
    downDelay.setHopPhase (0.5f);
}

VlxAudioProcessor::~VlxAudioProcessor() = default;

juce::AudioProcessorEditor* VlxAudioProcessor::createEditor()
{
    return new VlxProcessorEditor (*this);
}

double VlxAudioProcessor::getTailLengthSeconds() const
{
    const auto raw = [this] (const char* id) { return valueTreeState.getRawParameterValue (id)->load(); };
    return chain::tailSeconds (0.01f * raw ("decay"), 0.01f * raw ("size"),
                               tailSecondsPerBeat.load (std::memory_order_relaxed), raw ("mainIn") + raw ("mainOut"));
}

void VlxAudioProcessor::resetProcessors()
{
    echoLastOutput = { 0.0f, 0.0f };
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
    const auto rate = spec.sampleRate;
    const auto block = (int) spec.maximumBlockSize;

    diffuser.prepare (spec);
    upDelay.prepare (spec);
    downDelay.prepare (spec);
    echoDelay.prepare (spec);
    plate.prepare (spec);
    echoMixer.prepare (spec);
    chorus.prepare (spec);

    const auto rampSteps = (int) std::floor (rate * smoothingSeconds);
    for (auto* smoother : { &echoFeedbackSmoother, &echoDelaySmoother, &echoDepthSmoother, &upGainSmoother,
                            &downGainSmoother, &duckSmoother, &gateSmoother })
    {
        smoother->reset (rampSteps);
        smoother->setCurrentAndTargetValue (smoother->getTargetValue());
    }

    echoLfo.prepare (rate);

    echoMaxDelaySamples = 2.0f * oversampledSampleRate;
    echoDelay.setMaximumDelayInSamples ((int) std::lround (echoMaxDelaySamples) + 1);

    if (pitchBuffer.getNumChannels() != 4 || pitchBuffer.getNumSamples() != block)
        pitchBuffer.setSize (4, block);
    if (dynamicsBuffer.getNumChannels() != 2 || dynamicsBuffer.getNumSamples() != block)
        dynamicsBuffer.setSize (2, block);
    if (echoControl.getNumSamples() != block)
        echoControl.setSize (4, block);

    const juce::dsp::ProcessSpec followerSpec { rate, spec.maximumBlockSize, 1 };
    for (auto* follower : { &inputPeakFollower, &inputRmsFollower, &wetFollower })
        follower->prepare (followerSpec);

    lowShelfFilters.clear();
    peakFilters.clear();
    for (int ch = 0; ch < 2; ++ch)
    {
        // Two gentle fixed cuts keep the low mids from piling up once diffusion and the
        // tanks have smeared them.
        auto* shelf = lowShelfFilters.add (new juce::SingleThreadedIIRFilter());
        shelf->setCoefficients (juce::IIRCoefficients::makeLowShelf (rate, 500.0, 1.0, 0.67f));
        shelf->reset();

        auto* peak = peakFilters.add (new juce::SingleThreadedIIRFilter());
        peak->setCoefficients (juce::IIRCoefficients::makePeakFilter (rate, 600.0, 1.0, 0.75f));
        peak->reset();
    }

    shelfStates = {};
    peakStates = {};

    diffuser.setWetMix (0.67f);

    for (auto* delay : { &upDelay, &downDelay })
        applyOctaveDelaySettings (*delay);

    echoMixer.setMixingRule (juce::dsp::DryWetMixingRule::balanced);
    echoMixer.setWetMixProportion (echoWetProportion);

    plate.setBitDepth (16);
    plate.setPreDelay (0.0f);

    inputPeakFollower.setAttackTime (15.0f);
    inputRmsFollower.setAttackTime (30.0f);
    wetFollower.setAttackTime (15.0f);
}

//==============================================================================
void VlxAudioProcessor::updateProcessors()
{
    auto read = [this] (EffectValue which, float& value)
    {
        if (auto* raw = effectValues[(size_t) which])
        {
            value = raw->load();
            return true;
        }
        return false;
    };

    if (float choice = 0.0f; read (octaveValue, choice))
    {
        const auto mode = chain::octaveModeForChoice (choice);
        const auto change = chain::changeOctaveMode (octaveMode, mode, upActive, downActive);
        octaveMode = mode;
        upActive = change.upActive;
        downActive = change.downActive;

        if (change.resetUp)
            upDelay.reset();
        if (change.resetDown)
            downDelay.reset();
    }

    if (float blend = 0.0f; read (blendValue, blend))
        blendAmount = blend * 0.01f;

    if (float tone = 0.0f; read (toneValue, tone))
        toneAmount = tone * 0.01f;

    if (float size = 0.0f; read (sizeValue, size))
    {
        const auto s = size * 0.01f;
        plate.setTankSize (0.6f * s + 0.33f + 0.5f);
        plate.setEarlySize ((0.33f * s + 0.33f) * 9.0f + 1.0f);

        const auto beats = chain::beatsForSize (s);
        pitchDelayBeats = beats.pitchDelayBeats;
        echoDelayBeats = beats.echoDelayBeats;
    }

    if (float decay = 0.0f; read (decayValue, decay))
    {
        const auto d = decay * 0.01f;
        plate.setTankDecay (d);
        plate.setTankDiffusion (std::sqrt (juce::jmax (d, 0.0f)) * 0.75f + 0.25f);
        plate.setInputDiffusion (0.5f * d * 0.3f + 0.45f);
        echoFeedbackSmoother.setTargetValue (0.5f * d);
        echoWetProportion = juce::jlimit (0.0f, 1.0f, 0.15f * d + 0.15f);
        echoMixer.setWetMixProportion (echoWetProportion);
    }

    if (float mod = 0.0f; read (modValue, mod))
    {
        const auto m = mod * 0.01f;
        modAmount = m;
        const auto p = 1.0f - (1.0f - m) * (1.0f - m);

        plate.setModDepth (0.5f * p + 0.5f);
        plate.setModRate (1.25f * p + 0.25f);

        upDelay.setLfoDepth (0.33f * m);
        upDelay.setLfoRate (0.9f * m + 0.1f);
        downDelay.setLfoDepth (0.33f * m);
        downDelay.setLfoRate (0.85f * m + 0.15f);

        echoLfo.setFrequency (0.5f * m + 0.01f);
        echoDepthSmoother.setTargetValue (m);

        chorus.wetMix = 0.5f * m * m;
        chorus.update();

        const auto detune = chain::octaveDetune (m);
        downDelay.setTranspose (detune - 12.0f);
        upDelay.setTranspose (12.0f - detune);
    }

    if (float dyn = 0.0f; read (dynValue, dyn))
    {
        const auto targets = chain::dynamicsTargetsFor (dyn * 0.01f);
        duckSmoother.setTargetValue (targets.duck);
        gateSmoother.setTargetValue (targets.gate);
    }

    staticPadX = blendAmount;
    staticPadY = 0.5f * toneAmount + 0.5f;
}

void VlxAudioProcessor::setRandomSeed (juce::int64 seed) noexcept
{
    upDelay.setRandomSeed (seed);
    downDelay.setRandomSeed (seed + 104729);
    plate.setRandomSeed (seed + 2 * 104729);
}

void VlxAudioProcessor::setDelayTone (float y)
{
    const auto tone = chain::delayToneFor (y);
    upDelay.setHighpassCutoff (tone.highpassHz);
    downDelay.setHighpassCutoff (tone.highpassHz);
    upDelay.setLowpassCutoff (tone.upLowpassHz);
    downDelay.setLowpassCutoff (tone.downLowpassHz);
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
    const auto numSamples = juce::jmin ((int) block.getNumSamples(), pitchBuffer.getNumSamples());

    // The base always hands over two channels; anything else is not ours to process.
    if (block.getNumChannels() < 2)
        return;

    auto* left = block.getChannelPointer (0);
    auto* right = block.getChannelPointer (1);
    const auto spb = secondsPerBeat;
    tailSecondsPerBeat.store (spb, std::memory_order_relaxed);

    // Tempo-based times.
    pitchDelayMs = pitchDelayBeats * 1000.0f * spb;
    for (auto* delay : { &upDelay, &downDelay })
    {
        delay->baseDelayMs = pitchDelayMs;
        delay->setStereoDelayTimes();
    }

    echoDelaySamples = echoDelayBeats * oversampledSampleRate * spb;
    echoDelaySmoother.setTargetValue (echoDelaySamples);

    inputPeakFollower.setReleaseTime (1000.0f * spb * 0.5f);
    inputRmsFollower.setReleaseTime (1000.0f * spb);
    wetFollower.setReleaseTime (2000.0f * spb);

    // The pitch delays hear the input before the gate, so a gated input still feeds them.
    for (int ch = 0; ch < 4; ++ch)
        pitchBuffer.copyFrom (ch, 0, ch % 2 == 0 ? left : right, numSamples);

    if (! modulationOn)
        applyPadPosition (blendAmount, toneAmount);

    // Input envelope and gate amounts.
    auto* envelope = dynamicsBuffer.getWritePointer (0);
    auto* gate = dynamicsBuffer.getWritePointer (1);
    float largestGate = 0.0f;

    for (int n = 0; n < numSamples; ++n)
    {
        const auto sum = left[n] + right[n];
        rmsLevel = 0.5f * inputRmsFollower.processSample (sum);
        peakLevel = 0.5f * inputPeakFollower.processSample (sum);
        envelope[n] = peakLevel + rmsLevel;
        gate[n] = gateSmoother.getNextValue();
        largestGate = juce::jmax (largestGate, std::abs (gate[n]));
    }

    if (largestGate > 0.0f)
    {
        for (int n = 0; n < numSamples; ++n)
        {
            const auto gain = chain::gateGain (gate[n], envelope[n]);
            left[n] *= gain;
            right[n] *= gain;
        }
    }

    int start = 0;
    do
    {
        const auto length = chain::subBlockLength (start, numSamples, modulationOn, subBlockSize);
        processSubBlock (block, start, length);
        start += length;
    } while (start < numSamples);
}

void VlxAudioProcessor::applyPadPosition (float x, float tone)
{
    // More blend also means longer octave trails: the feedback rises from 0.25 to 0.5.
    currentBlend = x;
    pitchFeedbackAmount = 0.25f * x * x + 0.25f;
    setDelayTone (tone);
    setReverbTone (tone);
}

void VlxAudioProcessor::processSubBlock (juce::dsp::AudioBlock<float>& block, int start, int length)
{
    if (modulationOn)
    {
        const auto index = juce::jlimit (0, juce::jmax (0, modulationBuffer.getNumSamples() - 1),
                                         chain::padIndexFor (start, oversamplingFactor));
        const auto x = modulationBuffer.getNumSamples() > 0 ? modulationBuffer.getSample (0, index) : staticPadX;
        const auto y = modulationBuffer.getNumSamples() > 0 ? modulationBuffer.getSample (1, index) : staticPadY;
        applyPadPosition (x, 2.0f * y - 1.0f);
    }

    auto* left = block.getChannelPointer (0);
    auto* right = block.getChannelPointer (1);

    // Each delay works on its own copy of the input in pitchBuffer (up: channels 0-1, down:
    // 2-3); with both on they run as a pair, which gives the same output for less work.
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

    applyFixedFilters (left + start, right + start, length);

    auto subBlock = block.getSubsetChannelBlock (0, 2).getSubBlock ((size_t) start, (size_t) length);

    diffuser.process (subBlock);
    chorus.process (subBlock);
    processEcho (subBlock);
    plate.process (subBlock);

    applyDuckAndOutputGate (left, right, start, length);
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

VK_AVX_CLONES
void VlxAudioProcessor::applyFixedFilters (float* left, float* right, int length) noexcept
{
    // The arithmetic of juce::IIRFilter::processSamples, shelf then peak on each channel,
    // with the four recursions in one loop so they overlap instead of running one by one.
    const auto shelf = lowShelfFilters.getUnchecked (0)->getCoefficients();
    const auto peak = peakFilters.getUnchecked (0)->getCoefficients();
    std::array<const float*, 2> c { shelf.coefficients, peak.coefficients };
    std::array<std::array<float, 2>, 2> v1 {}, v2 {};   // [filter][channel]
    for (size_t ch = 0; ch < 2; ++ch)
    {
        v1[0][ch] = shelfStates[ch][0];
        v2[0][ch] = shelfStates[ch][1];
        v1[1][ch] = peakStates[ch][0];
        v2[1][ch] = peakStates[ch][1];
    }

    std::array<float*, 2> data { left, right };

    for (int i = 0; i < length; ++i)
    {
        for (size_t ch = 0; ch < 2; ++ch)
        {
            auto x = data[ch][i];
            for (size_t f = 0; f < 2; ++f)
            {
                const auto* k = c[f];
                const auto out = k[0] * x + v1[f][ch];
                v1[f][ch] = k[1] * x - k[3] * out + v2[f][ch];
                v2[f][ch] = k[2] * x - k[4] * out;
                x = out;
            }
            data[ch][i] = x;
        }
    }

    for (size_t ch = 0; ch < 2; ++ch)
    {
        for (size_t f = 0; f < 2; ++f)
        {
            JUCE_SNAP_TO_ZERO (v1[f][ch]);
            JUCE_SNAP_TO_ZERO (v2[f][ch]);
        }

        shelfStates[ch] = { v1[0][ch], v2[0][ch] };
        peakStates[ch] = { v1[1][ch], v2[1][ch] };
    }
}

VK_AVX_CLONES
void VlxAudioProcessor::processEcho (juce::dsp::AudioBlock<float>& subBlock)
{
    echoMixer.pushDrySamples (juce::dsp::AudioBlock<const float> (subBlock));

    auto* left = subBlock.getChannelPointer (0);
    auto* right = subBlock.getChannelPointer (1);
    const auto length = (int) subBlock.getNumSamples();

    // The two channels are pushed and read together every step, so they sit at one shared
    // ring position: the loop steps that one, from local copies, so nothing it stores into
    // the block makes it load the line's state again. The delay is held and split as the
    // line's setDelay() would, and the line takes the last one at the end.
    using EchoLine = decltype (echoDelay);
    auto cursorLeft = echoDelay.getCursor (0);
    auto cursorRight = echoDelay.getCursor (1);
    jassert (cursorLeft.read == cursorLeft.write && cursorRight.write == cursorLeft.write
             && cursorRight.read == cursorLeft.write);
    auto* const ringLeft = cursorLeft.ring;
    auto* const ringRight = cursorRight.ring;
    const auto mask = cursorLeft.mask;
    auto position = cursorLeft.write;
    const auto longest = (float) echoDelay.getMaximumDelayInSamples();
    auto held = echoDelay.getDelay();
    auto lastLeft = echoLastOutput[0], lastRight = echoLastOutput[1];

    // The smoothers and the LFO's phase step first and the LFO's sines are taken as a row;
    // only the feedback loop itself has to go sample by sample.
    auto* feedbacks = echoControl.getWritePointer (0);
    auto* bases = echoControl.getWritePointer (1);
    auto* depths = echoControl.getWritePointer (2);
    auto* sweeps = echoControl.getWritePointer (3);
    for (int n = 0; n < length; ++n)
    {
        feedbacks[n] = echoFeedbackSmoother.getNextValue();
        bases[n] = echoDelaySmoother.getNextValue();
        sweeps[n] = echoLfo.nextArgument();
        depths[n] = echoDepthSmoother.getNextValue();
    }
    for (int n = 0; n < length; ++n)
        sweeps[n] = fastmath::SineOscillator::sineOf (sweeps[n]);

    // The delays do not hang on the feedback, so they are worked out, held and split in a
    // pass that vectorises: the held delay goes over the base, its fraction over the depth
    // and its whole samples (exact as a float) over the sweep.
    const auto maximumDelay = echoMaxDelaySamples;
    for (int n = 0; n < length; ++n)
    {
        const auto delay = juce::jmin (bases[n] * (1.0f + 0.005f * depths[n] * sweeps[n]), maximumDelay);
        const auto heldDelay = juce::jlimit (0.0f, longest, delay);
        const auto whole = (float) static_cast<int> (heldDelay);
        bases[n] = heldDelay;
        depths[n] = heldDelay - whole;
        sweeps[n] = whole;
    }
    if (length > 0)
        held = bases[length - 1];

    const auto* fractions = depths;
    const auto* wholes = sweeps;
    for (int n = 0; n < length; ++n)
    {
        const auto feedback = feedbacks[n];
        const auto whole = static_cast<int> (wholes[n]);
        const auto fraction = fractions[n];

        ringLeft[position] = lastLeft * feedback + left[n];
        left[n] = lastLeft = EchoLine::readAt (ringLeft, mask, position, whole, fraction);

        ringRight[position] = lastRight * feedback + right[n];
        right[n] = lastRight = EchoLine::readAt (ringRight, mask, position, whole, fraction);

        position = (position - 1) & mask;
    }

    cursorLeft.write = cursorLeft.read = cursorRight.write = cursorRight.read = position;
    echoDelay.setCursor (0, cursorLeft);
    echoDelay.setCursor (1, cursorRight);
    echoDelay.setDelay (held);
    echoLastOutput = { lastLeft, lastRight };

    echoMixer.mixWetSamples (subBlock);
}

VK_AVX_CLONES
void VlxAudioProcessor::applyDuckAndOutputGate (float* left, float* right, int start, int length) noexcept
{
    const auto* envelope = dynamicsBuffer.getReadPointer (0) + start;
    const auto* gate = dynamicsBuffer.getReadPointer (1) + start;

    for (int n = 0; n < length; ++n)
    {
        const auto i = start + n;
        const auto duck = duckSmoother.getNextValue();

        if (duck > 0.0f)
        {
            const auto gain = chain::duckGain (duck, envelope[n]);
            left[i] *= gain;
            right[i] *= gain;
        }

        // The wet follower always runs so the output gate opens on the reverb's own level,
        // not on the input's, and never lags behind when the gate is switched on.
        const auto wetLevel = wetFollower.processSample (left[i] + right[i]);

        if (gate[n] > 0.0f)
        {
            const auto gain = chain::gateGain (gate[n], wetLevel);
            left[i] *= gain;
            right[i] *= gain;
        }
    }
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VlxAudioProcessor();
}
