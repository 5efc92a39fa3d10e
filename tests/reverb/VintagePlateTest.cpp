#include "effect/dsp/reverb/VintagePlate.h"
#include "SignalHelpers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace
{
constexpr int blockSize = 512;

std::unique_ptr<VintagePlate> makePlate (double rate, int channels = 2)
{
    auto plate = std::make_unique<VintagePlate>();
    plate->prepare ({ rate, (juce::uint32) blockSize, (juce::uint32) channels });
    // What the chain sets after preparing the plate.
    plate->setBitDepth (16);
    plate->setPreDelay (0.0f);
    return plate;
}

/** Sets the plate as the effect does for a decay setting, with mid size, mod and tone. */
void applyDecaySetting (VintagePlate& plate, float decay)
{
    plate.setTankDecay (decay);
    plate.setTankDiffusion (std::sqrt (decay) * 0.75f + 0.25f);
    plate.setInputDiffusion (0.15f * decay + 0.45f);
    plate.setTankSize (0.6f * 0.5f + 0.33f + 0.5f);
    plate.setEarlySize ((0.33f * 0.5f + 0.33f) * 9.0f + 1.0f);
}

double cascadeMagnitude (const juce::OwnedArray<VintagePlate::Section, juce::DummyCriticalSection>& sections,
                         int channel, int perChannel, double frequency, double rate)
{
    double magnitude = 1.0;
    for (int s = 0; s < perChannel; ++s)
        magnitude *= sections[channel * perChannel + s]->coefficients->getMagnitudeForFrequency (frequency, rate);
    return magnitude;
}

struct RateCase
{
    double rate;
    int decimation;
    double internalRate;
    float cutoff;
};

const RateCase rateCases[] = {
    { 48000.0, 2, 24000.0, 9000.0f },
    { 96000.0, 5, 19200.0, 8544.0f },
    { 44100.0, 2, 22050.0, 9000.0f },
    { 192000.0, 10, 19200.0, 8544.0f },
    { 88200.0, 4, 22050.0, 9000.0f },
    { 50000.0, 2, 25000.0, 9000.0f },     // 2.5 goes to the even neighbour
    { 70000.0, 4, 17500.0, 7787.5f },     // 3.5 likewise
    { 22050.0, 1, 22050.0, 9000.0f },
    { 16000.0, 1, 16000.0, 7120.0f },
};

TEST (VintagePlate, DecimationKeepsTheCoreNearTwentyKilohertz)
{
    for (const auto& c : rateCases)
    {
        const auto plate = makePlate (c.rate);
        EXPECT_EQ (plate->getDecimation(), c.decimation) << c.rate;
        EXPECT_DOUBLE_EQ (plate->getInternalRate(), c.internalRate) << c.rate;
        EXPECT_NEAR (plate->getFilterCutoff(), c.cutoff, 0.01f) << c.rate;
    }
}

TEST (VintagePlate, PreparingAgainRebuildsThreeButterworthSectionsPerChannelForTheNewRate)
{
    VintagePlate plate;
    plate.prepare ({ 48000.0, blockSize, 2 });

    for (const auto& c : rateCases)
    {
        for (int channels : { 2, 1 })
        {
            plate.prepare ({ c.rate, blockSize, (juce::uint32) channels });
            ASSERT_EQ (plate.getSectionsPerChannel(), 3);

            for (const auto* filters : { &plate.getDecimationFilters(), &plate.getInterpolationFilters() })
            {
                ASSERT_EQ (filters->size(), 3 * channels) << c.rate;
                for (int ch = 0; ch < channels; ++ch)
                {
                    // A sixth-order Butterworth: flat at DC, -3 dB at its cutoff, -36 dB an octave above.
                    EXPECT_NEAR (cascadeMagnitude (*filters, ch, 3, 10.0, c.rate), 1.0, 1.0e-3) << c.rate;
                    EXPECT_NEAR (cascadeMagnitude (*filters, ch, 3, c.cutoff, c.rate), std::sqrt (0.5), 2.0e-3) << c.rate;
                    if (2.0 * c.cutoff < c.rate / 2.0)
                    {
                        EXPECT_LT (cascadeMagnitude (*filters, ch, 3, 2.0 * c.cutoff, c.rate), 0.02) << c.rate;
                    }
                }
            }
        }
    }
}

TEST (VintagePlate, CoreWorksOnAGridOfTheBitDepth)
{
    struct Case { int bits; float scale; float sample; float onGrid; };
    const Case cases[] = {
        { 16, 32768.0f, 0.5f, 16384.0f },
        { 16, 32768.0f, -0.25f, -8192.0f },
        { 12, 2048.0f, 0.5f, 1024.0f },
        { 12, 2048.0f, 1.0f / 4096.0f, 1.0f },   // half a step rounds away from zero
        { 1, 1.0f, 0.4f, 0.0f },
        { 30, 8388608.0f, 0.5f, 4194304.0f },    // held at 24 bits
    };

    for (const auto& c : cases)
    {
        VintagePlate plate;
        plate.setBitDepth (c.bits);
        EXPECT_EQ (plate.getGridScale(), c.scale) << c.bits;
        EXPECT_EQ (plate.toGrid (c.sample), c.onGrid) << c.bits;
    }
}

TEST (VintagePlate, CoreRoundingMatchesTheLibraryRoundEverywhere)
{
    const auto below = [] (float x) { return std::nextafter (x, 0.0f); };
    std::vector<float> inputs { 0.0f, -0.0f, 0.5f, -0.5f, 1.5f, -1.5f, 2.5f, -2.5f, below (0.5f), -below (0.5f),
                                below (1.5f), 0.25f, -0.3f, 1.0e-40f, -1.0e-40f, 32767.5f, -32768.5f,
                                8388607.5f, -8388607.5f, below (8388608.0f), 8388608.0f, 8388609.0f, -16777217.0f,
                                1.0e20f, -1.0e20f, std::numeric_limits<float>::max(), std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity() };

    juce::Random random (21);
    for (int i = 0; i < 20000; ++i)
        inputs.push_back ((2.0f * random.nextFloat() - 1.0f) * std::exp2 ((float) random.nextInt (30) - 4.0f));
    for (int i = -2000; i <= 2000; ++i)
        inputs.push_back (0.5f * (float) i);

    for (auto x : inputs)
    {
        const auto expected = std::round (x);
        const auto actual = VintagePlate::roundHalfAwayFromZero (x);
        ASSERT_EQ (actual, expected) << x;
        ASSERT_EQ (std::signbit (actual), std::signbit (expected)) << x;
    }

    EXPECT_TRUE (std::isnan (VintagePlate::roundHalfAwayFromZero (std::numeric_limits<float>::quiet_NaN())));

    // The lane version, which rounds both channels at once, rounds every lane alike whatever
    // its neighbours hold (NaN among them).
    using Lanes = VintagePlate::Lanes;
    inputs.push_back (std::numeric_limits<float>::quiet_NaN());
    for (size_t i = 0; i < inputs.size(); ++i)
    {
        float values[Lanes::size];
        for (size_t lane = 0; lane < (size_t) Lanes::size; ++lane)
            values[lane] = inputs[(i + lane * 7919) % inputs.size()];

        const auto rounded = VintagePlate::roundHalfAwayFromZero (Lanes::load (values));
        for (size_t lane = 0; lane < (size_t) Lanes::size; ++lane)
        {
            const auto x = values[lane];
            const auto actual = rounded[(int) lane];
            if (std::isnan (x))
            {
                ASSERT_TRUE (std::isnan (actual)) << "lane " << lane;
                continue;
            }
            ASSERT_EQ (actual, std::round (x)) << x << " in lane " << lane;
            ASSERT_EQ (std::signbit (actual), std::signbit (std::round (x))) << x << " in lane " << lane;
        }
    }
}

TEST (VintagePlate, ToneCutoffsWorkedOutAsAPairMatchOneAtATime)
{
    // While the tone glides the plate works out its high-pass and low-pass coefficients in
    // one paired computation: each must come out as its own setCutoffFrequency() would give,
    // over the whole range below Nyquist (both sides of a quarter of the rate, where the
    // tangent is folded) and whatever the other cutoff of the pair.
    using OnePole = FirstOrderTptFilter<2>;
    const double rates[] = { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 };

    for (auto rate : rates)
    {
        OnePole reference, first, second;
        for (auto* filter : { &reference, &first, &second })
            filter->prepare (rate);

        const auto nyquist = (float) (0.5 * rate);
        std::vector<float> cutoffs;
        for (float hz = 1.0f; hz < nyquist; hz *= 1.01f)
            cutoffs.push_back (hz);
        cutoffs.push_back (0.25f * (float) rate);
        cutoffs.push_back (std::nextafter (0.25f * (float) rate, 0.0f));
        cutoffs.push_back (std::nextafter (nyquist, 0.0f));

        for (size_t i = 0; i < cutoffs.size(); ++i)
        {
            const auto firstHz = cutoffs[i];
            const auto secondHz = cutoffs[cutoffs.size() - 1 - i];
            OnePole::setCutoffFrequencies (first, firstHz, second, secondHz);

            reference.setCutoffFrequency (firstHz);
            ASSERT_EQ (first.G, reference.G) << firstHz << " Hz at " << rate;
            ASSERT_EQ (first.cutoff, firstHz);
            reference.setCutoffFrequency (secondHz);
            ASSERT_EQ (second.G, reference.G) << secondHz << " Hz at " << rate;
            ASSERT_EQ (second.cutoff, secondHz);
        }
    }
}

TEST (VintagePlate, SignalsBelowOneGridStepNeverReachTheTank)
{
    // With a one-bit grid a quiet tone rounds to nothing; with sixteen bits it sounds.
    for (int bits : { 1, 16 })
    {
        const auto plate = makePlate (48000.0);
        plate->setBitDepth (bits);
        juce::AudioBuffer<float> buffer (2, 48000);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto x = 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / 48000.0);
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
        }
        reverbtest::processInBlocks (*plate, buffer, blockSize);

        if (bits == 1)
            EXPECT_EQ (buffer.getMagnitude (0, buffer.getNumSamples()), 0.0f);
        else
            EXPECT_GT (buffer.getMagnitude (0, buffer.getNumSamples()), 0.01f);
    }
}

