// Our phase-vocoder pitch engine side by side with Rubber Band (R2 and R3, real-time mode) and
// SoundTouch, on the same signals in one process: octave up and down, 48 kHz stereo.
// Prints "name value unit" lines. `--throughput-only [seconds]` runs only our two engines'
// throughput on program material (quick enough for callgrind's instruction counts).

#include "effect/dsp/pitch/PhaseVocoderEngine.h"
#include "pitch/PitchMeasurements.h"

#include <fftw3.h>
#include <rubberband/RubberBandStretcher.h>
#include <soundtouch/SoundTouch.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
// The rate is shared by signal generation, every shifter and the latency windows, so sample counts
// such as 24000 mean 0.5 s.
constexpr double rate = 48000.0;
// Input is fed in chunks of this many samples, with a shorter last chunk. Rubber Band is also told
// that no call will exceed it.
constexpr int hostBlock = 512;

/** A streaming stereo pitch shifter; push() appends whatever output it has ready. */
class Shifter
{
public:
    // Call order: start() before any push(), and again before each new signal. push() only appends
    // to the output vectors.
    virtual ~Shifter() = default;
    virtual std::string name() const = 0;
    virtual void start (double factor) = 0;
    virtual int declaredLatency() const = 0;
    virtual void push (const float* left, const float* right, int n, std::vector<float>& outLeft, std::vector<float>& outRight) = 0;
};

// Wraps the engine, feeding either the whole chunk in one call or one sample per call.
class OursShifter : public Shifter
{
public:
    OursShifter (std::string name, int block, int interval, bool oneSampleCalls)
        : label (std::move (name)), frameByFrame (oneSampleCalls)
    {
        // Two channels with block and interval in samples. At 48 kHz, 4800 and 1920 are 100 ms and
        // 40 ms, and 2400 and 600 are 50 ms and 12.5 ms.
        engine.prepare (2, block, interval);
    }

    std::string name() const override { return label; }
    void start (double factor) override
    {
        // Reset before each run because one shifter streams several signals in turn.
        engine.reset();
        engine.setTransposeFactor ((float) factor);
    }
    int declaredLatency() const override { return engine.inputLatency() + engine.outputLatency(); }

    // Grows both outputs by exactly n and lets the engine write into them, so the output always
    // matches the input's length and needs no pre-roll.
    void push (const float* left, const float* right, int n, std::vector<float>& outLeft, std::vector<float>& outRight) override
    {
        const size_t at = outLeft.size();
        outLeft.resize (at + (size_t) n);
        outRight.resize (at + (size_t) n);
        // A step of 1 gives one-sample calls, as the frame-by-frame variant needs. Otherwise a
        // single call covers the chunk.
        const int step = frameByFrame ? 1 : n;
        for (int i = 0; i < n; i += step)
        {
            // The input and output pointers advance together by i, so each call writes the samples
            // it read.
            const float* in[] = { left + i, right + i };
            float* out[] = { outLeft.data() + at + i, outRight.data() + at + i };
            engine.process (in, step, out, step);
        }
    }

private:
    std::string label;
    bool frameByFrame;
    PhaseVocoderEngine engine;
};

class RubberBandShifter : public Shifter
{
public:
    explicit RubberBandShifter (bool finerEngine) : finer (finerEngine) {}

    std::string name() const override { return finer ? "rubberband_r3" : "rubberband_r2"; }
    void start (double factor) override
    {
        using RB = RubberBand::RubberBandStretcher;
        // Real-time mode, using the finer engine (R3) when asked and the faster one (R2)
        // otherwise.
        const RB::Options options = RB::OptionProcessRealTime | (finer ? RB::OptionEngineFiner : RB::OptionEngineFaster);
        // A new stretcher on each start drops the previous run's state. The time ratio stays 1.0
        // and the pitch scale is the factor.
        stretcher = std::make_unique<RB> ((size_t) rate, 2, options, 1.0, factor);
        // Valid because streamAsHost never pushes more than hostBlock samples.
        stretcher->setMaxProcessSize (hostBlock);
        scratch[0].resize (8192);
        scratch[1].resize (8192);
    }
    int declaredLatency() const override { return (int) stretcher->getStartDelay(); }

