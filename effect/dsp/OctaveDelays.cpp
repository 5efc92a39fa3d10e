/*
 * Keeps an octave-up and an octave-down PitchShiftDelay, each running fully wet on its own stereo
 * copy of the input, and adds their outputs to the processed signal through linear gain ramps.
 * takeInput() fills the four-channel copy buffer once per host block. process() then handles one
 * stretch of that block at a time: it sets feedback, runs whichever delays the octave switch
 * leaves on, and mixes their wet output back in. The feedback and blend setters only store values,
 * and process() applies them.
 */
#include "effect/dsp/OctaveDelays.h"
#include "framework/processor/AvxClones.h"

#include <cmath>

OctaveDelays::OctaveDelays()
{
    // The two delays compute their analysis frames half an interval apart, so a host block
    // never has to carry both delays' frame work at once.
    downDelay.setHopPhase (0.5f);
}

void OctaveDelays::applyFixedSettings (PitchShiftDelay& delay)
{
    delay.stereoSpread = 0.1f;
    // The left and right loop times come from the spread and the base time, so they are recomputed
    // right after the spread changes.
    delay.setStereoDelayTimes();
    delay.driftAmount = 0.0825f;
    delay.saturationCeiling = 3.0825f;
    delay.saturationLowpass.setCutoffFrequency (15375.0f);
    // Fully wet means the delay's own dry/wet mixer is skipped; the dry signal reaches the output
    // because addDelay() adds into the stretch.
    delay.setWetMix (1.0f);
}

void OctaveDelays::prepare (const juce::dsp::ProcessSpec& spec)
{
    upDelay.prepare (spec);
    downDelay.prepare (spec);

    // At 48 kHz the 0.1 s glide is floor(4800) = 4800 steps.
    const auto rampSteps = (int) std::floor (spec.sampleRate * glideSeconds);
    for (auto* gain : { &upGain, &downGain })
    {
        gain->reset (rampSteps);
        // Any pending glide is dropped, so a freshly prepared effect starts at its target gains.
        gain->setCurrentAndTargetValue (gain->getTargetValue());
    }

    const auto blockSize = (int) spec.maximumBlockSize;
    // Reallocates only when the shape changes, so preparing again at the same block size keeps the
    // buffer.
    if (copies.getNumChannels() != 4 || copies.getNumSamples() != blockSize)
        copies.setSize (4, blockSize);

    // setStereoDelayTimes() inside uses the prepared rate to choose the shifter engine, so this
    // runs after both delays are prepared.
    for (auto* delay : { &upDelay, &downDelay })
        applyFixedSettings (*delay);
}

void OctaveDelays::reset()
{
    upDelay.reset();
    downDelay.reset();
    // Gains jump to their targets, so no glide carries across a reset.
    for (auto* gain : { &upGain, &downGain })
        gain->setCurrentAndTargetValue (gain->getTargetValue());
}

void OctaveDelays::setOctaveChoice (float choiceIndex)
{
    // Only the delays that select() reports are reset, which clears their loops, filters and
    // shifter frames.
    const auto change = octaves.select (choiceIndex);
    if (change.resetUp)
        upDelay.reset();
    if (change.resetDown)
        downDelay.reset();
}

void OctaveDelays::setModulation (const chain::OctaveDelaySettings& settings)
{
    upDelay.setLfoDepth (settings.upLfoDepth);
    upDelay.setLfoRate (settings.upLfoRate);
    downDelay.setLfoDepth (settings.downLfoDepth);
    downDelay.setLfoRate (settings.downLfoRate);
    // Transposition is only stored here; each delay passes it to its shifter at the start of its
    // next process().
    downDelay.setTranspose (settings.downTranspose);
    upDelay.setTranspose (settings.upTranspose);
}

void OctaveDelays::setLoopTime (float milliseconds)
{
    for (auto* delay : { &upDelay, &downDelay })
    {
        // Both loops share one base time; setStereoDelayTimes() splits it into left and right
        // targets, which the delays reach over their half-second glide.
        delay->baseDelayMs = milliseconds;
        delay->setStereoDelayTimes();
    }
}