TEST (VintagePlate, EarlyReflectionTapsScaleWithTheEarlySize)
{
    struct Case { float scale; int channel, tap; double seconds; };
    const Case cases[] = {
        { 3.97f, 0, 0, 0.0171 },     // size 0
        { 6.94f, 0, 0, 0.0299 },     // size 1
        { 6.94f, 1, 5, 0.409 },
        { 3.97f, 1, 3, 0.1192 },
    };

    for (const auto& c : cases)
    {
        auto plate = std::make_unique<VintagePlate>();
        plate->setEarlySize (c.scale);
        plate->prepare ({ 48000.0, blockSize, 2 });
        juce::AudioBuffer<float> buffer (2, 64);
        buffer.clear();
        plate->process (juce::dsp::AudioBlock<float> (buffer));

        EXPECT_NEAR (plate->getEarlyTapDelay (c.channel, c.tap) / 24000.0, c.seconds, 1.0e-4) << c.scale;
    }

    // A scale beyond the line is held at the line's length instead of reading past it.
    auto plate = std::make_unique<VintagePlate>();
    plate->setEarlySize (12.0f);
    plate->prepare ({ 48000.0, blockSize, 2 });
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    plate->process (juce::dsp::AudioBlock<float> (buffer));
    EXPECT_EQ (plate->getEarlyTapDelay (1, 5), (int) std::round (0.589342 * 24000.0 + 5.0));
}

