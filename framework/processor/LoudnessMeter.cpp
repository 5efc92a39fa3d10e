#include "framework/processor/LoudnessMeter.h"

#include <cmath>

#if defined(__SSE2__)
 #include <xmmintrin.h>
#endif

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
    pendingSamples = 0;
}

void LoudnessMeter::processBlock (const juce::dsp::AudioBlock<float>& block)
{
    takeIn (block);
    finish();
}

void LoudnessMeter::takeIn (const juce::dsp::AudioBlock<float>& block)
{
    pendingSamples = 0;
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

    pendingSamples = n;
    pendingChannels = nc;
}

void LoudnessMeter::finish()
{
    if (pendingSamples <= 0)
        return;

    weightOwnRows();
    countWindows();
}

void LoudnessMeter::finishTogether (LoudnessMeter& first, LoudnessMeter& second)
{
    if (first.pendingSamples <= 0 || second.pendingSamples <= 0
        || first.pendingChannels != 2 || second.pendingChannels != 2
        || first.pendingSamples != second.pendingSamples)
    {
        first.finish();
        second.finish();
        return;
    }

    // Four independent recursions, a channel a vector lane, each lane with exactly the
    // arithmetic of its own meter's filters.
    const auto n = first.pendingSamples;
    std::array<float*, 4> rows { first.workBuffer.getWritePointer (0), first.workBuffer.getWritePointer (1),
                                 second.workBuffer.getWritePointer (0), second.workBuffer.getWritePointer (1) };
    std::array<Biquad*, 4> lowCuts { &first.highPassFilters[0], &first.highPassFilters[1],
                                     &second.highPassFilters[0], &second.highPassFilters[1] };
    std::array<Biquad*, 4> shelves { &first.shelfFilters[0], &first.shelfFilters[1],
                                     &second.shelfFilters[0], &second.shelfFilters[1] };

    struct Lanes
    {
        alignas (16) std::array<float, 4> c0, c1, c2, c3, c4, s1, s2;

        explicit Lanes (const std::array<Biquad*, 4>& filters)
        {
            for (size_t l = 0; l < 4; ++l)
            {
                c0[l] = filters[l]->c0; c1[l] = filters[l]->c1; c2[l] = filters[l]->c2;
                c3[l] = filters[l]->c3; c4[l] = filters[l]->c4;
                s1[l] = filters[l]->s1; s2[l] = filters[l]->s2;
            }
        }

        void storeStates (const std::array<Biquad*, 4>& filters) const noexcept
        {
            for (size_t l = 0; l < 4; ++l)
            {
                filters[l]->s1 = s1[l];
                filters[l]->s2 = s2[l];
            }
        }
    };

    Lanes lowCut (lowCuts), shelf (shelves);
    alignas (16) std::array<float, 4> x {};
    int i = 0;

#if defined(__SSE2__)
    {
        // The same products, sums and differences in the same order as the lane loop below,
        // four samples of the four channels at a time, turned so a vector holds one sample of
        // every channel. SSE rounds each lane exactly as the scalar instructions do.
        const auto load = [] (const std::array<float, 4>& a) { return _mm_load_ps (a.data()); };
        const auto l0 = load (lowCut.c0), l1 = load (lowCut.c1), l2 = load (lowCut.c2), l3 = load (lowCut.c3), l4 = load (lowCut.c4);
        const auto h0 = load (shelf.c0), h1 = load (shelf.c1), h2 = load (shelf.c2), h3 = load (shelf.c3), h4 = load (shelf.c4);
        auto ls1 = load (lowCut.s1), ls2 = load (lowCut.s2), hs1 = load (shelf.s1), hs2 = load (shelf.s2);

        const auto step = [&] (__m128 in)
        {
            const auto out = _mm_add_ps (_mm_mul_ps (l0, in), ls1);
            ls1 = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (l1, in), _mm_mul_ps (l3, out)), ls2);
            ls2 = _mm_sub_ps (_mm_mul_ps (l2, in), _mm_mul_ps (l4, out));
            const auto weighted = _mm_add_ps (_mm_mul_ps (h0, out), hs1);
            hs1 = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (h1, out), _mm_mul_ps (h3, weighted)), hs2);
            hs2 = _mm_sub_ps (_mm_mul_ps (h2, out), _mm_mul_ps (h4, weighted));
            return weighted;
        };

        for (; i + 4 <= n; i += 4)
        {
            auto r0 = _mm_loadu_ps (rows[0] + i), r1 = _mm_loadu_ps (rows[1] + i);
            auto r2 = _mm_loadu_ps (rows[2] + i), r3 = _mm_loadu_ps (rows[3] + i);
            _MM_TRANSPOSE4_PS (r0, r1, r2, r3);
            r0 = step (r0);
            r1 = step (r1);
            r2 = step (r2);
            r3 = step (r3);
            _MM_TRANSPOSE4_PS (r0, r1, r2, r3);
            _mm_storeu_ps (rows[0] + i, r0);
            _mm_storeu_ps (rows[1] + i, r1);
            _mm_storeu_ps (rows[2] + i, r2);
            _mm_storeu_ps (rows[3] + i, r3);
        }

        const auto store = [] (std::array<float, 4>& a, __m128 v) { _mm_store_ps (a.data(), v); };
        store (lowCut.s1, ls1);
        store (lowCut.s2, ls2);
        store (shelf.s1, hs1);
        store (shelf.s2, hs2);
    }
