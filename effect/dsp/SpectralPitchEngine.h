#pragma once

#include <complex>
#include <vector>

/** A streaming phase-vocoder pitch shifter that keeps the duration of its input.

    Every interval it analyses the last block of input (Hann window, zero-phase, FFT
    zero-padded to twice the block), finds the spectral peaks, and moves each peak's
    region rigidly to the transposed frequency. The region is rotated by one phase per
    peak that advances with the peak's measured frequency (peak-locked phases), so a
    steady partial comes out as one clean partial and its side lobes travel with it.
    A frame whose spectrum rises sharply is treated as an onset: its region phases are
    taken from the input at the target bins. Regions without a distinct partial (noise,
    clicks) are stretched bin by bin onto the input's own phases at the target bins
    instead of being moved as a piece, so a click stays a click.

    Total latency (input + output) is exactly the block length. Frames are computed on
    the sample that completes an interval; every other call only copies samples.

    configure() allocates and plans the FFTs; reset(), setTransposeFactor() and
    process() never allocate or lock.
*/
class SpectralPitchEngine
{
public:
    SpectralPitchEngine();
    ~SpectralPitchEngine();

    SpectralPitchEngine (const SpectralPitchEngine&) = delete;
    SpectralPitchEngine& operator= (const SpectralPitchEngine&) = delete;

    /** Sizes the engine; blockSamples >= 2 and 1 <= intervalSamples <= blockSamples. */
    void configure (int channels, int blockSamples, int intervalSamples);

    /** Clears every buffer and all analysis history; the transpose factor is kept. */
    void reset();

    /** Frequency ratio, any positive value (2 = an octave up). */
    void setTransposeFactor (float factor) noexcept;
    float getTransposeFactor() const noexcept { return transposeFactor; }

    /** Streams equal counts of samples through; inputs and outputs may alias. */
    void process (const float* const* inputs, int inputSamples, float* const* outputs, int outputSamples) noexcept;

    int blockSamples() const noexcept { return blockLength; }
    int intervalSamples() const noexcept { return interval; }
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
        std::vector<Complex> previousSpectrum;
        std::vector<float> previousMagnitude;
        std::vector<float> rotation;      // region phase rotation of the last frame, per input bin
        std::vector<float> nextRotation;
        bool hasHistory = false;
    };

    void releaseFft();
    void processFrame (Channel& channel) noexcept;
    Complex spectrumAt (int bin) const noexcept;
    Complex interpolateSpectrum (float position) const noexcept;

    int numChannels = 0;
    int blockLength = 0;
    int interval = 0;
    int fftLength = 0;
    int numBins = 0;
    int ringPosition = 0;
    int samplesSinceFrame = 0;
    float transposeFactor = 1.0f;

    std::vector<Channel> channels;
    std::vector<float> analysisWindow;
    std::vector<float> synthesisWindow; // includes overlap-add and FFT normalisation
    std::vector<float> magnitude;
    std::vector<int> peakBins;
    std::vector<float> advanceReal, advanceImag, peakAdvance; // per peak, this frame
    std::vector<float> peakShift;
    std::vector<unsigned char> peakIsFlat;
    std::vector<int> regionStarts;

    float* timeBuffer = nullptr;      // FFTW-aligned, fftLength
    Complex* spectrum = nullptr;      // FFTW-aligned, numBins
    Complex* shiftedSpectrum = nullptr;
    void* forwardPlan = nullptr;
    void* inversePlan = nullptr;
};
