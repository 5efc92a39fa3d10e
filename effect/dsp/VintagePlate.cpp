#include "effect/dsp/VintagePlate.h"
#include "framework/processor/AvxClones.h"

#include "effect/dsp/FastMath.h"

#include <algorithm>
#include <cmath>

// The cascades also get an AVX form where the build allows it and the processor has AVX,
// with the same IEEE operations lane by lane (see AvxClones.h); it works on the SSE lanes.
#define VK_PLATE_AVX (VK_EXPLICIT_AVX && VK_PLATE_SSE_LANES)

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

    pipelinedCascades = arePipelinedCascadesAvailable();
}

bool VintagePlate::arePipelinedCascadesAvailable() const noexcept
{
   #if VK_PLATE_AVX
    return avxclones::processorHasAvx;
   #else
    return false;
   #endif
}

void VintagePlate::setPipelinedCascades (bool shouldPipeline) noexcept
{
    const auto pipeline = shouldPipeline && arePipelinedCascadesAvailable();
    if (pipeline == pipelinedCascades)
        return;

    if (pipeline)
        loadCascadeLanes();
    else
        storeCascadeLanes();

    pipelinedCascades = pipeline;
}

void VintagePlate::loadCascadeLanes() noexcept
{
    const auto numChannels = (size_t) std::min (2, decimationFilters.size() / sectionsPerChannel);
    for (auto [cascade, lanes] : { std::pair (&decimationCascade, &decimationLanes), std::pair (&interpolationCascade, &interpolationLanes) })
    {
        *lanes = {};
        for (size_t k = 0; k < 3; ++k)
        {
            for (size_t ch = 0; ch < numChannels; ++ch)
            {
                const auto& section = (*cascade)[3 * ch + k];
                const auto lane = 2 * k + ch;
                lanes->b0[lane] = section.b0;
                lanes->b1[lane] = section.b1;
                lanes->b2[lane] = section.b2;
                lanes->a1[lane] = section.a1;
                lanes->a2[lane] = section.a2;
                lanes->s1[lane] = section.s1;
                lanes->s2[lane] = section.s2;
            }
        }
    }
}

void VintagePlate::storeCascadeLanes() noexcept
{
    const auto numChannels = (size_t) std::min (2, decimationFilters.size() / sectionsPerChannel);
    for (auto [cascade, lanes] : { std::pair (&decimationCascade, &decimationLanes), std::pair (&interpolationCascade, &interpolationLanes) })
    {
        for (size_t k = 0; k < 3; ++k)
        {
            for (size_t ch = 0; ch < numChannels; ++ch)
            {
                (*cascade)[3 * ch + k].s1 = lanes->s1[2 * k + ch];
                (*cascade)[3 * ch + k].s2 = lanes->s2[2 * k + ch];
            }
        }
    }
}