    void push (const float* left, const float* right, int n, std::vector<float>& outLeft, std::vector<float>& outRight) override
    {
        const float* in[] = { left, right };
        stretcher->process (in, (size_t) n, false);
        // Drains everything ready after each chunk; the loop ends once available() is no longer
        // positive.
        for (int ready; (ready = stretcher->available()) > 0;)
        {
            // Each retrieve is capped at the scratch size of 8192 frames, so a larger backlog
            // takes several passes.
            const size_t count = std::min ((size_t) ready, scratch[0].size());
            float* out[] = { scratch[0].data(), scratch[1].data() };
            const size_t got = stretcher->retrieve (out, count);
            outLeft.insert (outLeft.end(), scratch[0].begin(), scratch[0].begin() + (long) got);
            outRight.insert (outRight.end(), scratch[1].begin(), scratch[1].begin() + (long) got);
        }
    }

private:
    bool finer;
    std::unique_ptr<RubberBand::RubberBandStretcher> stretcher;
    std::vector<float> scratch[2];
};

class SoundTouchShifter : public Shifter
{
public:
    std::string name() const override { return "soundtouch"; }
    void start (double factor) override
    {
        touch = std::make_unique<soundtouch::SoundTouch>();
        touch->setSampleRate ((unsigned) rate);
        touch->setChannels (2);
        touch->setPitch (factor);
        // Holds 8192 stereo frames, enough for a 512-frame push and for the 4096-frame receives.
        interleaved.resize (2 * 8192);
    }
    int declaredLatency() const override { return touch->getSetting (SETTING_INITIAL_LATENCY); }

    void push (const float* left, const float* right, int n, std::vector<float>& outLeft, std::vector<float>& outRight) override
    {
        for (int i = 0; i < n; ++i)
        {
            interleaved[2 * (size_t) i] = left[i];
            interleaved[2 * (size_t) i + 1] = right[i];
        }
        touch->putSamples (interleaved.data(), (unsigned) n);
        // Reuses the same buffer for output once putSamples has taken the input, pulling up to
        // 4096 frames at a time until none are left.
        for (unsigned got; (got = touch->receiveSamples (interleaved.data(), 4096)) > 0;)
            for (unsigned i = 0; i < got; ++i)
            {
                outLeft.push_back (interleaved[2 * i]);
                outRight.push_back (interleaved[2 * i + 1]);
            }
    }

private:
    std::unique_ptr<soundtouch::SoundTouch> touch;
    std::vector<float> interleaved;
};

/** What a host hears: output delayed by the smallest pre-roll that never runs dry. */
std::vector<float> streamAsHost (Shifter& shifter, double factor, const std::vector<float>& input, double* seconds = nullptr)
{
    // Called before the clock starts, so building a stretcher or SoundTouch object is not counted.
    shifter.start (factor);
    std::vector<float> outLeft, outRight;
    // Room for the input plus some spare output, so appends rarely reallocate while the clock is
    // running.
    outLeft.reserve (input.size() + 65536);
    outRight.reserve (input.size() + 65536);
    long preRoll = 0;

    const auto begin = std::chrono::steady_clock::now();
    for (size_t at = 0; at < input.size(); at += hostBlock)
    {
        const int n = (int) std::min ((size_t) hostBlock, input.size() - at);
        // The mono signal feeds both channels through the same pointer, so only the left output is
        // used.
        shifter.push (input.data() + at, input.data() + at, n, outLeft, outRight);
        // Records the largest shortfall between input fed and output received. If the first
        // 512-sample chunk yields nothing, preRoll becomes 512. For our engine it stays 0.
        preRoll = std::max (preRoll, (long) (at + (size_t) n) - (long) outLeft.size());
    }
    // Only the streaming loop is timed, not the assembly of the heard signal below.
    if (seconds != nullptr)
        *seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - begin).count();

    // Pre-roll zeros, then the output, cut or padded to the input's length, so it lines up sample
    // for sample with the input.
    std::vector<float> heard ((size_t) preRoll, 0.0f);
    heard.insert (heard.end(), outLeft.begin(), outLeft.end());
    heard.resize (input.size(), 0.0f);
    return heard;
}

// Sums one sine per frequency. amplitudes needs at least as many entries as frequencies.
std::vector<float> tones (const std::vector<double>& frequencies, const std::vector<float>& amplitudes, double seconds)
{
    std::vector<float> signal ((size_t) (seconds * rate), 0.0f);
    for (size_t p = 0; p < frequencies.size(); ++p)
        for (size_t i = 0; i < signal.size(); ++i)
            signal[i] += amplitudes[p] * (float) std::sin (2 * pitchmeasure::pi * frequencies[p] * (double) i / rate);
    return signal;
}

