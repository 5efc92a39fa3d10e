#include "effect/dsp/reverb/VintagePlate.h"
#include "framework/processor/AvxClones.h"
#include "framework/processor/dsp/DampedAllpass.h"

#include "effect/dsp/FastMath.h"

#include <algorithm>
#include <cmath>

const float VintagePlate::erTimes[2][numEarlyTaps] = {
    { 0.00430839f, 0.0215193f, 0.0268254f, 0.0272336f, 0.0460317f, 0.0574376f },
    { 0.00430839f, 0.022517f, 0.0270295f, 0.0300227f, 0.0487302f, 0.0589342f }
};

const float VintagePlate::erGains[2][numEarlyTaps] = {
    { 0.42f, 0.504f, 0.379f, 0.38f, 0.298f, 0.192f },
    { 0.42f, 0.49f, 0.38f, 0.346f, 0.272f, 0.192f }
};

// Left diffusers 0-3, right 4-7; the two sides differ slightly so they decorrelate.
const float VintagePlate::diffuserTimes[8] = { 0.00470414f, 0.00366251f, 0.0126676f, 0.00937468f,
                                               0.00477134f, 0.00359531f, 0.0127348f, 0.00930748f };

namespace
{
// The longest early-reflection tap, with a little headroom.
constexpr float longestEarlyTapSeconds = 0.589342f;
constexpr float longestPreDelaySeconds = 0.5f;

float limitDelay (float delay, int maximum) noexcept
{
    return juce::jlimit (0.0f, (float) maximum, delay);
}
} // namespace

VintagePlate::VintagePlate()
{
    // Starting at the LFO's own rate keeps it from sweeping down from JUCE's 440 Hz default
    // at the first preparation, which would warble the tank audibly.
    lfo.setFrequency (modRate, true);

    wanderRandom.setSeed (1);
    jitterRandom.setSeed (1);
    wanderRandom.setSeedRandomly();
    jitterRandom.setSeedRandomly();
}

float VintagePlate::tankDecayGain (float decay) noexcept
{
    return std::log2 (2.25f * decay + 1.0f) * 0.397059f + 0.125f;
}

void VintagePlate::prepare (const juce::dsp::ProcessSpec& spec)
{
    const auto rate = spec.sampleRate;
    const auto numChannels = juce::jlimit (1, 2, (int) spec.numChannels);

    decimation = std::max (1, (int) std::nearbyint (rate / maxInternalRate));
    internalRate = rate / decimation;
    internalRateFloat = (float) internalRate;

    filterCutoff = internalRate <= 20000.0 ? internalRateFloat * cutoffRatio : cutoffCeiling;

    // Three biquads with the pole angles of a sixth-order Butterworth.
    std::array<juce::dsp::IIR::Coefficients<float>::Ptr, 3> sectionCoefficients;
    for (int k = 0; k < 3; ++k)
    {
        const auto q = 1.0 / (2.0 * std::cos ((2 * k + 1) * juce::MathConstants<double>::pi / 12.0));
        sectionCoefficients[(size_t) k] = juce::dsp::IIR::Coefficients<float>::makeLowPass (rate, filterCutoff, (float) q);
    }

    sectionsPerChannel = 3;
    decimationFilters.clear();
    interpolationFilters.clear();
    const juce::dsp::ProcessSpec monoFullRate { rate, spec.maximumBlockSize, 1 };

    for (int ch = 0; ch < numChannels; ++ch)
    {
        for (int section = 0; section < sectionsPerChannel; ++section)
        {
            for (auto* filters : { &decimationFilters, &interpolationFilters })
            {
                auto* filter = filters->add (new Section (sectionCoefficients[(size_t) section]));
                filter->prepare (monoFullRate);
                filter->reset();
            }
        }
    }

    // A channel the plate is not prepared for keeps zero coefficients, and so zero states.
    preparedChannels = numChannels;
    decimationCascade = {};
    interpolationCascade = {};
    for (int ch = 0; ch < numChannels; ++ch)
    {
        for (int section = 0; section < sectionsPerChannel; ++section)
        {
            const auto index = ch * sectionsPerChannel + section;
            decimationCascade.setCoefficients (section, ch, decimationFilters.getUnchecked (index)->coefficients->getRawCoefficients());
            interpolationCascade.setCoefficients (section, ch, interpolationFilters.getUnchecked (index)->coefficients->getRawCoefficients());
        }
    }

    lowPass.prepare (rate);
    highPass.prepare (rate);
    lowCutoffSmoother.reset ((int) std::floor (0.1 * rate));
    highCutoffSmoother.reset ((int) std::floor (0.1 * rate));

    const juce::dsp::ProcessSpec coreSpec { internalRate, spec.maximumBlockSize, 2 };
    lfo.prepare (internalRate);
    wanderFilter.prepare (internalRate);
    jitterFilter.prepare (internalRate);
    seedRandomSources();
    erDelay.prepare (coreSpec);
    preDelay.prepare (coreSpec);

    for (auto& diffuser : diffusers)
    {
        diffuser.prepare (internalRate);
    }

    preDelay.setMaximumDelayInSamples ((int) std::round (longestPreDelaySeconds * internalRate));
    erDelay.setMaximumDelayInSamples ((int) std::round (longestEarlyTapSeconds * internalRate + 5.0));

    leftTank.prepare (coreSpec);
    rightTank.prepare (coreSpec);

    const auto coreRampSteps = (int) std::floor (0.1 * internalRate);
    for (auto* smoother : { &preDelaySmoother, &erScaleSmoother, &modDepthSmoother, &tankSizeSmoother,
                            &tankDecaySmoother, &tankDiffusionSmoother, &tankHighpassSmoother, &tankDampingSmoother })
        smoother->reset (coreRampSteps);

    setModRate (modRate);
    setBitDepth (bitDepth);
    highPass.setCutoffFrequency (lowCutoff);
    lowPass.setCutoffFrequency (highCutoff);

    erDelay.setDelay (1.0f);
    erReadDelay = 1;
    scaledTapsValid = false;
    preDelay.setDelay (limitDelay (preDelaySeconds * internalRateFloat, preDelay.getMaximumDelayInSamples()));

    for (size_t i = 0; i < diffusers.size(); ++i)
        diffusers[i].setDelay (diffuserTimes[i] * internalRateFloat);

    inputDiffusionChanged.store (true);
    settleTanks();
    clearCoreCounters();
}

