#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

/** A streaming phase-vocoder pitch shifter that keeps the duration of its input.

    Every interval it analyses the last block of input (Hann window, zero-phase, FFT
    zero-padded to twice the block), finds the peaks among the bins, and moves each peak's
    region rigidly to the transposed frequency. The region is rotated by one phase per
    peak that advances with the peak's measured frequency (peak-locked phases), so a
    steady partial comes out as one clean partial and its side lobes travel with it.
    A frame whose bins rise sharply is treated as an onset: its region phases are
    taken from the input at the target bins. Regions without a distinct partial (noise,
    clicks) are stretched bin by bin onto the input's own phases at the target bins
    instead of being moved as a piece, so a click stays a click.

    Total latency (input + output) is exactly the block length. Frames are computed on
    the sample that completes an interval; every other call only copies samples.

    prepare() allocates and plans the FFTs; reset(), the setters and process() never
    allocate or lock.
*/
class PhaseVocoderEngine
{
public:
    PhaseVocoderEngine();
    ~PhaseVocoderEngine();

    PhaseVocoderEngine (const PhaseVocoderEngine&) = delete;
    PhaseVocoderEngine& operator= (const PhaseVocoderEngine&) = delete;

    /** Sizes the engine (blockSamples >= 2 and 1 <= intervalSamples <= blockSamples) and
        resets it. Allocates and plans the FFTs. */
    void prepare (int channels, int blockSamples, int intervalSamples);

    /** Clears every buffer and all analysis history; the transpose factor is kept. */
    void reset();

    /** Frequency ratio, any positive value (2 = an octave up). */
    void setTransposeFactor (float factor) noexcept;
    float getTransposeFactor() const noexcept { return transposeFactor; }

    /** Streams equal counts of samples through; inputs and outputs may alias. */
    void process (const float* const* inputs, int inputSamples, float* const* outputs, int outputSamples) noexcept;

    /** process() for exactly one sample per channel, inline: a feedback loop calls it once a
        sample, where the general call's set-up costs more than the copying it does. */
    void processSingleSample (const float* const* inputs, float* const* outputs) noexcept
    {
        if (numChannels == 0 || timeBuffer == nullptr)
        {
            for (int ch = 0; ch < numChannels; ++ch)
                outputs[ch][0] = 0.0f;
            return;
        }

        streamRuns (1, [&] (int, int)
        {
            for (int ch = 0; ch < numChannels; ++ch)
            {
                auto& channel = channels[(size_t) ch];
                const float sample = inputs[ch][0]; // read first: the output may share its memory
                outputs[ch][0] = channel.output[(size_t) ringPosition];
                channel.output[(size_t) ringPosition] = 0.0f;
                channel.input[(size_t) ringPosition] = sample;
            }
        });
    }

    /** processSingleSample() for a two-channel engine, in place: the delay loop's own case,
        without the pointer arrays and the loop over channels. */
    void processStereoSample (float& left, float& right) noexcept
    {
        if (numChannels != 2 || timeBuffer == nullptr)
        {
            float* channelsInPlace[] = { &left, &right };
            if (numChannels <= 2)
                processSingleSample (channelsInPlace, channelsInPlace);
            return;
        }

        streamRuns (1, [&] (int, int)
        {
            const float leftInput = left, rightInput = right;
            left = channels[0].output[(size_t) ringPosition];
            right = channels[1].output[(size_t) ringPosition];
            channels[0].output[(size_t) ringPosition] = 0.0f;
            channels[1].output[(size_t) ringPosition] = 0.0f;
            channels[0].input[(size_t) ringPosition] = leftInput;
            channels[1].input[(size_t) ringPosition] = rightInput;
        });
    }