// Single-sample impulses of 0.8 at first, first + period, and so on. For example, clicks (2.0,
// 10.0, 0.5) gives one click at sample 24000.
std::vector<float> clicks (double seconds, double period, double first)
{
    std::vector<float> signal ((size_t) (seconds * rate), 0.0f);
    for (double t = first; t < seconds; t += period)
        signal[(size_t) std::lround (t * rate)] = 0.8f;
    return signal;
}

/** Program-like material for the throughput run: a chord, noise and plucks. */
std::vector<float> program (double seconds)
{
    auto signal = tones ({ 196.0, 246.9, 293.7 }, { 0.15f, 0.12f, 0.1f }, seconds);
    std::mt19937 random (5);
    std::normal_distribution<float> noise (0.0f, 0.02f);
    for (size_t i = 0; i < signal.size(); ++i)
    {
        signal[i] += noise (random);
        // A pluck starts every 24000 samples (0.5 s) and decays with a 2000-sample time constant.
        // Its sine advances 0.06 radians per sample, about 458 Hz at 48 kHz.
        const size_t sinceOnset = i % 24000;
        signal[i] += 0.4f * std::exp (-(float) sinceOnset / 2000.0f) * (float) std::sin (0.06 * (double) sinceOnset);
    }
    return signal;
}

/** Lag of the output's 1 ms energy envelope against the input's (cross-correlation). */
int measuredLatency (const std::vector<float>& input, const std::vector<float>& output)
{
    // Sum of squares over the last 48 samples (1 ms at 48 kHz), kept as a running total.
    auto envelope = [] (const std::vector<float>& x)
    {
        std::vector<double> e (x.size(), 0.0);
        double running = 0.0;
        for (size_t i = 0; i < x.size(); ++i)
        {
            running += (double) x[i] * x[i];
            if (i >= 48)
                running -= (double) x[i - 48] * x[i - 48];
            e[i] = running;
        }
        return e;
    };
    const auto a = envelope (input), b = envelope (output);
    int bestLag = 0;
    double best = -1.0;
    // Tries every lag up to 0.5 s, using every fourth sample to save time. A strictly greater sum
    // is needed to win, so ties keep the smallest lag.
    for (int lag = 0; lag < (int) (0.5 * rate); ++lag)
    {
        double sum = 0.0;
        for (size_t i = 0; i + (size_t) lag < b.size(); i += 4)
            sum += a[i] * b[i + (size_t) lag];
        if (sum > best)
        {
            best = sum;
            bestLag = lag;
        }
    }
    return bestLag;
}

/** Longest single one-frame call: the hop that runs analysis and synthesis. */
double worstCallMicroseconds (double sampleRate, double seconds)
{
    // Prepared with a 0.1 s block and a 0.04 s interval at the given rate, for example 19200 and
    // 7680 samples at 192 kHz.
    PhaseVocoderEngine engine;
    engine.prepare (2, (int) (0.1 * sampleRate), (int) (0.04 * sampleRate));
    engine.setTransposeFactor (2.0f);
    std::mt19937 random (9);
    std::normal_distribution<float> noise (0.0f, 0.2f);
    double worst = 0.0;
    for (int i = 0; i < (int) (seconds * sampleRate); ++i)
    {
        const float sample = noise (random);
        float left = 0.0f, right = 0.0f;
        const float* in[] = { &sample, &sample };
        float* out[] = { &left, &right };
        // Each one-sample call is timed alone and the maximum is kept. Most calls only buffer, so
        // the maximum catches the call that runs a hop.
        const auto begin = std::chrono::steady_clock::now();
        engine.process (in, 1, out, 1);
        worst = std::max (worst, std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - begin).count());
    }
    return worst;
}

void print (const std::string& name, double value, const char* unit)
{
    // Flushes after every line, so figures appear as they are made during a run that takes
    // minutes.
    std::printf ("%s %.4g %s\n", name.c_str(), value, unit);
    std::fflush (stdout);
}
} // namespace