void VintagePlate::settleTanks() noexcept
{
    for (auto* tank : { &leftTank, &rightTank })
    {
        tank->setDecay (tankDecayGain (tankDecay));
        tank->setDiffusion (tankDiffusion);
        tank->setOutputHighpass (tankHighpassHz);
        tank->setDamping (tankDamping);
    }
}

void VintagePlate::clearCoreCounters() noexcept
{
    holdCounter = 0;
    corePosition = 0;
    coreSample = { 0.0f, 0.0f };
    erSum = { 0.0f, 0.0f };
    wanderCounter = 0;
}

void VintagePlate::reset() noexcept
{
    decimationCascade.reset();
    interpolationCascade.reset();
    highPass.reset();
    lowPass.reset();
    lowCutoffSmoother.setCurrentAndTargetValue (lowCutoff);
    highCutoffSmoother.setCurrentAndTargetValue (highCutoff);
    highPass.setCutoffFrequency (lowCutoff);
    lowPass.setCutoffFrequency (highCutoff);

    preDelay.reset();
    erDelay.reset();
    for (auto& diffuser : diffusers)
        diffuser.reset();
    leftTank.reset();
    rightTank.reset();
    lfo.reset();
    wanderFilter.reset();
    jitterFilter.reset();

    for (auto [smoother, value] : { std::pair (&preDelaySmoother, preDelaySeconds), std::pair (&erScaleSmoother, erScale),
                                    std::pair (&modDepthSmoother, modDepth), std::pair (&tankSizeSmoother, tankSize),
                                    std::pair (&tankDecaySmoother, tankDecay), std::pair (&tankDiffusionSmoother, tankDiffusion),
                                    std::pair (&tankHighpassSmoother, tankHighpassHz), std::pair (&tankDampingSmoother, tankDamping) })
        smoother->setCurrentAndTargetValue (value);

    preDelay.setDelay (limitDelay (preDelaySeconds * internalRateFloat, preDelay.getMaximumDelayInSamples()));
    erDelay.setDelay (1.0f);
    erReadDelay = 1;
    scaledTapsValid = false;
    settleTanks();
    clearCoreCounters();
    wanderValue = wanderTarget = 0.0f;
}

void VintagePlate::setModRate (float hz) noexcept
{
    modRate = hz;
    lfo.setFrequency (hz);
    jitterFilter.setCutoffFrequency (0.25f * hz);
    wanderPeriod = hz > 0.0f ? std::max (1, (int) std::round (internalRateFloat / hz)) : 1;
}

void VintagePlate::setFilterCutoffs (float lowHz, float highHz) noexcept
{
    lowCutoff = lowHz;
    highCutoff = highHz;
    lowCutoffSmoother.setTargetValue (lowHz);
    highCutoffSmoother.setTargetValue (highHz);
}