void VintagePlate::Biquad::setCoefficients (const Section& section) noexcept
{
    const auto* c = section.coefficients->getRawCoefficients();
    b0 = c[0];
    b1 = c[1];
    b2 = c[2];
    a1 = c[3];
    a2 = c[4];
    s1 = 0.0f;
    s2 = 0.0f;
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

    for (int i = 0; i < decimationFilters.size(); ++i)
    {
        decimationCascade[(size_t) i].setCoefficients (*decimationFilters.getUnchecked (i));
        interpolationCascade[(size_t) i].setCoefficients (*interpolationFilters.getUnchecked (i));
    }

    loadCascadeLanes();

    lowPass.prepare (rate);
    highPass.prepare (rate);
    lowCutoffSmoother.reset ((int) std::floor (0.1 * rate));
    highCutoffSmoother.reset ((int) std::floor (0.1 * rate));

    const juce::dsp::ProcessSpec coreSpec { internalRate, spec.maximumBlockSize, 2 };
    const juce::dsp::ProcessSpec monoCoreSpec { internalRate, spec.maximumBlockSize, 1 };
    lfo.prepare (internalRate);
    wanderFilter.prepare (internalRate);
    jitterFilter.prepare (internalRate);
    wanderRandom.setSeedRandomly();
    jitterRandom.setSeedRandomly();
    erDelay.prepare (coreSpec);
    preDelay.prepare (coreSpec);

    for (auto& diffuser : diffusers)
    {
        diffuser.delayLine.prepare (monoCoreSpec);
        diffuser.sampleRate = internalRateFloat;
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

    for (auto* tank : { &leftTank, &rightTank })
    {
        tank->setDecay (tankDecayGain (tankDecay));
        tank->setDiffusion (tankDiffusion);
        tank->setOutputHighpass (tankHighpassHz);
        tank->setDamping (tankDamping);
    }

    holdCounter = 0;
    corePosition = 0;
    coreSample = { 0.0f, 0.0f };
    erSum = { 0.0f, 0.0f };
    wanderCounter = 0;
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
    wanderRandom.setSeed (seed);
    jitterRandom.setSeed (seed + 7919);
}

void VintagePlate::updateDiffuserCoefficients() noexcept
{
    const auto gain = juce::jlimit (0.0f, 1.0f, inputDiffusion);
    // The last diffuser of each side is a little thinner so transients keep some edge.
    const auto lastGain = juce::jlimit (0.0f, 1.0f, 0.8f * inputDiffusion);
    const auto damping = juce::jlimit (0.0f, 1.0f, inputDiffusionDamping);

    for (size_t i = 0; i < diffusers.size(); ++i)
    {
        diffusers[i].gain = (i == 3 || i == 7) ? lastGain : gain;
        diffusers[i].setDampingAmount (damping);
    }
}

VK_AVX_CLONES
void VintagePlate::process (juce::dsp::AudioBlock<float> block) noexcept
{
    const auto numSamples = block.getNumSamples();
    const auto numChannels = std::min ((int) block.getNumChannels(), std::min (2, decimationFilters.size() / sectionsPerChannel));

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

/** One section of a cascade with a channel a lane: the very arithmetic of Biquad, lane by
    lane, so both channels' filters cost one chain of vector operations instead of two. */
struct LaneSection
{
    Lanes b0, b1, b2, a1, a2, s1, s2;

    Lanes process (Lanes x) noexcept
    {
        const auto y = (b0 * x) + s1;
        s1 = (b1 * x) - (a1 * y) + s2;
        s2 = (b2 * x) - (a2 * y);
        return y;
    }
};

/** Two values into the first lanes, the rest zero: built in registers where the target allows,
    since two scalar stores read back as one vector would stall the load every sample. */
Lanes pairOfLanes (float first, float second) noexcept
{
   #if VK_PLATE_SSE_LANES
    return { _mm_setr_ps (first, second, 0.0f, 0.0f) };
   #else
    alignas (16) float values[Lanes::size()] {};
    values[0] = first;
    values[1] = second;
    return Lanes::fromRawArray (values);
   #endif
}

template <size_t index>
float laneOf (Lanes x) noexcept
{
   #if VK_PLATE_SSE_LANES
    return _mm_cvtss_f32 (_mm_shuffle_ps (x.value, x.value, _MM_SHUFFLE (index, index, index, index)));
   #else
    return x.get (index);
   #endif
}

/** -x with the sign of a zero flipped too, as the scalar negation does. */
Lanes negated (Lanes x) noexcept
{
   #if VK_PLATE_SSE_LANES
    return { _mm_xor_ps (x.value, _mm_set1_ps (-0.0f)) };
   #else
    for (size_t lane = 0; lane < Lanes::size(); ++lane)
        x.set (lane, -x.get (lane));
    return x;
   #endif
}

/** A left and a right input diffuser stepped with a channel a lane: the very arithmetic of
    BasicDiffuseDelay::Stepper::process() at a whole delay, lane by lane. Their coefficients
    are read once, as nothing changes them while the core runs. */
struct DiffuserPair
{
    DiffuserPair (VintagePlate::Diffuser& leftElement, VintagePlate::Diffuser& rightElement, juce::uint32 firstPosition) noexcept
        : left (leftElement), right (rightElement),
          gain (pairOfLanes (left.gain, right.gain)),
          smoothing (pairOfLanes (left.smoothing, right.smoothing)),
          remainder (Lanes::expand (1.0f) - smoothing),
          state (pairOfLanes (left.state, right.state)),
          feedback (pairOfLanes (left.feedbackTerm, right.feedbackTerm)),
          lastInput (pairOfLanes (left.lastInput, right.lastInput)),
          leftLine (LockstepRing::of (left.delayLine, 0, firstPosition)),
          rightLine (LockstepRing::of (right.delayLine, 0, firstPosition)),
          position (firstPosition),
          leftDelay ((juce::uint32) left.delayLine.getWholeDelay()), rightDelay ((juce::uint32) right.delayLine.getWholeDelay())
    {
    }

    Lanes process (Lanes input) noexcept
    {
        lastInput = input;
        const auto pushed = input + feedback;
        leftLine.at (position) = laneOf<0> (pushed);
        rightLine.at (position) = laneOf<1> (pushed);
        const auto delayed = pairOfLanes (leftLine.at (position + leftDelay), rightLine.at (position + rightDelay));
        --position;

        const auto damped = smoothing * state + remainder * delayed;
        state = damped;
        feedback = negated (damped) * gain;
        return gain * input + damped;
    }

    void store() noexcept
    {
        const auto hand = [this] (VintagePlate::Diffuser& element, const LockstepRing& line, float stateValue,
                                  float feedbackValue, float input)
        {
            line.handBack (element.delayLine, 0, position);
            element.state = element.lastOutput = stateValue;
            element.feedbackTerm = feedbackValue;
            element.lastInput = input;
        };
        hand (left, leftLine, laneOf<0> (state), laneOf<0> (feedback), laneOf<0> (lastInput));
        hand (right, rightLine, laneOf<1> (state), laneOf<1> (feedback), laneOf<1> (lastInput));
    }

    VintagePlate::Diffuser& left;
    VintagePlate::Diffuser& right;
    Lanes gain, smoothing, remainder, state, feedback, lastInput;
    LockstepRing leftLine, rightLine;
    juce::uint32 position, leftDelay, rightDelay;
};

template <typename Field>
Lanes gatherLanes (Field&& field, size_t numChannels) noexcept
{
    alignas (16) float values[Lanes::size()] {};
    for (size_t ch = 0; ch < numChannels; ++ch)
        values[ch] = field (ch);
    return Lanes::fromRawArray (values);
}

#if VK_PLATE_AVX
/** Where a pipelined cascade's outputs go: back into the pairs it read, or to one channel or
    two channels of a block. */
enum class CascadeOutput { pairs, mono, stereo };

/** The running pipeline: the coefficients, the states and the last step's outputs. */
struct PipelinedRegisters
{
    __m256 b0, b1, b2, a1, a2, s1, s2, previous;
};

/** One step of runPipelinedCascade(). Each lane does the very arithmetic of
    Biquad::processSample(); at an edge step a section with no sample to take keeps its state. */
template <bool atEdge, CascadeOutput output>
VK_TARGET_AVX __attribute__ ((always_inline)) inline
void pipelinedStep (PipelinedRegisters& r, float* pairs, float* left, float* right, size_t i, size_t numSamples) noexcept
{
    const auto x = (! atEdge || i < numSamples) ? _mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (pairs + 2 * i)))
                                                : _mm_setzero_ps();
    // (sample i, the first section's last output, the second's last output, unused)
    const auto shifted = _mm256_permute2f128_ps (r.previous, _mm256_castps128_ps256 (x), 0x02);
    const auto input = _mm256_castpd_ps (_mm256_shuffle_pd (_mm256_castps_pd (shifted), _mm256_castps_pd (r.previous), 0x4));

    const auto y = _mm256_add_ps (_mm256_mul_ps (r.b0, input), r.s1);
    const auto nextS1 = _mm256_add_ps (_mm256_sub_ps (_mm256_mul_ps (r.b1, input), _mm256_mul_ps (r.a1, y)), r.s2);
    const auto nextS2 = _mm256_sub_ps (_mm256_mul_ps (r.b2, input), _mm256_mul_ps (r.a2, y));

    if constexpr (atEdge)
    {
        const int first = i < numSamples ? -1 : 0;
        const int second = i >= 1 && i <= numSamples ? -1 : 0;
        const int third = i >= 2 ? -1 : 0;
        const auto taking = _mm256_castsi256_ps (_mm256_setr_epi32 (first, first, second, second, third, third, 0, 0));
        r.s1 = _mm256_blendv_ps (r.s1, nextS1, taking);
        r.s2 = _mm256_blendv_ps (r.s2, nextS2, taking);
    }
    else
    {
        r.s1 = nextS1;
        r.s2 = nextS2;
    }

    if (! atEdge || i >= 2)
    {
        const auto last = _mm256_extractf128_ps (y, 1);
        if constexpr (output == CascadeOutput::pairs)
        {
            _mm_storel_pi (reinterpret_cast<__m64*> (pairs + 2 * (i - 2)), last);
        }
        else
        {
            _mm_store_ss (left + i - 2, last);
            if constexpr (output == CascadeOutput::stereo)
                _mm_store_ss (right + i - 2, _mm_movehdup_ps (last));
        }
    }

    r.previous = y;
}