/** Prints FFTW wisdom for every transform length the delay's two engines use from 44.1 to
    192 kHz, measured on this machine: the engine's measured plans, kept as the resource
    resources/measuredFftPlans.wisdom (`bench_pitch --measure-fft-plans > resources/measuredFftPlans.wisdom`).
    Takes a minute or so. */
void printMeasuredFftPlans()
{
    // Collects the FFT sizes that the engine picks for six rates and two block/interval settings.
    // Duplicates are dropped and the order of first appearance is kept.
    std::vector<int> lengths;
    for (const double sampleRate : { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
        for (const auto& [block, interval] : { std::pair { 0.05, 0.0125 }, std::pair { 0.1, 0.04 } })
        {
            PhaseVocoderEngine engine; // prepared as the delay's front end does
            engine.prepare (1, (int) (block * sampleRate), (int) (interval * sampleRate));
            if (std::find (lengths.begin(), lengths.end(), engine.fftSize()) == lengths.end())
                lengths.push_back (engine.fftSize());
        }

    // Without this, plans already in memory would be exported as they are instead of measured now.
    fftwf_forget_wisdom(); // measure afresh rather than return the engine's own plans
    for (const int length : lengths)
    {
        // Out of place on FFTW-aligned arrays, as the engine plans them.
        float* samples = fftwf_alloc_real ((size_t) length);
        fftwf_complex* bins = fftwf_alloc_complex ((size_t) length / 2 + 1);
        // The plans are made only so FFTW_MEASURE records wisdom, so each is destroyed at once.
        fftwf_destroy_plan (fftwf_plan_dft_r2c_1d (length, samples, bins, FFTW_MEASURE));
        fftwf_destroy_plan (fftwf_plan_dft_c2r_1d (length, bins, samples, FFTW_MEASURE));
        fftwf_free (samples);
        fftwf_free (bins);
    }

    // FFTW returns a malloc'ed string, so it is released with free.
    char* wisdom = fftwf_export_wisdom_to_string();
    std::fputs (wisdom, stdout);
    std::free (wisdom);
}

int main (int argc, char** argv)
{
    if (argc > 1 && std::strcmp (argv[1], "--measure-fft-plans") == 0)
    {
        printMeasuredFftPlans();
        return 0;
    }

    // Only our engines' throughput, for instruction counts under callgrind (the full run
    // takes minutes there).
    if (argc > 1 && std::strcmp (argv[1], "--throughput-only") == 0)
    {
        // The optional second argument gives the length in seconds; the default is 10 s.
        const auto signal = program (argc > 2 ? std::atof (argv[2]) : 10.0);
        const double seconds = (double) signal.size() / rate;
        OursShifter oursLong ("ours_long", 4800, 1920, false), oursShort ("ours_short", 2400, 600, false);
        for (const double factor : { 2.0, 0.5 })
            for (Shifter* shifter : { (Shifter*) &oursLong, (Shifter*) &oursShort })
            {
                double spent = 0.0;
                streamAsHost (*shifter, factor, signal, &spent);
                print (shifter->name() + (factor > 1.0 ? "_up" : "_down") + "_throughput", seconds / spent, "x_realtime");
            }
        return 0;
    }

    // ours_long must come first: it sets oursSeconds, which the later shifters' speed ratios
    // divide by.
    std::vector<std::unique_ptr<Shifter>> shifters;
    shifters.push_back (std::make_unique<OursShifter> ("ours_long", 4800, 1920, false));
    shifters.push_back (std::make_unique<OursShifter> ("ours_short", 2400, 600, false));
    shifters.push_back (std::make_unique<RubberBandShifter> (false));
    shifters.push_back (std::make_unique<RubberBandShifter> (true));
    shifters.push_back (std::make_unique<SoundTouchShifter>());
    // Kept out of the list, so it is timed for throughput only and never for latency or quality.
    OursShifter oursFrameByFrame ("ours_long_frame_by_frame", 4800, 1920, true);

    const auto throughputSignal = program (60.0);
    const auto isolatedClick = clicks (2.0, 10.0, 0.5);
    const auto clickTrain = clicks (4.0, 0.25, 0.1);
    const auto chord = tones ({ 440.0, 554.37 }, { 0.4f, 0.3f }, 4.0);
    // Analysis skips the first second of start-up. 1 << 17 is 131072 samples, about 2.73 s, so the
    // window ends before the end of the 4 s signals.
    const int analysisStart = (int) rate;
    const int analysisLength = 1 << 17;

    for (const double factor : { 2.0, 0.5 })
    {
        const std::string direction = factor > 1.0 ? "up" : "down";
        double oursSeconds = 0.0;

        for (auto& shifter : shifters)
        {
            const std::string prefix = shifter->name() + "_" + direction + "_";

            double seconds = 0.0;
            streamAsHost (*shifter, factor, throughputSignal, &seconds);
            // The 60 s signal divided by wall time gives a multiple of real time. For example, 0.5
            // s means 120x.
            print (prefix + "throughput", 60.0 / seconds, "x_realtime");
            if (shifter->name() == "ours_long")
                oursSeconds = seconds;
            else
                print (prefix + "speed_vs_ours_long", oursSeconds / seconds, "ratio");

            const auto clickOut = streamAsHost (*shifter, factor, isolatedClick);
            // Measured on the pre-roll-padded output, so it includes any pre-roll. The click-train
            // windows below rely on it.
            const int latency = measuredLatency (isolatedClick, clickOut);
            print (prefix + "latency_measured", latency, "samples");
            print (prefix + "latency_declared", shifter->declaredLatency(), "samples");

            for (const double hz : { 110.0, 440.0, 1760.0 })
            {
                const auto out = streamAsHost (*shifter, factor, tones ({ hz }, { 0.5f }, 4.0));
                const double measured = pitchmeasure::dominantFrequency (out, analysisStart, analysisLength, rate);
                const std::string tone = std::to_string ((int) hz) + "hz";
                // The error is taken against the input tone times the factor, for example 880 Hz
                // for 440 Hz shifted up.
                print (prefix + "pitch_error_" + tone, pitchmeasure::cents (measured, hz * factor), "cents");
                print (prefix + "impurity_sine_" + tone,
                       pitchmeasure::impurityDb (out, analysisStart, analysisLength, rate, { hz * factor }), "dB");
            }

            const auto chordOut = streamAsHost (*shifter, factor, chord);
            print (prefix + "impurity_chord",
                   pitchmeasure::impurityDb (chordOut, analysisStart, analysisLength, rate, { 440.0 * factor, 554.37 * factor }),
                   "dB");

            // Energy arriving more than 10 ms early, against the click's own energy.
            const auto trainOut = streamAsHost (*shifter, factor, clickTrain);
            double early = 0.0, onTime = 0.0;
            // These times fall on the click train's own clicks (0.1 + 0.25k s). Each click sets an
            // early window from 120 ms to 10 ms before its expected arrival, and an on-time window
            // from 10 ms before to 40 ms after it.
            for (double t = 0.6; t < 3.6; t += 0.25)
            {
                const int expected = (int) std::lround (t * rate) + latency;
                early += pitchmeasure::energy (trainOut, expected - (int) (0.12 * rate), expected - (int) (0.01 * rate));
                onTime += pitchmeasure::energy (trainOut, expected - (int) (0.01 * rate), expected + (int) (0.04 * rate));
            }
            // Both sums are floored at 1e-30, so silence in either window gives a finite dB value
            // rather than an infinity.
            print (prefix + "click_pre_echo", 10.0 * std::log10 (std::max (early, 1e-30) / std::max (onTime, 1e-30)), "dB");
        }

        double seconds = 0.0;
        streamAsHost (oursFrameByFrame, factor, throughputSignal, &seconds);
        print (oursFrameByFrame.name() + "_" + direction + "_throughput", 60.0 / seconds, "x_realtime");
    }

    // A delay fed nothing still streams its (silent) input through the engine.
    const std::vector<float> silence (throughputSignal.size(), 0.0f);
    double silentSeconds = 0.0;
    // shifters.front() is ours_long, run on a silent signal as long as the throughput signal.
    streamAsHost (*shifters.front(), 2.0, silence, &silentSeconds);
    print ("ours_long_silence_throughput", 60.0 / silentSeconds, "x_realtime");

    // Two seconds of noise at 48 and 192 kHz, printed with labels "48k" and "192k".
    for (const double sampleRate : { 48000.0, 192000.0 })
        print ("ours_long_worst_call_" + std::to_string ((int) sampleRate / 1000) + "k", worstCallMicroseconds (sampleRate, 2.0),
               "microseconds");
    return 0;
}
