// Cost of the reverb and modulation blocks per second of stereo audio, and the plate's cost
// on the silence after a loud burst compared with its cost on a signal (a denormal slowdown
// would show as a ratio well above 1).
//
// Prints "name value unit" lines.

#include "effect/dsp/reverb/BasicDiffuseDelay.h"
#include "effect/dsp/reverb/Diffuser.h"
#include "effect/dsp/reverb/LushChorus.h"
#include "effect/dsp/reverb/ReverbTank.h"
#include "effect/dsp/reverb/VintagePlate.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>

namespace
{
constexpr int blockSize = 512;
constexpr int repeats = 5;

double secondsFor (const std::function<void()>& work)
{
    double best = 1.0e9;
    for (int r = 0; r < repeats; ++r)
    {
        const auto start = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        best = std::min (best, elapsed.count());
    }
    return best;
}

void fillNoise (juce::AudioBuffer<float>& buffer, juce::Random& random, float amplitude)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, amplitude * (2.0f * random.nextFloat() - 1.0f));
}

/** Runs `seconds` of audio through a block processor, fresh noise or silence each block. */
template <typename Processor>
void run (Processor& processor, double rate, double seconds, float amplitude)
{
    static juce::AudioBuffer<float> source (2, blockSize);
    static juce::AudioBuffer<float> work (2, blockSize);
    static juce::Random random (1);
    fillNoise (source, random, amplitude);

    const auto blocks = (int) (seconds * rate / blockSize);
    for (int b = 0; b < blocks; ++b)
    {
        work.makeCopyOf (source, true);
        processor.process (juce::dsp::AudioBlock<float> (work));
    }
}

/** As run(), but in calls of 32 samples with the tone settings moving between calls, as the
    effect drives its blocks while its modulation is on. */
template <typename Processor, typename Steer>
void runInShortCalls (Processor& processor, double rate, double seconds, Steer&& steer)
{
    constexpr int callSize = 32;
    static juce::AudioBuffer<float> source (2, blockSize);
    static juce::AudioBuffer<float> work (2, blockSize);
    static juce::Random random (4);
    fillNoise (source, random, 0.3f);

    const auto blocks = (int) (seconds * rate / blockSize);
    int call = 0;
    for (int b = 0; b < blocks; ++b)
    {
        work.makeCopyOf (source, true);
        juce::dsp::AudioBlock<float> block (work);
        for (int start = 0; start < blockSize; start += callSize, ++call)
        {
            // A slow sweep, about a cycle a second at 48 kHz.
            steer (processor, 0.5f + 0.5f * std::sin (0.0042f * (float) call));
            processor.process (block.getSubBlock ((size_t) start, (size_t) callSize));
        }
    }
}

void print (const char* name, double rate, double value, const char* unit)
{
    std::printf ("%s_%dk %.4f %s\n", name, (int) (rate / 1000.0), value, unit);
}