TEST (VintagePlate, DecaySettingSetsTankDecayAndDiffuserGains)
{
    struct Case { float decay, tankDecay, diffuserGain, lastDiffuserGain; };
    const Case cases[] = {
        { 0.0f, 0.125f, 0.45f, 0.36f },
        { 0.5f, 0.125f + 0.397059f * std::log2 (2.125f), 0.525f, 0.42f },
        { 1.0f, 0.8002f, 0.6f, 0.48f },
    };

    for (const auto& c : cases)
    {
        auto plate = std::make_unique<VintagePlate>();
        applyDecaySetting (*plate, c.decay);
        plate->prepare ({ 48000.0, blockSize, 2 });
        juce::AudioBuffer<float> buffer (2, 16);
        buffer.clear();
        plate->process (juce::dsp::AudioBlock<float> (buffer));

        for (const auto* tank : { &plate->getLeftTank(), &plate->getRightTank() })
            EXPECT_NEAR (tank->getDecayGain(), c.tankDecay, 1.0e-4f) << c.decay;

        for (int i = 0; i < 8; ++i)
            EXPECT_NEAR (plate->getDiffuser (i).gain, (i % 4 == 3) ? c.lastDiffuserGain : c.diffuserGain, 1.0e-6f)
                << "decay " << c.decay << ", diffuser " << i;
    }
}

