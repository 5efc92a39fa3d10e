// The octave-up and octave-down pitch-shifting delays as the effect runs them: 48 kHz stereo,
// 512-sample blocks, drift and modulation on, fed a plucked chord with a little noise. Times
// each delay alone and the bare pitch engine under the same frame-by-frame calls, so the share
// of the loop around the engine shows as a ratio. Times are the thread's CPU time, so other
// work on the machine disturbs them less. Prints "name value unit" lines.

#include "effect/dsp/pitch/PitchShiftDelay.h"
#include "effect/dsp/PluginProcessor.h"

#include <ctime>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr double seconds = 20.0;

double cpuSeconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec + 1.0e-9 * (double) now.tv_nsec;
}

std::vector<float> program (int length)
{
    std::vector<float> signal ((size_t) length);
    std::mt19937 random (5);
    std::uniform_real_distribution<float> noise (-0.005f, 0.005f);
    for (int i = 0; i < length; ++i)
    {
        const double t = i / rate;
        const double envelope = std::exp (-std::fmod (t, 0.5) * 6.0);
        const double chord = std::sin (2 * M_PI * 220.0 * t) + 0.7 * std::sin (2 * M_PI * 277.18 * t)
                             + 0.5 * std::sin (2 * M_PI * 329.63 * t);
        signal[(size_t) i] = (float) (0.2 * envelope * chord) + noise (random);
    }
    return signal;
}

std::unique_ptr<PitchShiftDelay> makeDelay (float semitones, float baseMs, float modulation)
{
    auto delay = std::make_unique<PitchShiftDelay>();
    delay->prepare ({ rate, (juce::uint32) blockSize, 2 });
    delay->baseDelayMs = baseMs;
    VlxAudioProcessor::applyOctaveDelaySettings (*delay);
    delay->setLfoDepth (0.33f * modulation);
    delay->setLfoRate (0.9f * modulation + 0.1f);
    delay->setTranspose (semitones);
    delay->setHighpassCutoff (60.0f);
    delay->setLowpassCutoff (9000.0f);
    delay->reset();
    return delay;
}

/** Seconds spent in process() for the whole signal, with the owner's per-block calls. With
    glide the tone cutoffs move every block, as they do under a moving pad, so the filters'
    smoothers never settle and their coefficients change on every sample. */
double timeDelay (PitchShiftDelay& delay, const std::vector<float>& input, float baseMs, bool glide = false)
{
    std::vector<float> left (blockSize), right (blockSize);
    double spent = 0.0;
    for (size_t at = 0; at + blockSize <= input.size(); at += blockSize)
    {
        std::copy (input.begin() + (long) at, input.begin() + (long) at + blockSize, left.begin());
        std::copy (left.begin(), left.end(), right.begin());
        float* channels[] = { left.data(), right.data() };
        juce::dsp::AudioBlock<float> block (channels, 2, (size_t) blockSize);

        const double begin = cpuSeconds();
        delay.baseDelayMs = baseMs;
        delay.setStereoDelayTimes();
        delay.setFeedback (0.6f);
        if (glide)
        {
            const double swing = std::sin (2.0 * M_PI * 0.3 * (double) at / rate);
            delay.setHighpassCutoff ((float) (120.0 + 60.0 * swing));
            delay.setLowpassCutoff ((float) (7000.0 - 3000.0 * swing));
        }
        delay.process (block);
        spent += cpuSeconds() - begin;
    }
    return spent;
}

double timeEngine (int block, int interval, const std::vector<float>& input)
{
    PhaseVocoderEngine engine;
    engine.prepare (2, block, interval);
    engine.setTransposeFactor (2.0f);
    float sink = 0.0f;
    const double begin = cpuSeconds();
    for (float sample : input)
    {
        float left = sample, right = sample;
        const float* in[] = { &left, &right };
        float* out[] = { &left, &right };
        engine.process (in, 1, out, 1);
        sink += left;
    }
    const double spent = cpuSeconds() - begin;
    if (! std::isfinite (sink))
        std::printf ("engine_output_not_finite 1 flag\n");
    return spent;
}

void print (const std::string& name, double value, const char* unit)
{
    std::printf ("%s %.4g %s\n", name.c_str(), value, unit);
    std::fflush (stdout);
}
} // namespace

int main()
{
    const auto input = program ((int) (seconds * rate));

    struct Setting
    {
        const char* name;
        float baseMs;
        int engineBlock, engineInterval;
    };
    // 375 ms is a dotted eighth at 120 bpm (long engine); 100 ms needs the short one.
    const Setting settings[] = { { "long", 375.0f, 4800, 1920 }, { "short", 100.0f, 2400, 600 } };

    for (const auto& setting : settings)
    {
        const double engineSeconds = timeEngine (setting.engineBlock, setting.engineInterval, input);
        print (std::string ("engine_") + setting.name + "_throughput", seconds / engineSeconds, "x_realtime");

        for (const float semitones : { 12.0f, -12.0f })
        {
            const std::string prefix = std::string ("delay_") + setting.name + (semitones > 0 ? "_up_" : "_down_");
            auto delay = makeDelay (semitones, setting.baseMs, 0.5f);
            const double delaySeconds = timeDelay (*delay, input, setting.baseMs);
            print (prefix + "throughput", seconds / delaySeconds, "x_realtime");
            print (prefix + "engine_share", engineSeconds / delaySeconds, "ratio");
        }
    }

    // The effect runs both directions at once.
    auto up = makeDelay (11.9f, 375.0f, 0.5f);
    auto down = makeDelay (-11.9f, 375.0f, 0.5f);
    const double pairSeconds = timeDelay (*up, input, 375.0f) + timeDelay (*down, input, 375.0f);
    print ("delay_pair_throughput", seconds / pairSeconds, "x_realtime");

    auto glidingUp = makeDelay (11.9f, 375.0f, 0.5f);
    auto glidingDown = makeDelay (-11.9f, 375.0f, 0.5f);
    const double glidingSeconds = timeDelay (*glidingUp, input, 375.0f, true) + timeDelay (*glidingDown, input, 375.0f, true);
    print ("delay_pair_gliding_cutoffs_throughput", seconds / glidingSeconds, "x_realtime");
    return 0;
}
