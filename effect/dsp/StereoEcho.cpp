#include "effect/dsp/StereoEcho.h"
#include "framework/processor/AvxClones.h"

#include <cmath>

void StereoEcho::prepare (const juce::dsp::ProcessSpec& spec)
{
    const auto rate = spec.sampleRate;
    const auto blockSize = (int) spec.maximumBlockSize;

    line.prepare (spec);
    mixer.prepare (spec);

    const auto rampSteps = (int) std::floor (rate * glideSeconds);
    for (auto* smoother : { &feedbackSmoother, &delaySmoother, &depthSmoother })
    {
        smoother->reset (rampSteps);
        smoother->setCurrentAndTargetValue (smoother->getTargetValue());
    }

    lfo.prepare (rate);

    maximumDelaySamples = 2.0f * (float) rate;
    line.setMaximumDelayInSamples ((int) std::lround (maximumDelaySamples) + 1);

    if (controlRows.getNumSamples() != blockSize)
        controlRows.setSize (4, blockSize);

    mixer.setMixingRule (juce::dsp::DryWetMixingRule::balanced);
    mixer.setWetMixProportion (wetProportion);
}

void StereoEcho::reset() noexcept
{
    line.reset();
    echoLastOutput = { 0.0f, 0.0f };
}

void StereoEcho::setWetProportion (float proportion) noexcept
{
    wetProportion = juce::jlimit (0.0f, 1.0f, proportion);
    mixer.setWetMixProportion (wetProportion);
}

VK_AVX_CLONES
void StereoEcho::process (juce::dsp::AudioBlock<float>& block) noexcept
{
    mixer.pushDrySamples (juce::dsp::AudioBlock<const float> (block));

    auto* left = block.getChannelPointer (0);
    auto* right = block.getChannelPointer (1);
    const auto length = juce::jmin ((int) block.getNumSamples(), controlRows.getNumSamples());

    // The two channels are pushed and read together every step, so they sit at one shared
    // ring position: the loop steps that one, from local copies, so nothing it stores into
    // the block makes it load the line's state again. The delay is held and split as the
    // line's setDelay() would, and the line takes the last one at the end.
    auto cursorLeft = line.getCursor (0);
    auto cursorRight = line.getCursor (1);
    jassert (cursorLeft.read == cursorLeft.write && cursorRight.write == cursorLeft.write
             && cursorRight.read == cursorLeft.write);
    auto* const ringLeft = cursorLeft.ring;
    auto* const ringRight = cursorRight.ring;
    const auto mask = cursorLeft.mask;
    auto position = cursorLeft.write;
    const auto longest = (float) line.getMaximumDelayInSamples();
    auto held = line.getDelay();
    auto lastLeft = echoLastOutput[0], lastRight = echoLastOutput[1];

    // The smoothers and the LFO's phase step first and the LFO's sines are taken as a row;
    // only the feedback loop itself has to go sample by sample.
    auto* feedbacks = controlRows.getWritePointer (0);
    auto* bases = controlRows.getWritePointer (1);
    auto* depths = controlRows.getWritePointer (2);
    auto* sweeps = controlRows.getWritePointer (3);
    for (int n = 0; n < length; ++n)
    {
        feedbacks[n] = feedbackSmoother.getNextValue();
        bases[n] = delaySmoother.getNextValue();
        sweeps[n] = lfo.nextArgument();
        depths[n] = depthSmoother.getNextValue();
    }
    for (int n = 0; n < length; ++n)
        sweeps[n] = fastmath::SineOscillator::sineOf (sweeps[n]);

    // The delays do not hang on the feedback, so they are worked out, held and split in a
    // pass that vectorises: the held delay goes over the base, its fraction over the depth
    // and its whole samples (exact as a float) over the sweep.
    const auto maximumDelay = maximumDelaySamples;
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
        left[n] = lastLeft = Line::readAt (ringLeft, mask, position, whole, fraction);

        ringRight[position] = lastRight * feedback + right[n];
        right[n] = lastRight = Line::readAt (ringRight, mask, position, whole, fraction);

        position = (position - 1) & mask;
    }

    cursorLeft.write = cursorLeft.read = cursorRight.write = cursorRight.read = position;
    line.setCursor (0, cursorLeft);
    line.setCursor (1, cursorRight);
    line.setDelay (held);
    echoLastOutput = { lastLeft, lastRight };

    mixer.mixWetSamples (block);
}