/** Runs a cascade over a chunk of (left, right) pairs, its sections pipelined across the
    lanes of one AVX register: at step i the first section takes sample i while the second
    takes the first's output for sample i - 1 and the third the second's for i - 2, so the
    three cost one chain of vector operations, with the same samples as running the sections
    one after the other. */
template <CascadeOutput output>
VK_TARGET_AVX
void runPipelinedCascade (VintagePlate::CascadeLanes& lanes, float* pairs, float* left, float* right, size_t numSamples) noexcept
{
    PipelinedRegisters r { _mm256_load_ps (lanes.b0), _mm256_load_ps (lanes.b1), _mm256_load_ps (lanes.b2),
                           _mm256_load_ps (lanes.a1), _mm256_load_ps (lanes.a2),
                           _mm256_load_ps (lanes.s1), _mm256_load_ps (lanes.s2), _mm256_setzero_ps() };

    const auto steps = numSamples + 2;
    size_t i = 0;
    for (; i < std::min<size_t> (2, steps); ++i)
        pipelinedStep<true, output> (r, pairs, left, right, i, numSamples);
    for (; i < numSamples; ++i)
        pipelinedStep<false, output> (r, pairs, left, right, i, numSamples);
    for (; i < steps; ++i)
        pipelinedStep<true, output> (r, pairs, left, right, i, numSamples);

    _mm256_store_ps (lanes.s1, r.s1);
    _mm256_store_ps (lanes.s2, r.s2);
}
#endif
} // namespace