void VintagePlate::setEarlySize (float scale) noexcept       { erScale = scale;         erScaleSmoother.setTargetValue (scale); }
void VintagePlate::setTankSize (float size) noexcept         { tankSize = size;         tankSizeSmoother.setTargetValue (size); }
void VintagePlate::setTankDecay (float decay) noexcept       { tankDecay = decay;       tankDecaySmoother.setTargetValue (decay); }
void VintagePlate::setTankDiffusion (float diffusion) noexcept { tankDiffusion = diffusion; tankDiffusionSmoother.setTargetValue (diffusion); }
void VintagePlate::setTankHighpass (float hz) noexcept       { tankHighpassHz = hz;     tankHighpassSmoother.setTargetValue (hz); }
void VintagePlate::setTankDamping (float damping) noexcept    { tankDamping = damping;   tankDampingSmoother.setTargetValue (damping); }
void VintagePlate::setModDepth (float depth) noexcept        { modDepth = depth;        modDepthSmoother.setTargetValue (depth); }
void VintagePlate::setPreDelay (float seconds) noexcept      { preDelaySeconds = seconds; preDelaySmoother.setTargetValue (seconds); }

void VintagePlate::setInputDiffusion (float diffusion) noexcept
{
    inputDiffusion = diffusion;
    inputDiffusionChanged.store (true);
}

void VintagePlate::setBitDepth (int bits) noexcept
{
    bitDepth = juce::jlimit (1, 24, bits);
    gridScale = std::exp2 ((float) bitDepth) * 0.5f;
    gridScaleReciprocal = 1.0f / gridScale;
}

void VintagePlate::setRandomSeed (juce::int64 seed) noexcept
{
    fixedSeed = seed;
    hasFixedSeed = true;
    seedRandomSources();
}

void VintagePlate::seedRandomSources() noexcept
{
    if (! hasFixedSeed)
    {
        wanderRandom.setSeedRandomly();
        jitterRandom.setSeedRandomly();
        return;
    }

    wanderRandom.setSeed (fixedSeed);
    jitterRandom.setSeed (fixedSeed + 7919);
}

void VintagePlate::updateDiffuserCoefficients() noexcept
{
    const auto gain = juce::jlimit (0.0f, 1.0f, inputDiffusion);
    // The last diffuser of each side is a little thinner so transients keep some edge.
    const auto lastGain = juce::jlimit (0.0f, 1.0f, 0.8f * inputDiffusion);
    const auto damping = juce::jlimit (0.0f, 1.0f, inputDiffusionDamping);

    for (size_t i = 0; i < diffusers.size(); ++i)
    {
        diffusers[i].setGain ((i == 3 || i == 7) ? lastGain : gain);
        diffusers[i].setDampingAmount (damping);
    }
}

VK_AVX_CLONES
void VintagePlate::process (juce::dsp::AudioBlock<float> block) noexcept
{
    const auto numSamples = block.getNumSamples();
    const auto numChannels = std::min ((int) block.getNumChannels(), preparedChannels);

    if (numChannels == 0 || numSamples == 0)
        return;

    // The all-pass loops inside the core keep recirculating their own fading feedback
    // within a block, so snapping states between blocks alone cannot keep them out of the
    // denormal range; flushing in hardware keeps the tail as cheap as the signal.
    const juce::ScopedNoDenormals noDenormals;

    // A plain load first: the exchange is a locked read-modify-write, and the effect calls
    // in short sub-blocks while the flag is rarely set.
    if (inputDiffusionChanged.load (std::memory_order_relaxed) && inputDiffusionChanged.exchange (false))
        updateDiffuserCoefficients();

    if (numChannels > 1)
        processChannels<2u> (block);
    else
        processChannels<1u> (block);

    snapStatesToZero();
}

namespace
{
using Lanes = VintagePlate::Lanes;

/** A left and a right input diffuser stepped with a channel a lane: the very arithmetic of
    BasicDiffuseDelay::Stepper::process() at a whole delay, lane by lane. Their coefficients
    are read once, as nothing changes them while the core runs. */
struct DiffuserPair
{
    DiffuserPair (VintagePlate::Diffuser& leftElement, VintagePlate::Diffuser& rightElement, juce::uint32 firstPosition) noexcept
        : left (leftElement), right (rightElement),
          gain (left.gain, right.gain, 0.0f, 0.0f),
          smoothing (left.smoothing, right.smoothing, 0.0f, 0.0f),
          remainder (Lanes (1.0f) - smoothing),
          allpass { { left.state, right.state, 0.0f, 0.0f }, { left.feedbackTerm, right.feedbackTerm, 0.0f, 0.0f } },
          lastInput (left.lastInput, right.lastInput, 0.0f, 0.0f),
          leftLine (LockstepRing::of (left.delayLine, 0, firstPosition)),
          rightLine (LockstepRing::of (right.delayLine, 0, firstPosition)),
          position (firstPosition),
          leftDelay ((juce::uint32) left.delayLine.getWholeDelay()), rightDelay ((juce::uint32) right.delayLine.getWholeDelay())
    {
    }

