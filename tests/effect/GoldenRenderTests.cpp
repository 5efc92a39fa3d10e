// Whole-chain renders compared bit for bit with recorded fingerprints. Any change to the DSP
// code that is meant to leave the sound alone (reshaping a block, moving a kernel, changing
// how a loop is vectorised) must keep every one of these hashes. A change that is meant to
// alter the sound has to record new fingerprints here, on purpose.
//
// The fingerprints were recorded from a GCC Release build; the AVX build and the portable
// build (VK_DISABLE_AVX_CLONES) agree bit for bit, because neither fuses multiplies and adds.
// Another compiler or a sanitizer build may round differently: there the renders still run
// (memory and undefined-behaviour checks, determinism of two seeded instances), but the
// recorded fingerprints are not compared.

#include "common/TestHelpers.h"
#include "effect/dsp/PluginProcessor.h"
#include "framework/TestEffect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
  #define VK_GOLDEN_SANITIZED 1
 #endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define VK_GOLDEN_SANITIZED 1
#endif

#if defined(__GNUC__) && ! defined(__clang__) && ! defined(VK_GOLDEN_SANITIZED)
 #define VK_GOLDEN_COMPARES 1
#else
 #define VK_GOLDEN_COMPARES 0
#endif

namespace
{
// FNV-1a, 64 bits, over the exact bit patterns of the floats.
struct BitHash
{
    std::uint64_t value = 0xcbf29ce484222325ull;

