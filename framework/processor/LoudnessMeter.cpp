#include "framework/processor/LoudnessMeter.h"

#include <cmath>

namespace
{
juce::IIRCoefficients lowCutCoefficients (double fs)
{
    // Second-order high-pass, 37.5 Hz, Q 0.5.
    const auto n = std::tan (juce::MathConstants<double>::pi * 37.5 / fs);
    const auto c = 1.0 / (1.0 + n / 0.5 + n * n);
    return { c, -2.0 * c, c, 1.0, 2.0 * c * (n * n - 1.0), c * (1.0 - n / 0.5 + n * n) };
}

juce::IIRCoefficients shelfCoefficients (double fs)
{
    // High shelf, 1500 Hz, Q 0.707, +4 dB.
    const auto gain = std::pow (10.0, 4.0 / 20.0);
    const auto a = std::sqrt (gain);
    const auto w = juce::MathConstants<double>::twoPi * 1500.0 / fs;
    const auto cosW = std::cos (w);
    const auto beta = std::sin (w) * std::sqrt (a) / 0.707;
    const auto a0 = (a + 1.0) - (a - 1.0) * cosW + beta;

    return { a * ((a + 1.0) + (a - 1.0) * cosW + beta) / a0,
             -2.0 * a * ((a - 1.0) + (a + 1.0) * cosW) / a0,
             a * ((a + 1.0) + (a - 1.0) * cosW - beta) / a0,
             1.0,
             2.0 * ((a - 1.0) - (a + 1.0) * cosW) / a0,
             ((a + 1.0) - (a - 1.0) * cosW - beta) / a0 };
}
} // namespace

void LoudnessMeter::Biquad::setCoefficients (const juce::IIRCoefficients& coefficients) noexcept
{
    c0 = coefficients.coefficients[0];
    c1 = coefficients.coefficients[1];
    c2 = coefficients.coefficients[2];
    c3 = coefficients.coefficients[3];
    c4 = coefficients.coefficients[4];
}

void LoudnessMeter::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    numChannels = (int) spec.numChannels;

    const auto lowCut = lowCutCoefficients (sampleRate);
    const auto shelf = shelfCoefficients (sampleRate);

    highPassFilters.assign ((size_t) numChannels, {});
    shelfFilters.assign ((size_t) numChannels, {});

    for (int c = 0; c < numChannels; ++c)
    {
        highPassFilters[(size_t) c].setCoefficients (lowCut);
        shelfFilters[(size_t) c].setCoefficients (shelf);
    }

    staggerSamples = juce::roundToInt (1.9 * sampleRate);
    windowSamples = juce::roundToInt (2.0 * sampleRate);

    if (workBuffer.getNumChannels() != numChannels || workBuffer.getNumSamples() != (int) spec.maximumBlockSize)
        workBuffer.setSize (numChannels, (int) spec.maximumBlockSize);

    reset();
}

void LoudnessMeter::reset()
{
    runningSum = 0.0;
    sumAtWindowStart.fill (0.0);

    for (int k = 0; k < numWindows; ++k)
        windowCounters[(size_t) k] = -k * staggerSamples;

    for (auto& f : highPassFilters)
        f.s1 = f.s2 = 0.0f;
    for (auto& f : shelfFilters)
        f.s1 = f.s2 = 0.0f;

    lastWindowLoudness = 0.0f;
    loudness = 0.0f;
}

void LoudnessMeter::processBlock (const juce::dsp::AudioBlock<float>& block)
{
    const auto nc = juce::jmin ((int) block.getNumChannels(), numChannels, workBuffer.getNumChannels());
    const auto n = juce::jmin ((int) block.getNumSamples(), workBuffer.getNumSamples());

    if (nc <= 0 || n <= 0)
        return;

    float peak = 0.0f;

    for (int c = 0; c < nc; ++c)
    {
        auto* dest = workBuffer.getWritePointer (c);
        juce::FloatVectorOperations::copy (dest, block.getChannelPointer ((size_t) c), n);
        peak = juce::jmax (peak, juce::FloatVectorOperations::findMaximum (dest, n),
                           -juce::FloatVectorOperations::findMinimum (dest, n));
    }

    // Silence neither fills nor advances the windows, so pauses do not dilute the reading.
    if (peak <= 1.0e-12f)
        return;

    if (nc == 2)
    {
        // Four independent recursions per sample keep the multipliers busy.
        auto* left = workBuffer.getWritePointer (0);
        auto* right = workBuffer.getWritePointer (1);
        auto lowCutLeft = highPassFilters[0], lowCutRight = highPassFilters[1];
        auto shelfLeft = shelfFilters[0], shelfRight = shelfFilters[1];

        for (int i = 0; i < n; ++i)
        {
            left[i] = shelfLeft.processSample (lowCutLeft.processSample (left[i]));
            right[i] = shelfRight.processSample (lowCutRight.processSample (right[i]));
        }

        highPassFilters[0] = lowCutLeft;
        highPassFilters[1] = lowCutRight;
        shelfFilters[0] = shelfLeft;
        shelfFilters[1] = shelfRight;
    }
    else
    {
        for (int c = 0; c < nc; ++c)
        {
            auto* data = workBuffer.getWritePointer (c);
            auto lowCut = highPassFilters[(size_t) c];
            auto shelf = shelfFilters[(size_t) c];

            for (int i = 0; i < n; ++i)
                data[i] = shelf.processSample (lowCut.processSample (data[i]));

            highPassFilters[(size_t) c] = lowCut;
            shelfFilters[(size_t) c] = shelf;
        }
    }

    for (int c = 0; c < nc; ++c)
    {
        highPassFilters[(size_t) c].snapToZero();
        shelfFilters[(size_t) c].snapToZero();
    }

    // Advance from one window event (a start or a completion) to the next in one stretch.
    for (int i = 0; i < n;)
    {
        int stretch = n - i;

        for (const auto counter : windowCounters)
            stretch = juce::jmin (stretch, (counter < 0 ? 0 : windowSamples) - counter);

        float stretchSum = 0.0f;

        for (int c = 0; c < nc; ++c)
        {
            const auto* x = workBuffer.getReadPointer (c, i);
            for (int j = 0; j < stretch; ++j)
                stretchSum += x[j] * x[j];
        }

        runningSum += (double) stretchSum;
        i += stretch;

        for (size_t k = 0; k < (size_t) numWindows; ++k)
        {
            auto& counter = windowCounters[k];
            const auto wasRunning = counter >= 0;
            counter += stretch;

            if (! wasRunning)
            {
                if (counter == 0)
                    sumAtWindowStart[k] = runningSum;
                continue;
            }

            if (counter != windowSamples)
                continue;

            counter = 0;
            const auto meanSquare = (float) ((runningSum - sumAtWindowStart[k]) / (double) windowSamples);
            sumAtWindowStart[k] = runningSum;

            lastWindowLoudness = std::sqrt (meanSquare / (float) nc);
            loudness = 0.25f * loudness + 0.75f * lastWindowLoudness;
        }
    }
}