TEST (VintagePlate, TankDecayGlidesToANewSettingOverATenthOfASecond)
{
    const auto plate = makePlate (48000.0);
    plate->setTankDecay (1.0f);
    juce::AudioBuffer<float> buffer (2, 480);
    buffer.clear();

    plate->process (juce::dsp::AudioBlock<float> (buffer));   // 10 ms
    const auto early = plate->getLeftTank().getDecayGain();
    EXPECT_GT (early, VintagePlate::tankDecayGain (0.5f));
    EXPECT_LT (early, VintagePlate::tankDecayGain (0.5f) + 0.2f * (0.8002f - VintagePlate::tankDecayGain (0.5f)));

    for (int b = 0; b < 10; ++b)
        plate->process (juce::dsp::AudioBlock<float> (buffer));
    EXPECT_NEAR (plate->getLeftTank().getDecayGain(), 0.8002f, 1.0e-4f);
}

TEST (VintagePlate, CoreOutputIsHeldForDecimationSamples)
{
    for (double rate : { 48000.0, 96000.0 })
    {
        const auto plate = makePlate (rate);
        juce::Random random (9);
        juce::AudioBuffer<float> sample (2, 1);
        const auto decimation = plate->getDecimation();

        int changes = 0;
        float previous = plate->getHeldOutput (0);
        for (int i = 0; i < (int) (0.3 * rate); ++i)
        {
            reverbtest::fillNoise (sample, random, 0.5f);
            plate->process (juce::dsp::AudioBlock<float> (sample));
            const auto held = plate->getHeldOutput (0);
            if (held != previous)
            {
                ++changes;
                EXPECT_EQ (i % decimation, 0) << "sample " << i << " at " << rate;
            }
            previous = held;
        }
        EXPECT_GT (changes, 1000) << rate;
    }
}

/** Energy in successive 100 ms windows of the plate's answer to a short burst. */
std::vector<double> windowEnergies (float decay, double rate, double seconds)
{
    const auto plate = makePlate (rate);
    applyDecaySetting (*plate, decay);
    juce::AudioBuffer<float> buffer (2, (int) (seconds * rate));
    buffer.clear();
    juce::Random random (4);
    for (int i = 0; i < (int) (0.01 * rate); ++i)
        for (int ch = 0; ch < 2; ++ch)
            buffer.setSample (ch, i, 0.5f * (2.0f * random.nextFloat() - 1.0f));

    reverbtest::processInBlocks (*plate, buffer, blockSize);
    EXPECT_TRUE (reverbtest::allFinite (buffer));

    const auto window = (int) (0.1 * rate);
    std::vector<double> energies;
    for (int start = 0; start + window <= buffer.getNumSamples(); start += window)
        energies.push_back (reverbtest::energy (buffer.getReadPointer (0, start), (size_t) window)
                            + reverbtest::energy (buffer.getReadPointer (1, start), (size_t) window));
    return energies;
}

/** Seconds until the window energy has fallen 40 dB below its peak. */
double decayTime (const std::vector<double>& energies)
{
    const auto peak = *std::max_element (energies.begin(), energies.end());
    for (size_t k = energies.size(); k-- > 0;)
        if (energies[k] > peak * 1.0e-4)
            return 0.1 * (double) (k + 1);
    return 0.0;
}

TEST (VintagePlate, ImpulseResponseDecaysAndEndsInDigitalSilence)
{
    struct Case { float decay; double seconds; };
    for (const auto& c : { Case { 0.0f, 6.0 }, Case { 0.5f, 10.0 }, Case { 1.0f, 24.0 } })
    {
        const auto energies = windowEnergies (c.decay, 48000.0, c.seconds);
        const auto peak = std::max_element (energies.begin(), energies.end());
        const auto peakIndex = (size_t) std::distance (energies.begin(), peak);
        EXPECT_LT (peakIndex, 4u) << c.decay;

        // The modulation lets single windows wobble by a few percent; over half a second
        // the tail must always have lost energy. Near the last grid step the rounding
        // rules, so only the first 40 dB are judged.
        const auto floor = *peak * 1.0e-4;
        for (size_t k = peakIndex + 1; k < energies.size() && energies[k - 1] > floor; ++k)
        {
            EXPECT_LT (energies[k], 1.1 * energies[k - 1]) << "decay " << c.decay << ", window " << k;
            if (k >= peakIndex + 5)
            {
                EXPECT_LT (energies[k], energies[k - 5]) << "decay " << c.decay << ", window " << k;
            }
        }

        // Every value in the core sits on the grid, so the tail ends in exact zeros.
        EXPECT_EQ (energies.back(), 0.0) << c.decay;
    }
}