    void add (float f) noexcept
    {
        std::uint32_t bits = 0;
        std::memcpy (&bits, &f, sizeof (bits));
        for (int byte = 0; byte < 4; ++byte)
        {
            value ^= (bits >> (8 * byte)) & 0xffu;
            value *= 0x100000001b3ull;
        }
    }
};

enum class Octave { down = 0, both = 1, up = 2 };

struct PathSetting
{
    bool on;
    int direction;   // 0 forward, 1 backward, 2 back and forth, 3 closed loop
    int rateMode;    // 0 by length, 1 by point
    int rateIndex;   // "modRate" choice
};

struct GoldenCase
{
    const char* name;
    double rate;
    int blockSize;
    int oversamplingIndex;
    bool linearPhase;
    Octave octave;
    bool switchOctaveHalfway;
    PathSetting path;
    bool transportPlaying;
    double bpm;
    float dynStart, dynEnd;     // "dyn" glides between these
    float toneStart, toneEnd;
    float sizeStart, sizeEnd;
    float blendStart, blendEnd;
    float decay, mod, mix;
    bool monoInput;
    std::uint64_t expected;
};

// Length of every render, in host seconds: long enough for the echo and the octave loops to
// feed back more than once and for the gate and ducker to open and close.
constexpr double renderSeconds = 1.0;

const GoldenCase goldenCases[] = {
    { "up 1x 44.1k static pad", 44100.0, 512, 0, false, Octave::up, false, { false, 0, 0, 5 }, false, 120.0,
      0.0f, 0.0f, -40.0f, 60.0f, 20.0f, 80.0f, 30.0f, 90.0f, 50.0f, 50.0f, 100.0f, false, 0xe747857146af9eb6ull },
    { "both 1x 48k odd blocks path forward duck", 48000.0, 67, 0, false, Octave::both, false, { true, 0, 0, 1 }, false, 120.0,
      20.0f, 90.0f, 80.0f, -80.0f, 60.0f, 10.0f, 0.0f, 100.0f, 70.0f, 30.0f, 100.0f, false, 0x1164f6489d7a1109ull },
    { "down 2x 48k back and forth by point gate", 48000.0, 512, 1, false, Octave::down, false, { true, 2, 1, 0 }, false, 97.0,
      -10.0f, -100.0f, 0.0f, 100.0f, 100.0f, 0.0f, 50.0f, 50.0f, 90.0f, 100.0f, 100.0f, false, 0x5313e05426af2dd3ull },
    { "both 2x 96k odd blocks backward mono in", 96000.0, 67, 1, false, Octave::both, false, { true, 1, 0, 2 }, false, 120.0,
      50.0f, 0.0f, -100.0f, 100.0f, 45.0f, 55.0f, 20.0f, 80.0f, 40.0f, 60.0f, 60.0f, true, 0xf9e15086e4e57310ull },
    { "up 1x 96k odd blocks closed loop gate mono in", 96000.0, 67, 0, false, Octave::up, false, { true, 3, 0, 0 }, false, 140.0,
      -80.0f, -30.0f, 30.0f, -30.0f, 0.0f, 100.0f, 100.0f, 10.0f, 20.0f, 75.0f, 100.0f, true, 0x0827035d3b700da0ull },
    { "down 1x 44.1k odd blocks synced to transport", 44100.0, 67, 0, false, Octave::down, false, { true, 0, 0, 1 }, true, 110.0,
      0.0f, 0.0f, 10.0f, 90.0f, 70.0f, 30.0f, 60.0f, 60.0f, 100.0f, 0.0f, 100.0f, false, 0x5859aff5689f80a0ull },
    { "both 2x linear phase 44.1k static pad gate", 44100.0, 512, 1, true, Octave::both, false, { false, 0, 0, 5 }, false, 120.0,
      -100.0f, -60.0f, -60.0f, -20.0f, 90.0f, 40.0f, 100.0f, 50.0f, 10.0f, 90.0f, 100.0f, false, 0xd48c0ab2f3e376adull },
    { "octave switch 1x 48k by point closed loop synced duck", 48000.0, 512, 0, false, Octave::both, true, { true, 3, 1, 0 }, true, 128.0,
      100.0f, 40.0f, 0.0f, 50.0f, 33.0f, 66.0f, 25.0f, 75.0f, 80.0f, 55.0f, 85.0f, false, 0x9f92f0f2b6a3b491ull },
    { "octave switch 2x 96k 512 forward dry mix", 96000.0, 512, 1, false, Octave::up, true, { true, 0, 0, 0 }, false, 90.0,
      -40.0f, 40.0f, 100.0f, -100.0f, 0.0f, 100.0f, 100.0f, 0.0f, 65.0f, 100.0f, 35.0f, true, 0x2850d9650a040d6cull },
};

// The input: a tone whose pitch and level wander, noise bursts with sharp attacks, and a quiet
// stretch in the middle so that the gate and the ducker have both loud and silent input.
float inputAt (int channel, int n, double rate, std::uint32_t& noise)
{
    noise = noise * 1664525u + 1013904223u;
    const auto white = (float) ((double) (noise >> 8) / 8388608.0 - 1.0);

    const auto t = (double) n / rate;
    const auto burstPhase = std::fmod (t, 0.18);
    const auto burst = (float) std::exp (-40.0 * burstPhase);
    const auto quiet = (t > 0.55 && t < 0.7) ? 0.02f : 1.0f;
    const auto frequency = 220.0 * (1.0 + 0.5 * t) * (channel == 0 ? 1.0 : 1.5);
    const auto tone = (float) (0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * frequency * t));
    return quiet * (tone + 0.4f * burst * white);
}

void setRaw (VlxAudioProcessor& p, const juce::String& id, float rawValue) { setRawParameter (p, id, rawValue); }

float glide (float from, float to, double progress) { return (float) (from + (to - from) * progress); }

struct Rendering
{
    std::uint64_t hash;
    float largestOutput;
    bool allFinite;
};