    Lanes process (Lanes input) noexcept
    {
        lastInput = input;
        const auto pushed = allpass.lineInput (input);
        leftLine.at (position) = pushed[0];
        rightLine.at (position) = pushed[1];
        const Lanes delayed (leftLine.at (position + leftDelay), rightLine.at (position + rightDelay), 0.0f, 0.0f);
        --position;
        return allpass.process (input, delayed, gain, smoothing, remainder);
    }

    void store() noexcept
    {
        const auto hand = [this] (VintagePlate::Diffuser& element, const LockstepRing& line, int lane)
        {
            line.handBack (element.delayLine, 0, position);
            element.state = element.lastOutput = allpass.state[lane];
            element.feedbackTerm = allpass.feedback[lane];
            element.lastInput = lastInput[lane];
        };
        hand (left, leftLine, 0);
        hand (right, rightLine, 1);
    }

    VintagePlate::Diffuser& left;
    VintagePlate::Diffuser& right;
    Lanes gain, smoothing, remainder;
    vkdsp::DampedAllpass<Lanes> allpass;
    Lanes lastInput;
    LockstepRing leftLine, rightLine;
    juce::uint32 position, leftDelay, rightDelay;
};
} // namespace

template <size_t numChannels>
inline void VintagePlate::processChannels (juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto numSamples = block.getNumSamples();
    std::array<float*, numChannels> samples {};
    for (size_t ch = 0; ch < numChannels; ++ch)
        samples[ch] = block.getChannelPointer (ch);

    // A call with fewer channels than the plate was prepared for leaves the other channel's
    // cascade states as they are.
    const auto keepSecondChannel = numChannels < (size_t) preparedChannels;
    Cascade::ChannelStates keptDecimation {}, keptInterpolation {};
    if (keepSecondChannel)
    {
        keptDecimation = decimationCascade.getStates (1);
        keptInterpolation = interpolationCascade.getStates (1);
    }

    // The tone filters run with a channel a lane (a mono block's second lane holds zeros and
    // is never handed back).
    const auto channelPair = [] (float first, float second) { return Lanes (first, numChannels > 1 ? second : 0.0f, 0.0f, 0.0f); };
    auto highPassState = channelPair (highPass.state[0], highPass.state[numChannels - 1]);
    auto lowPassState = channelPair (lowPass.state[0], lowPass.state[numChannels - 1]);

    // Every filter keeps its own state, so running band-limiting, core and smoothing as three
    // passes over a chunk gives the same samples as one pass each; the core's steps then run
    // back to back with their delay lines and states held in registers.
    float* const frames = cascadeFrames.data();
    for (size_t chunkStart = 0; chunkStart < numSamples; chunkStart += coreChunkSize)
    {
        const auto chunkLength = std::min (coreChunkSize, numSamples - chunkStart);
        const auto firstHoldCount = holdCounter;

        for (size_t i = chunkStart; i < chunkStart + chunkLength; ++i)
        {
            // While the tone glides both cutoffs usually move, and then one paired update
            // costs about what one alone would.
            const auto lowMoving = lowCutoffSmoother.isSmoothing();
            const auto highMoving = highCutoffSmoother.isSmoothing();
            if (lowMoving && highMoving)
                OnePole::setCutoffFrequencies (highPass, lowCutoffSmoother.getNextValue(),
                                               lowPass, highCutoffSmoother.getNextValue());
            else if (lowMoving)
                highPass.setCutoffFrequency (lowCutoffSmoother.getNextValue());
            else if (highMoving)
                lowPass.setCutoffFrequency (highCutoffSmoother.getNextValue());

            const auto x = channelPair (samples[0][i], samples[numChannels - 1][i]);
            const auto highPassed = x - onePoleTptLowpass (x, Lanes (highPass.G), highPassState);
            const auto band = onePoleTptLowpass (highPassed, Lanes (lowPass.G), lowPassState);
            std::memcpy (frames + 2 * (i - chunkStart), &band.v, 2 * sizeof (float));
        }

        decimationCascade.process (frames, (int) chunkLength, [frames] (int i, Cascade::Value y)
        {
            frames[2 * i] = y[Cascade::outputLane (0)];
            frames[2 * i + 1] = y[Cascade::outputLane (1)];
        });

        // The core takes the samples where the hold count is zero.
        int steps = 0;
        const auto every = (size_t) decimation;
        for (auto i = (every - (size_t) holdCounter) % every; i < chunkLength; i += every)
        {
            coreInput[0][(size_t) steps] = frames[2 * i];
            coreInput[1][(size_t) steps] = frames[2 * i + numChannels - 1];
            ++steps;
        }
        holdCounter = (int) (((size_t) holdCounter + chunkLength) % every);

        // Each core output is held for `decimation` samples, the last one from before too.
        auto held = coreSample;
        runCoreSteps (steps);

        auto holdCount = firstHoldCount;
        size_t step = 0;
        for (size_t i = 0; i < chunkLength; ++i)
        {
            if (holdCount == 0)
            {
                held = { coreOutput[0][step], coreOutput[1][step] };
                ++step;
            }

            if (++holdCount >= decimation)
                holdCount = 0;

            // One store for the frame, so the cascade's load of it can be forwarded.
            const auto frame = numChannels > 1 ? Lanes (held[0], held[1], 0.0f, 0.0f)
                                               : Lanes (0.5f * (held[0] + held[1]), 0.0f, 0.0f, 0.0f);
            std::memcpy (frames + 2 * i, &frame.v, 2 * sizeof (float));
        }

        auto* const left = samples[0] + chunkStart;
        auto* const right = samples[numChannels - 1] + chunkStart;
        interpolationCascade.process (frames, (int) chunkLength, [left, right] (int i, Cascade::Value y)
        {
            left[i] = y[Cascade::outputLane (0)];
            if constexpr (numChannels > 1)
                right[i] = y[Cascade::outputLane (1)];
            else
                juce::ignoreUnused (right);
        });
    }

    if (keepSecondChannel)
    {
        decimationCascade.setStates (1, keptDecimation);
        interpolationCascade.setStates (1, keptInterpolation);
    }

    for (size_t ch = 0; ch < numChannels; ++ch)
    {
        highPass.state[ch] = highPassState[(int) ch];
        lowPass.state[ch] = lowPassState[(int) ch];
    }
}