TEST (VintagePlate, DecayTimeGrowsWithTheDecaySetting)
{
    const auto shortTail = decayTime (windowEnergies (0.0f, 48000.0, 8.0));
    const auto midTail = decayTime (windowEnergies (0.5f, 48000.0, 8.0));
    const auto longTail = decayTime (windowEnergies (1.0f, 48000.0, 8.0));

    EXPECT_LT (shortTail, midTail);
    EXPECT_LT (midTail, longTail);
    EXPECT_GT (longTail, 1.5 * shortTail);
}

TEST (VintagePlate, SteadyOffsetDoesNotBuildUp)
{
    const auto plate = makePlate (48000.0);
    applyDecaySetting (*plate, 1.0f);
    juce::Random random (8);
    juce::AudioBuffer<float> buffer (2, 48000 * 4);
    reverbtest::fillNoise (buffer, random, 0.2f);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::add (buffer.getWritePointer (ch), 0.5f, buffer.getNumSamples());

    reverbtest::processInBlocks (*plate, buffer, blockSize);

    for (int ch = 0; ch < 2; ++ch)
    {
        const auto* lastSecond = buffer.getReadPointer (ch, 48000 * 3);
        double mean = 0.0;
        for (int i = 0; i < 48000; ++i)
            mean += lastSecond[i];
        mean /= 48000.0;
        EXPECT_LT (std::abs (mean), 2.0e-4) << ch;
        EXPECT_GT (buffer.getMagnitude (ch, 48000 * 3, 48000), 0.001f) << "the noise still sounds";
    }
}

TEST (VintagePlate, OneChannelBlockGetsAMonoReverb)
{
    const auto plate = makePlate (48000.0, 1);
    juce::AudioBuffer<float> buffer (1, 48000);
    buffer.clear();
    buffer.setSample (0, 0, 0.5f);
    reverbtest::processInBlocks (*plate, buffer, blockSize);

    EXPECT_TRUE (reverbtest::allFinite (buffer));
    EXPECT_GT (buffer.getMagnitude (0, buffer.getNumSamples()), 0.0f);
}

TEST (VintagePlate, UnpreparedPlateLeavesTheBlockAlone)
{
    VintagePlate plate;
    juce::AudioBuffer<float> buffer (2, 32);
    buffer.clear();
    buffer.setSample (0, 3, 0.25f);
    plate.process (juce::dsp::AudioBlock<float> (buffer));
    EXPECT_EQ (buffer.getSample (0, 3), 0.25f);
}
} // namespace