    /** processStereoSample() for a run of samples in place, the run's sample i at left[i *
        stride] and right[i * stride]: the same work, with the rings copied a stretch at a time
        between frames. The stride is fixed when compiling: with a stride known only at run
        time, GCC 12 (-O2 and up) versions the loop for a stride of one, turns that version
        into library copies and clears, and orders them wrongly. */
    template <int stride>
    void processStereoRun (float* left, float* right, int count) noexcept
    {
        static_assert (stride > 1, "a run a sample apart is processStereoSample's or process()'s job");
        if (numChannels != 2 || timeBuffer == nullptr)
        {
            for (int i = 0; i < count; ++i)
                processStereoSample (left[i * stride], right[i * stride]);
            return;
        }

        streamRuns (count, [&] (int done, int run)
        {
            float* leftOutput = channels[0].output.data() + ringPosition;
            float* rightOutput = channels[1].output.data() + ringPosition;
            float* leftInput = channels[0].input.data() + ringPosition;
            float* rightInput = channels[1].input.data() + ringPosition;
            float* leftSamples = left + done * stride;
            float* rightSamples = right + done * stride;

            for (int i = 0; i < run; ++i)
            {
                const float leftSample = leftSamples[i * stride], rightSample = rightSamples[i * stride];
                leftSamples[i * stride] = leftOutput[i];
                rightSamples[i * stride] = rightOutput[i];
                leftOutput[i] = 0.0f;
                rightOutput[i] = 0.0f;
                leftInput[i] = leftSample;
                rightInput[i] = rightSample;
            }
        });
    }

    /** sin and cos of a float angle to within 1e-7 absolute (about one float step at 1),
        several times cheaper than the library's sincosf for the small angles that phases
        use. The angle is reduced to |r| <= pi/4 around the nearest quarter turn in
        double, where eleventh- and tenth-order Taylor series are exact to 1e-9;
        only the final rounding to float remains. Angles beyond 1e6 radians and non-finite
        ones take the library's path. */
    static void sinCos (float angle, float& sine, float& cosine) noexcept
    {
        const double x = angle;
        if (! (std::abs (x) < 1.0e6))
        {
            sine = std::sin (angle);
            cosine = std::cos (angle);
            return;
        }

        // Adding and removing 1.5 * 2^52 rounds to the nearest integer (no fast-math here).
        constexpr double roundingMagic = 6755399441055744.0;
        const double quarterTurns = (x * 0.63661977236758134308 + roundingMagic) - roundingMagic;
        const double r = x - quarterTurns * 1.5707963267948966192 - quarterTurns * 6.123233995736766036e-17;
        const double r2 = r * r;
        const double s = r * (1.0 + r2 * (-1.0 / 6.0 + r2 * (1.0 / 120.0 + r2 * (-1.0 / 5040.0 + r2 * (1.0 / 362880.0 + r2 * (-1.0 / 39916800.0))))));
        const double c = 1.0 + r2 * (-0.5 + r2 * (1.0 / 24.0 + r2 * (-1.0 / 720.0 + r2 * (1.0 / 40320.0 + r2 * (-1.0 / 3628800.0)))));

        // Selects rather than a switch: phases are random, so a branch would mispredict.
        const auto quadrant = static_cast<long long> (quarterTurns); // two's complement: -1 is quadrant 3
        const bool odd = (quadrant & 1) != 0;
        sine = (float) ((odd ? c : s) * ((quadrant & 2) != 0 ? -1.0 : 1.0));
        cosine = (float) ((odd ? s : c) * (((quadrant + 1) & 2) != 0 ? -1.0 : 1.0));
    }

    /** The per-bin loops run eight floats a vector where the processor has AVX (the
        default); false keeps them at four, as where it has not. Both widths run the same
        source and give the same samples bit for bit: this is for tests that compare them. */
    void setWideVectorsAllowed (bool allowed) noexcept;

    int blockSamples() const noexcept { return blockLength; }
    int intervalSamples() const noexcept { return interval; }

    /** Moves the frame grid: the frames come `samples` (modulo the interval) earlier than
        without an offset, so after a reset the first one comes that much before a full
        interval. Latency and output are unchanged; two engines fed side by side with
        different offsets do their frame work on different samples instead of the same one.
        Meant to be set before the audio runs: moved while it runs, one hop comes short. */
    void setHopOffset (int samples) noexcept
    {
        const int newOffset = std::max (0, samples);
        if (interval > 0)
            samplesSinceFrame = ((samplesSinceFrame - hopOffset % interval + newOffset % interval) % interval + interval) % interval;
        hopOffset = newOffset;
    }
    int getHopOffset() const noexcept { return hopOffset; }
    int inputLatency() const noexcept { return blockLength / 2; }
    int outputLatency() const noexcept { return blockLength - blockLength / 2; }
    int channelCount() const noexcept { return numChannels; }
    int fftSize() const noexcept { return fftLength; }

private:
    using Complex = std::complex<float>;