void VintagePlate::updateEarlyTaps (float earlyScale) noexcept
{
    for (size_t c = 0; c < 2; ++c)
        for (size_t tap = 0; tap < (size_t) numEarlyTaps; ++tap)
            scaledTapDelays[c][tap] = (int) roundHalfAwayFromZero (erTimes[c][tap] * earlyScale * internalRateFloat);

    scaledTapsEarlyScale = earlyScale;
    scaledTapsValid = true;

    earlyTapsPlaced = true;
    for (auto& channelTaps : scaledTapDelays)
        for (auto scaled : channelTaps)
            earlyTapsPlaced = earlyTapsPlaced && scaled >= 0;

    if (earlyTapsPlaced)
    {
        const auto erMaximum = erDelay.getMaximumDelayInSamples();
        for (size_t c = 0; c < 2; ++c)
            for (size_t tap = 0; tap < (size_t) numEarlyTaps; ++tap)
                earlyTapDelays[c][tap] = std::min (scaledTapDelays[c][tap], erMaximum);
    }
}

void VintagePlate::resolveEarlyTaps (size_t channel, int& earlyDelay, std::array<int, numEarlyTaps>& delays) noexcept
{
    const auto erMaximum = erDelay.getMaximumDelayInSamples();
    for (size_t tap = 0; tap < (size_t) numEarlyTaps; ++tap)
    {
        // A negative position leaves the line where the previous tap set it.
        if (const auto scaled = scaledTapDelays[channel][tap]; scaled >= 0)
        {
            earlyDelay = std::min (scaled, erMaximum);
            earlyTapDelays[channel][tap] = earlyDelay;
        }
        delays[tap] = earlyDelay;
    }
}

void VintagePlate::runCoreSteps (int numSteps) noexcept
{
    if (numSteps == 0)
        return;

    // Nothing feeds back from the tank into the input side, so all the steps' tank inputs can
    // be worked out first: each loop then keeps its own states in registers.
    runInputSteps (numSteps);
    runTankSteps (numSteps);
}

namespace
{
/** Calls fn (samples, offset, length) for the runs of ring memory that positions first ..
    first + count - 1 cover, so a loop over them reads or writes contiguous samples. */
template <typename Fn>
void forEachRun (const LockstepRing& ring, juce::uint32 first, size_t count, Fn&& fn) noexcept
{
    for (size_t done = 0; done < count;)
    {
        const auto index = (first + (juce::uint32) done) & ring.mask;
        const auto run = std::min (count - done, (size_t) ring.mask + 1 - (size_t) index);
        fn (ring.samples + index, done, run);
        done += run;
    }
}

/** out[j] = roundHalfAwayFromZero (input[count - 1 - j] * scale): a run taken in reverse and
    put on the grid, four at a time where the lanes allow (the lane form rounds alike). */
forcedinline void quantiseReversed (const float* input, float scale, float* out, size_t count) noexcept
{
    size_t j = 0;
    const Lanes scales (scale);
    for (; j + 4 <= count; j += 4)
    {
        const auto forwards = Lanes::load (input + count - 4 - j);
        VintagePlate::roundHalfAwayFromZero (vkdsp::shuffle<3, 2, 1, 0> (forwards, forwards) * scales).store (out + j);
    }
    for (; j < count; ++j)
        out[j] = VintagePlate::roundHalfAwayFromZero (input[count - 1 - j] * scale);
}
} // namespace