// The core runs a chunk of steps at a time between the band-limiting and the smoothing
// passes, so how a host cuts the audio into calls must not change a single sample: not at
// chunk edges, not within a held core sample, not while settings glide. The modulation is
// off so the random wander cannot make two plates differ. The flushing of tiny states at the
// end of each call does tell cuts apart where a filter state happens to pass within a hair of
// zero, so the reference cuts each call once more at one point rather than into single
// samples, and both plates are first brought to full level alike.
TEST (VintagePlate, OutputDoesNotDependOnHowTheAudioIsCutIntoCalls)
{
    struct Case { double rate; int channels; int callSize; };
    const Case cases[] = { { 48000.0, 2, 7 },    { 48000.0, 2, 32 },   { 48000.0, 2, 255 }, { 48000.0, 2, 256 },
                           { 48000.0, 2, 257 },  { 48000.0, 2, 1000 }, { 44100.0, 1, 33 },  { 96000.0, 2, 511 },
                           { 192000.0, 2, 300 }, { 88200.0, 1, 1000 } };
    constexpr int maximumCall = 1024;

    // Settings change at the start of every 40th call of callSize; a call goes in whole or
    // in two parts cut at a point that moves from call to call.
    const auto render = [] (const Case& c, bool cutAgain)
    {
        auto plate = std::make_unique<VintagePlate>();
        plate->setModDepth (0.0f);
        plate->prepare ({ c.rate, (juce::uint32) maximumCall, (juce::uint32) c.channels });
        plate->setBitDepth (16);
        plate->setPreDelay (0.0f);

        juce::AudioBuffer<float> buffer (c.channels, (int) (0.25 * c.rate));
        juce::Random random (17);
        reverbtest::fillNoise (buffer, random, 0.5f);
        auto warmUp = buffer;
        reverbtest::processInBlocks (*plate, warmUp, 64);
        reverbtest::fillNoise (buffer, random, 0.5f);

        juce::dsp::AudioBlock<float> whole (buffer);
        int calls = 0;
        for (int start = 0; start < buffer.getNumSamples(); start += c.callSize, ++calls)
        {
            if (calls % 40 == 0)
            {
                const auto y = (float) (calls / 40 % 3) * 0.5f;
                plate->setTankDamping (0.2f + 0.6f * y);
                plate->setTankHighpass (200.0f + 400.0f * y);
                plate->setFilterCutoffs (100.0f + 200.0f * y, 2000.0f + 6000.0f * y);
                plate->setTankSize (0.8f + 0.4f * y);
                plate->setEarlySize (2.0f + 4.0f * y);
                plate->setTankDecay (0.3f + 0.6f * y);
                plate->setPreDelay (0.01f * y);
            }
            const auto length = std::min (c.callSize, buffer.getNumSamples() - start);
            const auto cut = cutAgain && length > 1 ? 1 + (calls * 7919) % (length - 1) : length;
            plate->process (whole.getSubBlock ((size_t) start, (size_t) cut));
            if (cut < length)
                plate->process (whole.getSubBlock ((size_t) (start + cut), (size_t) (length - cut)));
        }
        return buffer;
    };

    for (const auto& c : cases)
    {
        const auto inCalls = render (c, false);
        const auto cutAgain = render (c, true);

        ASSERT_GT (reverbtest::energy (inCalls.getReadPointer (0), (size_t) inCalls.getNumSamples()), 1.0)
            << c.rate << " Hz, calls of " << c.callSize;
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < inCalls.getNumSamples(); ++i)
                ASSERT_EQ (inCalls.getSample (ch, i), cutAgain.getSample (ch, i))
                    << c.rate << " Hz, " << c.channels << " channels, calls of " << c.callSize << ", channel " << ch << ", sample " << i;
    }
}

// The wander and jitter noise seed themselves; a seed makes two plates (and two runs) agree
// sample for sample whether it is set before or after preparing, and different seeds move
// the tank differently.
TEST (VintagePlate, EquallySeededPlatesGiveTheSameOutput)
{
    const auto render = [] (juce::int64 seed, bool seedBeforePreparing = false)
    {
        auto plate = std::make_unique<VintagePlate>();
        if (seedBeforePreparing)
            plate->setRandomSeed (seed);
        plate->prepare ({ 48000.0, (juce::uint32) blockSize, 2 });
        plate->setBitDepth (16);
        plate->setPreDelay (0.0f);
        plate->setModDepth (1.0f);
        plate->setModRate (1.5f);
        if (! seedBeforePreparing)
            plate->setRandomSeed (seed);
        juce::AudioBuffer<float> buffer (2, 24000);
        juce::Random random (5);
        reverbtest::fillNoise (buffer, random, 0.5f);
        reverbtest::processInBlocks (*plate, buffer, 37);
        return buffer;
    };

    const auto first = render (42);
    const auto second = render (42, true);
    const auto other = render (43);

    bool differs = false;
    for (int ch = 0; ch < 2; ++ch)
    {
        for (int i = 0; i < first.getNumSamples(); ++i)
        {
            ASSERT_EQ (first.getSample (ch, i), second.getSample (ch, i)) << "channel " << ch << ", sample " << i;
            differs = differs || first.getSample (ch, i) != other.getSample (ch, i);
        }
    }
    EXPECT_TRUE (differs);
}