#endif

    for (; i < n; ++i)
    {
        for (size_t l = 0; l < 4; ++l)
            x[l] = rows[l][i];

        for (size_t l = 0; l < 4; ++l)
        {
            const auto in = x[l];
            const auto out = lowCut.c0[l] * in + lowCut.s1[l];
            lowCut.s1[l] = lowCut.c1[l] * in - lowCut.c3[l] * out + lowCut.s2[l];
            lowCut.s2[l] = lowCut.c2[l] * in - lowCut.c4[l] * out;

            const auto weighted = shelf.c0[l] * out + shelf.s1[l];
            shelf.s1[l] = shelf.c1[l] * out - shelf.c3[l] * weighted + shelf.s2[l];
            shelf.s2[l] = shelf.c2[l] * out - shelf.c4[l] * weighted;
            x[l] = weighted;
        }

        for (size_t l = 0; l < 4; ++l)
            rows[l][i] = x[l];
    }

    lowCut.storeStates (lowCuts);
    shelf.storeStates (shelves);

    for (auto* meter : { &first, &second })
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            meter->highPassFilters[(size_t) ch].snapToZero();
            meter->shelfFilters[(size_t) ch].snapToZero();
        }
    }

    countWindowsTogether (first, second);
}

void LoudnessMeter::weightOwnRows() noexcept
{
    const auto nc = pendingChannels;
    const auto n = pendingSamples;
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
}

int LoudnessMeter::stretchFrom (int i, int n) const noexcept
{
    int stretch = n - i;

    for (const auto counter : windowCounters)
        stretch = juce::jmin (stretch, (counter < 0 ? 0 : windowSamples) - counter);

    return stretch;
}

float LoudnessMeter::sumOfSquares (int i, int stretch) const noexcept
{
    float sum = 0.0f;

    for (int c = 0; c < pendingChannels; ++c)
    {
        const auto* x = workBuffer.getReadPointer (c, i);
        for (int j = 0; j < stretch; ++j)
            sum += x[j] * x[j];
    }

    return sum;
}

void LoudnessMeter::countWindows() noexcept
{
    const auto n = pendingSamples;
    pendingSamples = 0;

    // Advance from one window event (a start or a completion) to the next in one stretch.
    for (int i = 0; i < n;)
    {
        const auto stretch = stretchFrom (i, n);
        advanceWindows (sumOfSquares (i, stretch), stretch);
        i += stretch;
    }
}

void LoudnessMeter::countWindowsTogether (LoudnessMeter& first, LoudnessMeter& second) noexcept
{
    const auto n = first.pendingSamples;

    if (second.pendingSamples != n || first.pendingChannels != 2 || second.pendingChannels != 2
        || first.windowSamples != second.windowSamples || first.windowCounters != second.windowCounters)
    {
        first.countWindows();
        second.countWindows();
        return;
    }

    first.pendingSamples = second.pendingSamples = 0;

    // Windows in step stretch alike; each meter's sum keeps its own order of additions, and
    // the two chains of additions, independent, overlap in time.
    for (int i = 0; i < n;)
    {
        const auto stretch = first.stretchFrom (i, n);
        float sums[2] = { 0.0f, 0.0f };

        for (int c = 0; c < 2; ++c)
        {
            const auto* x = first.workBuffer.getReadPointer (c, i);
            const auto* y = second.workBuffer.getReadPointer (c, i);
            for (int j = 0; j < stretch; ++j)
            {
                sums[0] += x[j] * x[j];
                sums[1] += y[j] * y[j];
            }
        }

        first.advanceWindows (sums[0], stretch);
        second.advanceWindows (sums[1], stretch);
        i += stretch;
    }
}

void LoudnessMeter::advanceWindows (float stretchSum, int stretch) noexcept
{
    const auto nc = pendingChannels;
    runningSum += (double) stretchSum;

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