void timeBlocks (double rate)
{
    const juce::dsp::ProcessSpec spec { rate, blockSize, 2 };

    auto plate = std::make_unique<VintagePlate>();
    plate->prepare (spec);
    plate->setBitDepth (16);
    plate->setPreDelay (0.0f);
    print ("plate_ms_per_audio_second", rate, 1000.0 * secondsFor ([&] { run (*plate, rate, 1.0, 0.3f); }), "ms");

    auto steeredPlate = std::make_unique<VintagePlate>();
    steeredPlate->prepare (spec);
    steeredPlate->setBitDepth (16);
    steeredPlate->setPreDelay (0.0f);
    print ("plate_short_calls_moving_tone_ms_per_audio_second", rate, 1000.0 * secondsFor ([&]
    {
        runInShortCalls (*steeredPlate, rate, 1.0, [] (VintagePlate& p, float y)
        {
            p.setTankDamping (0.2f + 0.4f * y);
            p.setTankHighpass (200.0f + 400.0f * y);
            p.setFilterCutoffs (100.0f + 200.0f * y, 2000.0f + 6000.0f * y);
        });
    }), "ms");

    LushChorus chorus;
    chorus.prepare (spec);
    print ("chorus_ms_per_audio_second", rate, 1000.0 * secondsFor ([&] { run (chorus, rate, 1.0, 0.3f); }), "ms");

    print ("chorus_short_calls_ms_per_audio_second", rate, 1000.0 * secondsFor ([&]
    {
        runInShortCalls (chorus, rate, 1.0, [] (LushChorus& c, float y)
        {
            c.setWetMix (0.25f + 0.25f * y);
        });
    }), "ms");

    diffusion::DiffuserHalfLengths diffuser;
    diffuser.prepare (spec);
    diffuser.setWetMix (0.67f);
    print ("diffuser_ms_per_audio_second", rate, 1000.0 * secondsFor ([&] { run (diffuser, rate, 1.0, 0.3f); }), "ms");

    // The tank halves and the diffuse elements run at the plate core's rate.
    const auto coreRate = plate->getInternalRate();
    ReverbTank left (ReverbTank::leftDelayTimes), right (ReverbTank::rightDelayTimes);
    left.prepare ({ coreRate, blockSize, 2 });
    right.prepare ({ coreRate, blockSize, 2 });
    print ("tank_pair_ms_per_audio_second", rate, 1000.0 * secondsFor ([&]
    {
        juce::Random random (2);
        for (int n = 0; n < (int) coreRate; ++n)
        {
            left.pushSample (std::round (right.getTankOutput()) + (float) random.nextInt ({ -3000, 3000 }));
            right.pushSample (std::round (left.getTankOutput()) + (float) random.nextInt ({ -3000, 3000 }));
        }
    }), "ms");

    // As the plate steps them: in runs of 16 steps (a 32-sample call at half rate) from
    // steppers that hold the halves' states in between.
    print ("tank_pair_in_runs_ms_per_audio_second", rate, 1000.0 * secondsFor ([&]
    {
        juce::Random random (2);
        constexpr int run = 16;
        for (int n = 0; n < (int) coreRate; n += run)
        {
            ReverbTank::Stepper leftSteps (left), rightSteps (right);
            for (int k = 0; k < run; ++k)
            {
                leftSteps.pushSample (std::round (rightSteps.getTankOutput()) + (float) random.nextInt ({ -3000, 3000 }));
                rightSteps.pushSample (std::round (leftSteps.getTankOutput()) + (float) random.nextInt ({ -3000, 3000 }));
            }
            leftSteps.store();
            rightSteps.store();
        }
    }), "ms");

    std::array<BasicDiffuseDelay<float, juce::dsp::DelayLineInterpolationTypes::None>, 8> elements;
    for (auto& element : elements)
    {
        element.delayLine.prepare ({ coreRate, blockSize, 1 });
        element.sampleRate = (float) coreRate;
        element.setDampingAmount (0.125f);
        element.setDelay (200.0f);
    }
    print ("eight_diffuse_elements_ms_per_audio_second", rate, 1000.0 * secondsFor ([&]
    {
        juce::Random random (3);
        float sink = 0.0f;
        for (int n = 0; n < (int) coreRate; ++n)
        {
            auto x = (float) random.nextInt ({ -3000, 3000 });
            for (auto& element : elements)
                x = element.processSample (x);
            sink += x;
        }
        if (sink == 1.2345f)
            std::printf ("#\n");
    }), "ms");
}

void timeSilenceAfterBurst (double rate)
{
    // The quiet tail is where recursive states would sink into denormals; time the
    // 30 seconds after a loud burst against 30 seconds of steady signal. The two plates
    // take turns one second at a time, so a change in the machine's load hits both alike.
    constexpr int tailSeconds = 30;

    auto signalPlate = std::make_unique<VintagePlate>();
    auto tailPlate = std::make_unique<VintagePlate>();
    for (auto* plate : { signalPlate.get(), tailPlate.get() })
    {
        plate->setTankDecay (1.0f);
        plate->prepare ({ rate, blockSize, 2 });
        plate->setBitDepth (16);
        plate->setPreDelay (0.0f);
    }

    run (*signalPlate, rate, 1.0, 0.3f);
    run (*tailPlate, rate, 1.0, 0.99f);

    using Clock = std::chrono::steady_clock;
    Clock::duration signalTime {}, tailTime {};
    for (int second = 0; second < tailSeconds; ++second)
    {
        auto start = Clock::now();
        run (*signalPlate, rate, 1.0, 0.3f);
        signalTime += Clock::now() - start;

        start = Clock::now();
        run (*tailPlate, rate, 1.0, 0.0f);
        tailTime += Clock::now() - start;
    }

    const auto signalSeconds = std::chrono::duration<double> (signalTime).count();
    const auto tailSecondsTaken = std::chrono::duration<double> (tailTime).count();
    print ("plate_signal_ms_per_audio_second", rate, 1000.0 * signalSeconds / tailSeconds, "ms");
    print ("plate_tail_ms_per_audio_second", rate, 1000.0 * tailSecondsTaken / tailSeconds, "ms");
    print ("plate_tail_vs_signal", rate, tailSecondsTaken / signalSeconds, "ratio");
}
} // namespace

int main()
{
    for (double rate : { 48000.0, 192000.0 })
        timeBlocks (rate);

    for (double rate : { 48000.0, 192000.0 })
        timeSilenceAfterBurst (rate);

    return 0;
}