template <size_t numChannels>
inline void VintagePlate::processChannels (juce::dsp::AudioBlock<float>& block) noexcept
{
    static_assert (numChannels <= Lanes::size());
    const auto numSamples = block.getNumSamples();
    std::array<float*, numChannels> samples {};
    for (size_t ch = 0; ch < numChannels; ++ch)
        samples[ch] = block.getChannelPointer (ch);

    // Every filter keeps its own state, so running band-limiting, core and smoothing in
    // one pass gives the same samples as one pass each. The cascades run with a channel a
    // lane (unused lanes carry zeros and stay zero), from locals so their states stay in
    // registers and the independent sections overlap in time.
    constexpr size_t sections = 3;
    const auto toLanes = [] (const std::array<Biquad, 6>& cascade)
    {
        std::array<LaneSection, sections> lanes;
        for (size_t k = 0; k < sections; ++k)
        {
            const auto at = [&] (size_t ch) -> const Biquad& { return cascade[sections * ch + k]; };
            lanes[k] = { gatherLanes ([&] (size_t ch) { return at (ch).b0; }, numChannels),
                         gatherLanes ([&] (size_t ch) { return at (ch).b1; }, numChannels),
                         gatherLanes ([&] (size_t ch) { return at (ch).b2; }, numChannels),
                         gatherLanes ([&] (size_t ch) { return at (ch).a1; }, numChannels),
                         gatherLanes ([&] (size_t ch) { return at (ch).a2; }, numChannels),
                         gatherLanes ([&] (size_t ch) { return at (ch).s1; }, numChannels),
                         gatherLanes ([&] (size_t ch) { return at (ch).s2; }, numChannels) };
        }
        return lanes;
    };
    const auto fromLanes = [] (const std::array<LaneSection, sections>& lanes, std::array<Biquad, 6>& cascade)
    {
        for (size_t k = 0; k < sections; ++k)
        {
            for (size_t ch = 0; ch < numChannels; ++ch)
            {
                cascade[sections * ch + k].s1 = lanes[k].s1[ch];
                cascade[sections * ch + k].s2 = lanes[k].s2[ch];
            }
        }
    };

   #if VK_PLATE_AVX
    // A call with fewer channels than the plate was prepared for must leave the other
    // channel's states as they are: the section-by-section form does that.
    const auto pipelined = pipelinedCascades && numChannels * (size_t) sectionsPerChannel == (size_t) decimationFilters.size();
    if (pipelinedCascades && ! pipelined)
        storeCascadeLanes();
    float* const pairs = cascadePairs.data();
   #else
    constexpr bool pipelined = false;
    juce::ignoreUnused (cascadePairs);
   #endif

    std::array<LaneSection, sections> down {}, up {};
    if (! pipelined)
    {
        down = toLanes (decimationCascade);
        up = toLanes (interpolationCascade);
    }

    // The tone filters likewise run with a channel a lane, each step the very arithmetic of
    // FirstOrderTptFilter (a mono block's second lane holds zeros and is never handed back).
    auto highPassState = gatherLanes ([this] (size_t ch) { return highPass.state[ch]; }, numChannels);
    auto lowPassState = gatherLanes ([this] (size_t ch) { return lowPass.state[ch]; }, numChannels);
    const auto onePoleLowpass = [] (Lanes x, Lanes g, Lanes& state)
    {
        const auto v = g * (x - state);
        const auto y = v + state;
        state = y + v;
        return y;
    };

    // Band-limiting, core and smoothing run as three passes over a chunk at a time, so the
    // core's steps run back to back with their delay lines and states held in registers.
    for (size_t chunkStart = 0; chunkStart < numSamples; chunkStart += coreChunkSize)
    {
        const auto chunkLength = std::min (coreChunkSize, numSamples - chunkStart);
        const auto firstHoldCount = holdCounter;
        int steps = 0;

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

            const auto x = pairOfLanes (samples[0][i], numChannels > 1 ? samples[numChannels - 1][i] : 0.0f);
            const auto highPassed = x - onePoleLowpass (x, Lanes::expand (highPass.G), highPassState);
            auto band = onePoleLowpass (highPassed, Lanes::expand (lowPass.G), lowPassState);

           #if VK_PLATE_AVX
            if (pipelined)
            {
                _mm_storel_pi (reinterpret_cast<__m64*> (pairs + 2 * (i - chunkStart)), band.value);
                continue;
            }
           #endif

            for (auto& section : down)
                band = section.process (band);

            if (holdCounter == 0)
            {
                coreInput[0][(size_t) steps] = band[0];
                coreInput[1][(size_t) steps] = band[numChannels - 1];
                ++steps;
            }

            if (++holdCounter >= decimation)
                holdCounter = 0;
        }

       #if VK_PLATE_AVX
        if (pipelined)
        {
            runPipelinedCascade<CascadeOutput::pairs> (decimationLanes, pairs, nullptr, nullptr, chunkLength);

            // The core takes the samples where the hold count is zero.
            const auto every = (size_t) decimation;
            for (auto i = (every - (size_t) holdCounter) % every; i < chunkLength; i += every)
            {
                coreInput[0][(size_t) steps] = pairs[2 * i];
                coreInput[1][(size_t) steps] = pairs[2 * i + numChannels - 1];
                ++steps;
            }
            holdCounter = (int) (((size_t) holdCounter + chunkLength) % every);
        }
       #endif

        auto held = coreSample;
        runCoreSteps (steps);

        auto holdCount = firstHoldCount;
        size_t step = 0;
        for (size_t i = chunkStart; i < chunkStart + chunkLength; ++i)
        {
            if (holdCount == 0)
            {
                held = { coreOutput[0][step], coreOutput[1][step] };
                ++step;
            }

            auto y = numChannels > 1 ? pairOfLanes (held[0], held[1])
                                     : pairOfLanes (0.5f * (held[0] + held[1]), 0.0f);

            if (++holdCount >= decimation)
                holdCount = 0;

           #if VK_PLATE_AVX
            if (pipelined)
            {
                _mm_storel_pi (reinterpret_cast<__m64*> (pairs + 2 * (i - chunkStart)), y.value);
                continue;
            }
           #endif

            for (auto& section : up)
                y = section.process (y);

            alignas (16) float output[Lanes::size()];
            y.copyToRawArray (output);
            for (size_t ch = 0; ch < numChannels; ++ch)
                samples[ch][i] = output[ch];
        }

       #if VK_PLATE_AVX
        if (pipelined)
        {
            constexpr auto output = numChannels > 1 ? CascadeOutput::stereo : CascadeOutput::mono;
            runPipelinedCascade<output> (interpolationLanes, pairs, samples[0] + chunkStart,
                                         samples[numChannels - 1] + chunkStart, chunkLength);
        }
       #endif
    }

    if (! pipelined)
    {
        fromLanes (down, decimationCascade);
        fromLanes (up, interpolationCascade);
    }

   #if VK_PLATE_AVX
    if (pipelinedCascades && ! pipelined)
        loadCascadeLanes();
   #endif
    for (size_t ch = 0; ch < numChannels; ++ch)
    {
        highPass.state[ch] = highPassState[ch];
        lowPass.state[ch] = lowPassState[ch];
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
   #if VK_PLATE_SSE_LANES
    const auto scales = _mm_set1_ps (scale);
    for (; j + 4 <= count; j += 4)
    {
        const auto forwards = _mm_loadu_ps (input + count - 4 - j);
        const auto reversed = _mm_shuffle_ps (forwards, forwards, _MM_SHUFFLE (0, 1, 2, 3));
        _mm_storeu_ps (out + j, VintagePlate::roundHalfAwayFromZero (Lanes { _mm_mul_ps (reversed, scales) }).value);
    }
   #endif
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

        size_t j = 0;
       #if VK_PLATE_SSE_LANES
        // Four steps of a channel at a time, then the channels paired up a step a register.
        const auto half = _mm_set1_ps (0.5f);
        const auto zero = _mm_setzero_ps();
        const auto mixedRun = [&] (size_t c)
        {
            const auto sum = _mm_add_ps (_mm_load_ps (earlyRun[c].data() + j), _mm_load_ps (delayedRun[c].data() + j));
            return roundHalfAwayFromZero (Lanes { _mm_mul_ps (sum, half) }).value;
        };
        for (; j + 4 <= steps; j += 4)
        {
            const auto left = mixedRun (0), right = mixedRun (1);
            const auto first = _mm_unpacklo_ps (left, right), second = _mm_unpackhi_ps (left, right);
            const auto n = steps - 1 - j;
            stage[n].value = _mm_movelh_ps (first, zero);
            stage[n - 1].value = _mm_movehl_ps (zero, first);
            stage[n - 2].value = _mm_movelh_ps (second, zero);
            stage[n - 3].value = _mm_movehl_ps (zero, second);
        }
       #endif
        for (; j < steps; ++j)
            stage[steps - 1 - j] = roundHalfAwayFromZero ((pairOfLanes (earlyRun[0][j], earlyRun[1][j]) + pairOfLanes (delayedRun[0][j], delayedRun[1][j]))
                                                          * Lanes::expand (0.5f));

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

            stage[n] = roundHalfAwayFromZero ((pairOfLanes (earlySum[0], earlySum[1]) + pairOfLanes (delayed[0], delayed[1]))
                                              * Lanes::expand (0.5f));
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
    const auto level = Lanes::expand (2.0f * (1.0f - inputDiffusion));
    size_t n = 0;
   #if VK_PLATE_SSE_LANES
    // Two steps a register, four steps split back into the channels.
    for (; n + 4 <= steps; n += 4)
    {
        const auto first = roundHalfAwayFromZero (level * Lanes { _mm_movelh_ps (stage[n].value, stage[n + 1].value) }).value;
        const auto second = roundHalfAwayFromZero (level * Lanes { _mm_movelh_ps (stage[n + 2].value, stage[n + 3].value) }).value;
        _mm_storeu_ps (tankInput[0].data() + n, _mm_shuffle_ps (first, second, _MM_SHUFFLE (2, 0, 2, 0)));
        _mm_storeu_ps (tankInput[1].data() + n, _mm_shuffle_ps (first, second, _MM_SHUFFLE (3, 1, 3, 1)));
    }
   #endif
    for (; n < steps; ++n)
    {
        const auto intoTank = roundHalfAwayFromZero (level * stage[n]);
        tankInput[0][n] = laneOf<0> (intoTank);
        tankInput[1][n] = laneOf<1> (intoTank);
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

        const auto output = roundHalfAwayFromZero (pairOfLanes (left.getTapSumA(), left.getTapSumB())
                                                   + pairOfLanes (right.getTapSumB(), right.getTapSumA()))
                          * Lanes::expand (gridScaleReciprocal);
        sample = { laneOf<0> (output), laneOf<1> (output) };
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

    if (pipelinedCascades)
    {
        for (auto* lanes : { &decimationLanes, &interpolationLanes })
        {
            for (size_t lane = 0; lane < 8; ++lane)
            {
                juce::dsp::util::snapToZero (lanes->s1[lane]);
                juce::dsp::util::snapToZero (lanes->s2[lane]);
            }
        }
        return;
    }

    for (auto* cascade : { &decimationCascade, &interpolationCascade })
    {
        for (auto& section : *cascade)
        {
            juce::dsp::util::snapToZero (section.s1);
            juce::dsp::util::snapToZero (section.s2);
        }
    }
}