void OctaveDelays::setTone (const chain::DelayTone& tone)
{
    upDelay.setHighpassCutoff (tone.highpassHz);
    downDelay.setHighpassCutoff (tone.highpassHz);
    upDelay.setLowpassCutoff (tone.upLowpassHz);
    downDelay.setLowpassCutoff (tone.downLowpassHz);
}

void OctaveDelays::setBlend (float blend, float feedback) noexcept
{
    blendAmount = blend;
    feedbackAmount = feedback;
}

void OctaveDelays::setRandomSeed (juce::int64 seed) noexcept
{
    upDelay.setRandomSeed (seed);
    // The down delay's seed is offset by a fixed amount, so its noise and wander differ from the
    // up delay's.
    downDelay.setRandomSeed (seed + 104729);
}

void OctaveDelays::takeInput (const juce::dsp::AudioBlock<float>& block) noexcept
{
    // Samples beyond the prepared block size are dropped; the block needs at least two channels.
    const auto numSamples = juce::jmin ((int) block.getNumSamples(), copies.getNumSamples());
    // ch % 2 sends channels 0 and 2 the left input and 1 and 3 the right, so each delay gets its
    // own stereo copy to process in place.
    for (int ch = 0; ch < 4; ++ch)
        copies.copyFrom (ch, 0, block.getChannelPointer ((size_t) (ch % 2)), numSamples);
}

void OctaveDelays::process (juce::dsp::AudioBlock<float>& stretch, int start)
{
    const auto length = (int) stretch.getNumSamples();
    // The switch is read once, so processing and mixing below see the same choice.
    const auto upActive = octaves.upActive, downActive = octaves.downActive;

    juce::dsp::AudioBlock<float> all (copies);
    // start offsets into the copies, so successive stretches of one host block read successive
    // samples; start + length must stay within the prepared size.
    auto upBlock = all.getSubsetChannelBlock (0, 2).getSubBlock ((size_t) start, (size_t) length);
    auto downBlock = all.getSubsetChannelBlock (2, 2).getSubBlock ((size_t) start, (size_t) length);
    // Feedback is set only on a running delay; a stopped one keeps its old target until it runs
    // again.
    if (upActive)
        upDelay.setFeedback (feedbackAmount);
    if (downActive)
        downDelay.setFeedback (feedbackAmount);

    // Each delay overwrites its copy in place, so afterwards upBlock and downBlock hold the wet
    // output that addDelay() reads.
    if (upActive && downActive)
        PitchShiftDelay::processPair (upDelay, upBlock, downDelay, downBlock);
    else if (upActive)
        upDelay.process (upBlock);
    else if (downActive)
        downDelay.process (downBlock);

    // The gains scale the blend: blend 0.5 gives 0.425 for up and 0.75 for down. A delay that is
    // off does not advance its gain, so that gain holds its last value.
    if (upActive)
        addDelay (upGain, 0.85f, 0, stretch, start);
    if (downActive)
        addDelay (downGain, 1.5f, 2, stretch, start);
}

VK_AVX_CLONES
void OctaveDelays::addDelay (Smoother& gain, float gainScale, int firstChannel, juce::dsp::AudioBlock<float>& stretch, int start) noexcept
{
    // The target is set on every call; if the blend moved, the gain glides there over
    // glideSeconds.
    gain.setTargetValue (gainScale * blendAmount);

    auto* left = stretch.getChannelPointer (0);
    auto* right = stretch.getChannelPointer (1);
    const auto length = (int) stretch.getNumSamples();
    const auto* wetLeft = copies.getReadPointer (firstChannel) + start;
    const auto* wetRight = copies.getReadPointer (firstChannel + 1) + start;

    // When the gain is steady, a constant multiplier serves every sample and no per-sample
    // smoother steps are taken.
    if (! gain.isSmoothing())
    {
        const auto g = gain.getTargetValue();
        for (int n = 0; n < length; ++n)
        {
            left[n] += wetLeft[n] * g;
            right[n] += wetRight[n] * g;
        }
        return;
    }

    // While ramping, each sample takes one step; a ramp longer than this stretch carries on into
    // the next call.
    for (int n = 0; n < length; ++n)
    {
        const auto g = gain.getNextValue();
        left[n] += wetLeft[n] * g;
        right[n] += wetRight[n] * g;
    }
}