bool VintagePlate::canBatchInputSteps (size_t numSteps) noexcept
{
    // While nothing on the input side glides, every step reads its lines at the same delays;
    // a call's writes can then all go in before its reads, provided no read of the call
    // reaches around the ring onto a position the same call writes.
    if (erScaleSmoother.isSmoothing() || preDelaySmoother.isSmoothing() || ! scaledTapsValid
        || ! earlyTapsPlaced || ! (erScaleSmoother.getTargetValue() == scaledTapsEarlyScale))
        return false;

    for (int ch = 0; ch < 2; ++ch)
    {
        const auto preRing = (size_t) preDelay.getCursor (ch).mask + 1;
        const auto earlyRing = (size_t) erDelay.getCursor (ch).mask + 1;
        if ((size_t) preDelay.getWholeDelay() + numSteps > preRing)
            return false;
        for (auto delay : earlyTapDelays[(size_t) ch])
            if ((size_t) delay + numSteps > earlyRing)
                return false;
    }
    return true;
}

VK_AVX_CLONES
void VintagePlate::runInputSteps (int numSteps) noexcept
{
    // Each element of the input side feeds only the next, so each runs over all the steps in
    // its own loop with only its own state held, a channel a lane where the arithmetic allows.
    std::array<Lanes, coreChunkSize> stage;
    const auto steps = (size_t) numSteps;

    const auto firstPosition = corePosition;

    if (canBatchInputSteps (steps))
    {
        // Each channel's pre-delay and early reflections in turn over all the steps, in ring
        // order (the rings run backwards, so index j holds step steps - 1 - j): the quantised
        // inputs go into the pre-delay, its outputs come out and go into the early line, and
        // each tap adds its weighted run in one pass, the very sums a step at a time gives.
        alignas (32) std::array<std::array<float, coreChunkSize>, 2> delayedRun, earlyRun;
        alignas (32) std::array<float, coreChunkSize> quantisedRun;
        const auto last = firstPosition - (juce::uint32) (steps - 1);
        const auto preDelayWhole = (juce::uint32) preDelay.getWholeDelay();

        for (size_t c = 0; c < 2; ++c)
        {
            const auto preLine = LockstepRing::of (preDelay, (int) c, firstPosition);
            const auto earlyLine = LockstepRing::of (erDelay, (int) c, firstPosition);
            auto& delayed = delayedRun[c];
            auto& early = earlyRun[c];

            quantiseReversed (coreInput[c].data(), gridScale, quantisedRun.data(), steps);

            forEachRun (preLine, last, steps, [&] (float* ring, size_t offset, size_t length)
                        { std::copy (quantisedRun.data() + offset, quantisedRun.data() + offset + length, ring); });
            forEachRun (preLine, last + preDelayWhole, steps, [&] (float* ring, size_t offset, size_t length)
                        { std::copy (ring, ring + length, delayed.data() + offset); });
            forEachRun (earlyLine, last, steps, [&] (float* ring, size_t offset, size_t length)
                        { std::copy (delayed.data() + offset, delayed.data() + offset + length, ring); });

            std::fill (early.begin(), early.begin() + (std::ptrdiff_t) steps, 0.0f);
            for (size_t tap = 0; tap < (size_t) numEarlyTaps; ++tap)
            {
                const auto gain = erGains[c][tap];
                forEachRun (earlyLine, last + (juce::uint32) earlyTapDelays[c][tap], steps,
                            [&] (const float* ring, size_t offset, size_t length)
                            {
                                auto* sum = early.data() + offset;
                                for (size_t i = 0; i < length; ++i)
                                    sum[i] += ring[i] * gain;
                            });
            }
        }

        // Four steps of a channel at a time, then the channels paired up a step a register.
        size_t j = 0;
        const Lanes half (0.5f), zero {};
        const auto mixedRun = [&] (size_t c)
        {
            return roundHalfAwayFromZero ((Lanes::load (earlyRun[c].data() + j) + Lanes::load (delayedRun[c].data() + j)) * half);
        };
        for (; j + 4 <= steps; j += 4)
        {
            const auto left = mixedRun (0), right = mixedRun (1);
            const auto first = vkdsp::shuffle<0, 4, 1, 5> (left, right), second = vkdsp::shuffle<2, 6, 3, 7> (left, right);
            const auto n = steps - 1 - j;
            stage[n] = vkdsp::shuffle<0, 1, 4, 5> (first, zero);
            stage[n - 1] = vkdsp::shuffle<2, 3, 6, 7> (first, zero);
            stage[n - 2] = vkdsp::shuffle<0, 1, 4, 5> (second, zero);
            stage[n - 3] = vkdsp::shuffle<2, 3, 6, 7> (second, zero);
        }
        for (; j < steps; ++j)
            stage[steps - 1 - j] = roundHalfAwayFromZero ((Lanes (earlyRun[0][j], earlyRun[1][j], 0.0f, 0.0f)
                                                           + Lanes (delayedRun[0][j], delayedRun[1][j], 0.0f, 0.0f)) * half);

        const auto position = firstPosition - (juce::uint32) steps;
        for (int ch = 0; ch < 2; ++ch)
        {
            LockstepRing::of (preDelay, ch, firstPosition).handBack (preDelay, ch, position);
            LockstepRing::of (erDelay, ch, firstPosition).handBack (erDelay, ch, position);
        }
        erDelay.setDelay ((float) earlyTapDelays[1][numEarlyTaps - 1]);
        erSum = { earlyRun[0][0], earlyRun[1][0] };
    }
    else
    {
        std::array<LockstepRing, 2> preDelayLines { LockstepRing::of (preDelay, 0, firstPosition),
                                                    LockstepRing::of (preDelay, 1, firstPosition) };
        std::array<LockstepRing, 2> earlyLines { LockstepRing::of (erDelay, 0, firstPosition),
                                                 LockstepRing::of (erDelay, 1, firstPosition) };
        auto position = firstPosition;
        auto earlySmoother = erScaleSmoother;
        auto preDelayWhole = preDelay.getWholeDelay();
        auto earlyDelay = (int) erDelay.getDelay();
        std::array<float, 2> earlySum = erSum;

        for (size_t n = 0; n < steps; ++n)
        {
            earlySum = { 0.0f, 0.0f };

            const auto earlyScale = earlySmoother.getNextValue();
            if (! scaledTapsValid || earlyScale != scaledTapsEarlyScale)
                updateEarlyTaps (earlyScale);

            std::array<float, 2> delayed {};
            for (size_t c = 0; c < 2; ++c)
            {
                const auto quantised = roundHalfAwayFromZero (coreInput[c][n] * gridScale);

                if (preDelaySmoother.isSmoothing())
                {
                    preDelay.setDelay (limitDelay (preDelaySmoother.getNextValue() * internalRateFloat,
                                                   preDelay.getMaximumDelayInSamples()));
                    preDelayWhole = preDelay.getWholeDelay();
                }

                const auto& preLine = preDelayLines[c];
                preLine.at (position) = quantised;
                delayed[c] = preLine.at (position + (juce::uint32) preDelayWhole);

                // The line only ever holds whole delays here, so the taps read whole samples and
                // the line takes the last tap's delay once, as setting it tap by tap would leave it.
                std::array<int, numEarlyTaps> resolvedDelays;
                if (! earlyTapsPlaced)
                    resolveEarlyTaps (c, earlyDelay, resolvedDelays);
                const auto& tapDelays = earlyTapsPlaced ? earlyTapDelays[c] : resolvedDelays;

                const auto& earlyLine = earlyLines[c];
                earlyLine.at (position) = delayed[c];
                for (size_t tap = 0; tap < (size_t) numEarlyTaps - 1; ++tap)
                    earlySum[c] += earlyLine.at (position + (juce::uint32) tapDelays[tap]) * erGains[c][tap];
                earlyDelay = tapDelays[numEarlyTaps - 1];
                earlySum[c] += earlyLine.at (position + (juce::uint32) earlyDelay) * erGains[c][numEarlyTaps - 1];
            }
            --position;

            stage[n] = roundHalfAwayFromZero ((Lanes (earlySum[0], earlySum[1], 0.0f, 0.0f) + Lanes (delayed[0], delayed[1], 0.0f, 0.0f))
                                              * Lanes (0.5f));
        }

        for (int ch = 0; ch < 2; ++ch)
        {
            preDelayLines[(size_t) ch].handBack (preDelay, ch, position);
            earlyLines[(size_t) ch].handBack (erDelay, ch, position);
        }
        erDelay.setDelay ((float) earlyDelay);
        erScaleSmoother = earlySmoother;
        erSum = earlySum;
    }

    // The two channels' input diffusers run side by side, a channel a lane.
    for (size_t k = 0; k < 4; ++k)
    {
        DiffuserPair pair (diffusers[k], diffusers[k + 4], firstPosition);
        for (size_t n = 0; n < steps; ++n)
            stage[n] = pair.process (stage[n]);
        pair.store();
    }

    corePosition = firstPosition - (juce::uint32) steps;

    // The last diffuser also sets the level into the tank: the denser the diffusion, the
    // more the all-passes have already spread the energy, so less goes in.
    const Lanes level (2.0f * (1.0f - inputDiffusion));
    size_t n = 0;
    // Two steps a register, four steps split back into the channels.
    for (; n + 4 <= steps; n += 4)
    {
        const auto first = roundHalfAwayFromZero (level * vkdsp::shuffle<0, 1, 4, 5> (stage[n], stage[n + 1]));
        const auto second = roundHalfAwayFromZero (level * vkdsp::shuffle<0, 1, 4, 5> (stage[n + 2], stage[n + 3]));
        vkdsp::shuffle<0, 2, 4, 6> (first, second).store (tankInput[0].data() + n);
        vkdsp::shuffle<1, 3, 5, 7> (first, second).store (tankInput[1].data() + n);
    }
    for (; n < steps; ++n)
    {
        const auto intoTank = roundHalfAwayFromZero (level * stage[n]);
        tankInput[0][n] = intoTank[0];
        tankInput[1][n] = intoTank[1];
    }
}