// Preparing re-seeds the wander and jitter: a seeded plate prepared (and reset) again replays
// what it played after its first preparation, sample for sample, while an unseeded one draws
// afresh.
TEST (VintagePlate, PreparingAgainRestartsASeededPlatesRandomSources)
{
    const juce::dsp::ProcessSpec spec { 48000.0, (juce::uint32) blockSize, 2 };
    const auto play = [] (VintagePlate& plate)
    {
        juce::AudioBuffer<float> buffer (2, 24000);
        juce::Random random (5);
        reverbtest::fillNoise (buffer, random, 0.5f);
        reverbtest::processInBlocks (plate, buffer, 37);
        return buffer;
    };

    for (const bool seeded : { true, false })
    {
        SCOPED_TRACE (seeded ? "seeded" : "unseeded");
        // Set before preparing, so that nothing glides after either preparation.
        auto plate = std::make_unique<VintagePlate>();
        plate->setBitDepth (16);
        plate->setPreDelay (0.0f);
        plate->setModDepth (1.0f);
        plate->setModRate (1.5f);
        if (seeded)
            plate->setRandomSeed (42);
        plate->prepare (spec);
        const auto first = play (*plate);
        plate->prepare (spec);
        plate->reset();   // the tanks' and filters' states; the random sources keep theirs
        const auto again = play (*plate);

        bool same = true;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < first.getNumSamples(); ++i)
                same = same && first.getSample (ch, i) == again.getSample (ch, i);
        EXPECT_EQ (same, seeded);
    }
}

// The band-limiting and smoothing cascades run with their sections pipelined across lanes;
// the samples must be the very ones the section-by-section form gave, for calls of a sample
// or two (all edge steps), in chunks, mono, stereo, and a one-channel call to a plate
// prepared for two (which must leave the second channel's states alone). The fingerprints
// were recorded from the section-by-section form of a GCC build; other compilers run the
// renders without comparing.
TEST (VintagePlate, PipelinedCascadesGiveTheSectionBySectionSamples)
{
    struct Case { double rate; int channels; std::vector<int> callSizes; std::uint64_t sectionBySection; };
    const Case cases[] = { { 48000.0, 2, { 1, 2, 3, 32, 37, 300 }, 0x656e37f7f6adf875ull },
                           { 44100.0, 1, { 1, 3, 2, 37, 511 }, 0x269f0eacbc1a30b4ull },
                           { 96000.0, 2, { 5, 7, 1, 256, 257 }, 0x819bd6dfccdec254ull },
                           { 22050.0, 2, { 2, 1, 33 }, 0x2f1db6628e250c61ull } };

    const auto render = [] (const Case& c)
    {
        auto plate = makePlate (c.rate, c.channels);
        plate->setRandomSeed (7);
        juce::AudioBuffer<float> buffer (c.channels, (int) (0.2 * c.rate));
        juce::Random random (3);
        reverbtest::fillNoise (buffer, random, 0.5f);

        juce::dsp::AudioBlock<float> whole (buffer);
        int call = 0;
        for (int start = 0; start < buffer.getNumSamples(); ++call)
        {
            const auto length = std::min (c.callSizes[(size_t) call % c.callSizes.size()], buffer.getNumSamples() - start);
            const auto y = 0.5f + 0.5f * std::sin (0.05f * (float) call);
            plate->setFilterCutoffs (100.0f + 200.0f * y, 2000.0f + 6000.0f * y);
            auto part = whole.getSubBlock ((size_t) start, (size_t) length);
            // Every fifth call runs the left channel alone.
            plate->process (c.channels == 2 && call % 5 == 4 ? part.getSingleChannelBlock (0) : part);
            start += length;
        }

        // FNV-1a over every sample's bits, channel by channel.
        std::uint64_t hash = 0xcbf29ce484222325ull;
        for (int ch = 0; ch < c.channels; ++ch)
        {
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                std::uint32_t bits;
                const auto sample = buffer.getSample (ch, i);
                std::memcpy (&bits, &sample, sizeof (bits));
                for (int b = 0; b < 4; ++b)
                    hash = (hash ^ ((bits >> (8 * b)) & 0xffu)) * 0x100000001b3ull;
            }
        }
        return hash;
    };

    for (const auto& c : cases)
    {
        const auto hash = render (c);
       #if defined(__GNUC__) && ! defined(__clang__) && ! defined(__SANITIZE_ADDRESS__) && ! defined(__SANITIZE_THREAD__)
        EXPECT_EQ (hash, c.sectionBySection) << c.rate << " Hz, " << c.channels << " channels: rendered 0x" << std::hex << hash;
       #else
        juce::ignoreUnused (hash);
       #endif
    }
}