    struct Channel
    {
        std::vector<float> input;   // the last block of input, oldest at the shared position
        std::vector<float> output;  // overlap-add accumulator, next output at the shared position
        // Both FFTW-aligned slices of binStorage: the forward transform writes each frame into
        // the spare one and the two swap afterwards, so the last frame is kept without a copy.
        Complex* previousBins = nullptr;
        Complex* spareBins = nullptr;
        std::vector<float> previousMagnitude;
        // The last frame's regions, as their first bins (then numBins) and their phase
        // rotations: a region's rotation holds for every bin in it, so a bin's rotation is
        // found by walking the regions rather than stored bin by bin.
        std::vector<int> regionStarts;
        std::vector<float> regionRotations;
        bool hasHistory = false;
        bool settledOnSilence = false; // the last frame analysed a block of exact +0 samples
    };

    /** Streams `count` samples through the rings: copyRun (done, run) moves a stretch that
        neither wraps the rings nor passes a frame, then the positions move on and a completed
        interval computes every channel's frame. */
    template <typename CopyRun>
    void streamRuns (int count, CopyRun&& copyRun) noexcept
    {
        int done = 0;
        while (done < count)
        {
            const int run = std::min ({ count - done, interval - samplesSinceFrame, blockLength - ringPosition });
            copyRun (done, run);

            done += run;
            ringPosition += run;
            if (ringPosition == blockLength)
                ringPosition = 0;

            samplesSinceFrame += run;
            if (samplesSinceFrame == interval)
            {
                samplesSinceFrame = 0;
                for (auto& channel : channels)
                    processFrame (channel);
            }
        }
    }

    /** The sums the onset test and the peak search need from a frame's magnitudes. */
    struct FrameLevels
    {
        float rise;    // summed rise in magnitude since the channel's last frame
        float total;   // summed magnitude
        float largest; // largest magnitude
    };

    void releaseFft();

    /** The work of a completed interval, for one channel; its steps in order below. */
    void processFrame (Channel& channel) noexcept;
    FrameLevels analyse (Channel& channel) noexcept;
    int findPeaks (float largest) noexcept;
    void assignRegions (int numPeaks) noexcept;
    void placeRegions (const Channel& channel, int numPeaks, bool onset) noexcept;
    void measurePeakDeviations (const Channel& channel, int numPeaks) noexcept;
    void planRegionMoves (bool hasHistory, int numPeaks, bool onset) noexcept;
    void stretchLevelRegion (int regionStart, int regionEnd) noexcept;
    void moveRegion (int regionStart, int regionEnd, float shift, float rotation) noexcept;
    void keepAsHistory (Channel& channel, int numPeaks) noexcept;
    void synthesise (Channel& channel) noexcept;

    void forgetAnalysis (Channel& channel) noexcept;
    Complex binAt (int bin) const noexcept;
    Complex interpolateBins (float position) const noexcept;

    int numChannels = 0;
    int blockLength = 0;
    int interval = 0;
    int fftLength = 0;
    int numBins = 0;
    int ringPosition = 0;
    int samplesSinceFrame = 0;
    int hopOffset = 0;
    float transposeFactor = 1.0f;
    float binsPerRadianPerHop = 0.0f; // a phase advance over one interval, as a frequency in bins
    float radiansPerBinPerHop = 0.0f; // the advance over one interval of a bin's centre frequency
    bool wideLanes = false; // the per-bin loops run eight lanes (the processor has AVX and the AVX copies are built)

    std::vector<Channel> channels;
    std::vector<float> analysisWindow;
    std::vector<float> synthesisWindow; // includes overlap-add and FFT normalisation
    std::vector<float> magnitude;
    std::vector<int> peakBins;
    std::vector<float> advanceReal, advanceImag, peakAdvance; // per peak, this frame
    std::vector<float> peakShift;
    std::vector<unsigned char> peakIsFlat;
    std::vector<int> regionStarts;     // this frame's; swapped with the channel's at its end
    std::vector<float> regionRotations;

    // The inverse transform writes to its own buffer, so the forward input's zero padding,
    // written once, stays zero and the frames never clear it.
    float* timeBuffer = nullptr;      // FFTW-aligned, fftLength
    float* frameOutput = nullptr;     // FFTW-aligned, fftLength
    Complex* binStorage = nullptr;    // FFTW-aligned, two slices per channel
    Complex* frameBins = nullptr;     // the bins of the frame being processed, a slice of binStorage
    Complex* shiftedBins = nullptr;   // FFTW-aligned, numBins
    void* forwardPlan = nullptr;
    void* inversePlan = nullptr;
};