VK_AVX_CLONES
void VintagePlate::runTankSteps (int numSteps) noexcept
{
    ReverbTank::Stepper left (leftTank), right (rightTank);
    auto wander = wanderFilter, jitter = jitterFilter;
    InlineRandom wanderNoise (wanderRandom), jitterNoise (jitterRandom);
    auto phase = lfo;
    auto depthSmoother = modDepthSmoother, sizeSmoother = tankSizeSmoother;
    auto wanderStep = wanderCounter;
    auto wanderGoal = wanderTarget, wanderLevel = wanderValue;
    std::array<float, 2> sample = coreSample;

    for (size_t n = 0; n < (size_t) numSteps; ++n)
    {
        if (wanderStep == 0)
        {
            wander.setCutoffFrequency (modRate);
            wanderGoal = 2.0f * std::min (wanderNoise.nextFloat(), 0.9999999f) - 1.0f;
        }

        wanderLevel = wander.lowpass (0, wanderGoal)
                    + jitter.lowpass (0, jitterNoise.nextFloat() * 0.005f - 0.0025f);

        if (++wanderStep >= wanderPeriod)
            wanderStep = 0;

        // A triangle that starts at +1 and reaches -1 half a cycle later.
        const auto x = phase.next();
        const auto triangle = 2.0f * std::abs (2.0f * (x + 3.1415927f) / 6.2831855f - 1.0f) - 1.0f;
        const auto depth = depthSmoother.getNextValue();
        const auto modulation = (0.5f * wanderLevel + triangle) * depth * modScale;
        leftTank.setModulation (modulation);
        rightTank.setModulation (modulation);

        const auto size = sizeSmoother.getNextValue();
        leftTank.setSize (size);
        rightTank.setSize (size);

        // Settings at rest cost nothing; a moving one reaches both halves, left first.
        if (tankDiffusionSmoother.isSmoothing())
        {
            const auto value = tankDiffusionSmoother.getNextValue();
            leftTank.setDiffusion (value);
            rightTank.setDiffusion (value);
        }
        if (tankDecaySmoother.isSmoothing())
        {
            const auto gain = tankDecayGain (tankDecaySmoother.getNextValue());
            leftTank.setDecay (gain);
            rightTank.setDecay (gain);
        }
        if (tankHighpassSmoother.isSmoothing())
        {
            leftTank.setOutputHighpass (tankHighpassSmoother.getNextValue());
            rightTank.takeOutputHighpassFrom (leftTank);
        }
        if (tankDampingSmoother.isSmoothing())
        {
            leftTank.setDamping (tankDampingSmoother.getNextValue());
            rightTank.takeDampingFrom (leftTank);
        }

        left.pushSample (roundHalfAwayFromZero (right.getTankOutput()) + tankInput[0][n]);
        right.pushSample (roundHalfAwayFromZero (left.getTankOutput()) + tankInput[1][n]);

        const auto output = roundHalfAwayFromZero (Lanes (left.getTapSumA(), left.getTapSumB(), 0.0f, 0.0f)
                                                   + Lanes (right.getTapSumB(), right.getTapSumA(), 0.0f, 0.0f))
                          * Lanes (gridScaleReciprocal);
        sample = { output[0], output[1] };
        coreOutput[0][n] = sample[0];
        coreOutput[1][n] = sample[1];
    }

    left.store();
    right.store();
    wanderFilter = wander;
    jitterFilter = jitter;
    wanderNoise.storeInto (wanderRandom);
    jitterNoise.storeInto (jitterRandom);
    lfo = phase;
    modDepthSmoother = depthSmoother;
    tankSizeSmoother = sizeSmoother;
    wanderCounter = wanderStep;
    wanderTarget = wanderGoal;
    wanderValue = wanderLevel;
    coreSample = sample;
}

void VintagePlate::snapStatesToZero() noexcept
{
    leftTank.snapToZero();
    rightTank.snapToZero();
    highPass.snapToZero();
    lowPass.snapToZero();
    wanderFilter.snapToZero();
    jitterFilter.snapToZero();

    decimationCascade.snapToZero();
    interpolationCascade.snapToZero();
}