// Renders one case: the hash of every output sample and every published pad position, block
// by block, and what a fingerprint of silence or of NaN would hide.
Rendering render (const GoldenCase& c)
{
    VlxAudioProcessor p;
    TestPlayHead playHead;
    playHead.bpm = c.bpm;
    playHead.playing = c.transportPlaying;
    playHead.ppq = c.transportPlaying ? 0.0 : -1.0;
    p.setPlayHead (&playHead);

    if (c.monoInput)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::mono());
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
        EXPECT_TRUE (p.setBusesLayout (layout));
    }

    p.oversamplingIndex = c.oversamplingIndex;
    p.linearPhaseOversampling = c.linearPhase;
    p.prepareToPlay (c.rate, c.blockSize);
    p.setRandomSeed (20240917);

    setRaw (p, "8ve", (float) c.octave);
    setRaw (p, "modOn", c.path.on ? 1.0f : 0.0f);
    setRaw (p, "modRate", (float) c.path.rateIndex);
    setRaw (p, "decay", c.decay);
    setRaw (p, "mod", c.mod);
    setRaw (p, "mix", c.mix);
    p.modPositionSync = c.transportPlaying;

    const std::vector<juce::Point<float>> points { { 0.1f, 0.2f }, { 0.85f, 0.1f }, { 0.7f, 0.9f },
                                                   { 0.2f, 0.75f }, { 0.5f, 0.45f } };
    setPath (p, points, c.path.direction, c.path.rateMode);

    const auto totalSamples = (int) std::lround (renderSeconds * c.rate);
    const auto numBlocks = (totalSamples + c.blockSize - 1) / c.blockSize;

    juce::AudioBuffer<float> buffer (2, c.blockSize);
    juce::MidiBuffer midi;
    std::uint32_t noiseLeft = 12345u, noiseRight = 67890u;
    BitHash hash;
    float largestOutput = 0.0f;
    bool allFinite = true;
    int sample = 0;

    for (int b = 0; b < numBlocks; ++b)
    {
        const auto progress = (double) b / (double) juce::jmax (1, numBlocks - 1);
        setRaw (p, "tone", glide (c.toneStart, c.toneEnd, progress));
        setRaw (p, "size", glide (c.sizeStart, c.sizeEnd, progress));
        setRaw (p, "blend", glide (c.blendStart, c.blendEnd, progress));
        setRaw (p, "dyn", glide (c.dynStart, c.dynEnd, progress));

        if (c.switchOctaveHalfway && b == numBlocks / 2)
            setRaw (p, "8ve", (float) (c.octave == Octave::up ? Octave::down : Octave::up));

        for (int i = 0; i < c.blockSize; ++i)
        {
            buffer.setSample (0, i, inputAt (0, sample + i, c.rate, noiseLeft));
            // With a mono input the second channel is the host's stale output memory.
            buffer.setSample (1, i, c.monoInput ? 7.0f : inputAt (1, sample + i, c.rate, noiseRight));
        }

        p.processBlock (buffer, midi);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < c.blockSize; ++i)
            {
                const auto v = buffer.getSample (ch, i);
                hash.add (v);
                allFinite = allFinite && std::isfinite (v);
                largestOutput = juce::jmax (largestOutput, std::abs (v));
            }
        hash.add (p.currentPadX.load());
        hash.add (p.currentPadY.load());

        sample += c.blockSize;
        if (c.transportPlaying)
            playHead.ppq += (double) c.blockSize / c.rate * c.bpm / 60.0;
    }

    return { hash.value, largestOutput, allFinite };
}

juce::String hex (std::uint64_t value) { return "0x" + juce::String::toHexString ((juce::int64) value) + "ull"; }
} // namespace

TEST (GoldenRender, EveryCaseRendersTheRecordedBits)
{
    vktest::clearFactoryPresets();

    for (const auto& c : goldenCases)
    {
        SCOPED_TRACE (c.name);
        const auto result = render (c);
        EXPECT_TRUE (result.allFinite);
        EXPECT_GT (result.largestOutput, 0.01f);
        EXPECT_LT (result.largestOutput, 4.0f);

#if VK_GOLDEN_COMPARES
        EXPECT_EQ (result.hash, c.expected) << "rendered " << hex (result.hash);
#endif
    }

#if ! VK_GOLDEN_COMPARES
    GTEST_SKIP() << "renders ran, but the fingerprints were recorded from GCC without sanitizers, "
                    "whose rounding this build need not share";
#endif
}

TEST (GoldenRender, TwoSeededInstancesRenderTheSameBits)
{
    vktest::clearFactoryPresets();
    const auto& c = goldenCases[1];
    EXPECT_EQ (render (c).hash, render (c).hash);
}
