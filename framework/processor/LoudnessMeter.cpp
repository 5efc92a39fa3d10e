/*
 * Measures weighted loudness. takeIn() copies a block into workBuffer and drops it if it is
 * silent; finish() runs each channel through a 37.5 Hz high-pass and a +4 dB shelf, then feeds
 * sums of squares into twenty staggered 2-second windows, and each completed window updates the
 * smoothed reading. finishTogether() does the same for two stereo meters in one pass of four
 * vector lanes, hands each lane's filter state back to its meter, and falls back to separate
 * finishes when the pending blocks differ in shape. prepare() must run before any block, since it
 * sizes the filters and the buffer.
 */
#include "framework/processor/LoudnessMeter.h"

#include <cmath>


namespace
{
juce::IIRCoefficients lowCutCoefficients (double fs)
{
    // Second-order high-pass, 37.5 Hz, Q 0.5.
    const auto n = std::tan (juce::MathConstants<double>::pi * 37.5 / fs);
    // With n / 0.5 being the 1/Q term (2n), dividing everything by the normaliser c gives b0 = c,
    // b1 = -2c, b2 = c, and the a0 slot is returned as 1.
    const auto c = 1.0 / (1.0 + n / 0.5 + n * n);
    return { c, -2.0 * c, c, 1.0, 2.0 * c * (n * n - 1.0), c * (1.0 - n / 0.5 + n * n) };
}

juce::IIRCoefficients shelfCoefficients (double fs)
{
    // High shelf, 1500 Hz, Q 0.707, +4 dB.
    const auto gain = std::pow (10.0, 4.0 / 20.0);
    // The linear gain is about 1.585 for 4 dB, so a is about 1.259; every coefficient is divided
    // by a0, which is why the a0 slot is returned as 1.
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

void LoudnessMeter::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    numChannels = (int) spec.numChannels;

    const auto lowCut = lowCutCoefficients (sampleRate);
    const auto shelf = shelfCoefficients (sampleRate);

    highPassFilters.assign ((size_t) numChannels, {});
    shelfFilters.assign ((size_t) numChannels, {});
    for (auto& filter : highPassFilters)
        filter.setCoefficients (lowCut.coefficients);
    for (auto& filter : shelfFilters)
        filter.setCoefficients (shelf.coefficients);

    // At 48 kHz this gives a stagger of 91200 samples and a window of 96000 samples.
    staggerSamples = juce::roundToInt (1.9 * sampleRate);
    windowSamples = juce::roundToInt (2.0 * sampleRate);

    // Resizes only when the spec changes; takeIn() clamps to this buffer, so samples past
    // maximumBlockSize are not measured.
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

    for (auto* filters : { &highPassFilters, &shelfFilters })
        for (auto& filter : *filters)
            filter.reset();

    lastWindowLoudness = 0.0f;
    loudness = 0.0f;
    pendingSamples = 0;
}

LoudnessMeter::Weighting LoudnessMeter::weightingOf (int channel) const noexcept
{
    // Returns a copy of the channel's two sections as one cascade; keepWeighting() writes the
    // advanced states back once per block.
    return { { highPassFilters[(size_t) channel], shelfFilters[(size_t) channel] } };
}

void LoudnessMeter::keepWeighting (int channel, const Weighting& weighting) noexcept
{
    highPassFilters[(size_t) channel] = weighting.sections[0];
    shelfFilters[(size_t) channel] = weighting.sections[1];
}

void LoudnessMeter::processBlock (const juce::dsp::AudioBlock<float>& block)
{
    takeIn (block);
    finish();
}

void LoudnessMeter::takeIn (const juce::dsp::AudioBlock<float>& block)
{
    // Cleared first, so a silent or empty block leaves nothing for finish() to process.
    pendingSamples = 0;
    // Limited by the block, the prepared channel count and the work buffer, so an oversized block
    // is measured only in part.
    const auto nc = juce::jmin ((int) block.getNumChannels(), numChannels, workBuffer.getNumChannels());
    const auto n = juce::jmin ((int) block.getNumSamples(), workBuffer.getNumSamples());

    if (nc <= 0 || n <= 0)
        return;

    float peak = 0.0f;

    for (int c = 0; c < nc; ++c)
    {
        auto* dest = workBuffer.getWritePointer (c);
        juce::FloatVectorOperations::copy (dest, block.getChannelPointer ((size_t) c), n);
        // The peak is the largest absolute sample over all channels, taken from each channel's
        // maximum and negated minimum.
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
    // The joint path needs both meters pending, each with two channels and equal lengths;
    // otherwise each meter finishes alone, and one with nothing pending returns at once.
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
    const std::array<Weighting, 4> filters { first.weightingOf (0), first.weightingOf (1),
                                             second.weightingOf (0), second.weightingOf (1) };

    using Quad = vkdsp::Lanes<float, 4>;
    // Lane l carries row l's coefficients and states; the lambdas gather one field of section k
    // from all four weightings into a single vector.
    vkdsp::BiquadCascade<Quad, 2> lanes;
    for (size_t k = 0; k < 2; ++k)
    {
        const auto gather = [&] (auto field) { return Quad (field (0), field (1), field (2), field (3)); };
        const auto section = [&] (int l) -> const Filter& { return filters[(size_t) l].sections[k]; };
        auto& to = lanes.sections[k];
        to.b0 = gather ([&] (int l) { return section (l).b0; });
        to.b1 = gather ([&] (int l) { return section (l).b1; });
        to.b2 = gather ([&] (int l) { return section (l).b2; });
        to.a1 = gather ([&] (int l) { return section (l).a1; });
        to.a2 = gather ([&] (int l) { return section (l).a2; });
        to.s1 = gather ([&] (int l) { return section (l).s1; });
        to.s2 = gather ([&] (int l) { return section (l).s2; });
    }

    // Four samples of the four channels at a time, turned so a vector holds one sample of
    // every channel; what is left a sample at a time.
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        auto r0 = Quad::load (rows[0] + i), r1 = Quad::load (rows[1] + i);
        auto r2 = Quad::load (rows[2] + i), r3 = Quad::load (rows[3] + i);
        // After the transpose, r0 holds sample i of all four channels and r1 holds sample i+1, so
        // the four process calls advance every channel in sample order; the second transpose turns
        // them back into rows.
        vkdsp::transpose (r0, r1, r2, r3);
        r0 = lanes.process (r0);
        r1 = lanes.process (r1);
        r2 = lanes.process (r2);
        r3 = lanes.process (r3);
        vkdsp::transpose (r0, r1, r2, r3);
        r0.store (rows[0] + i);
        r1.store (rows[1] + i);
        r2.store (rows[2] + i);
        r3.store (rows[3] + i);
    }

    for (; i < n; ++i)
    {
        // Handles the tail: for example, n = 10 leaves samples 8 and 9 for this loop.
        const auto y = lanes.process ({ rows[0][i], rows[1][i], rows[2][i], rows[3][i] });
        for (size_t l = 0; l < 4; ++l)
            rows[l][i] = y[(int) l];
    }

    // Lanes 0 and 1 go back to the first meter's channels and lanes 2 and 3 to the second's,
    // snapped as weightOwnRows() does.
    for (size_t l = 0; l < 4; ++l)
    {
        auto& meter = l < 2 ? first : second;
        const auto channel = (int) (l % 2);
        auto weighting = filters[l];
        for (size_t k = 0; k < 2; ++k)
        {
            weighting.sections[k].s1 = lanes.sections[k].s1[(int) l];
            weighting.sections[k].s2 = lanes.sections[k].s2[(int) l];
        }
        weighting.snapToZero();
        meter.keepWeighting (channel, weighting);
    }

    // This still falls back to counting each meter alone if the two meters' windows are out of
    // step.
    countWindowsTogether (first, second);
}

void LoudnessMeter::weightOwnRows() noexcept
{
    const auto nc = pendingChannels;
    const auto n = pendingSamples;
    if (nc == 2)
    {
        // Four independent recursions per sample keep the multipliers busy.
        auto left = weightingOf (0), right = weightingOf (1);
        Weighting::processStereo (left, right, workBuffer.getWritePointer (0), workBuffer.getWritePointer (1), n);
        keepWeighting (0, left);
        keepWeighting (1, right);
    }
    else
    {
        for (int c = 0; c < nc; ++c)
        {
            auto* data = workBuffer.getWritePointer (c);
            auto weighting = weightingOf (c);

            for (int i = 0; i < n; ++i)
                data[i] = weighting.process (data[i]);

            keepWeighting (c, weighting);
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
    // Distance to the next window event: a waiting window (negative counter) stops the stretch at
    // its start, a running one at windowSamples. For example, with 1024 samples left, a counter of
    // -500 gives 500, and a counter of 95000 with a 96000-sample window gives 1000.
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
    // Cleared before counting, so a repeated finish() on the same block does nothing.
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

    // Identical counters and window lengths let one stretchFrom() call serve both meters.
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
    // The total is held in double; each window's energy is the difference between two such totals.
    runningSum += (double) stretchSum;

    for (size_t k = 0; k < (size_t) numWindows; ++k)
    {
        auto& counter = windowCounters[k];
        const auto wasRunning = counter >= 0;
        counter += stretch;

        // stretchFrom() never carries a waiting window past 0, so a counter landing exactly on 0
        // marks its start and records the total.
        if (! wasRunning)
        {
            if (counter == 0)
                sumAtWindowStart[k] = runningSum;
            continue;
        }

        // A running window completes only on exactly windowSamples, since stretchFrom() stops each
        // stretch there.
        if (counter != windowSamples)
            continue;

        // Resetting to 0 restarts the window at once, so each window repeats every windowSamples
        // non-silent samples.
        counter = 0;
        const auto meanSquare = (float) ((runningSum - sumAtWindowStart[k]) / (double) windowSamples);
        sumAtWindowStart[k] = runningSum;

        // Energy summed over all channels, divided by the window length and the channel count,
        // gives a per-channel RMS.
        lastWindowLoudness = std::sqrt (meanSquare / (float) nc);
        // For example, a previous reading of 0.2 and a window value of 0.6 give 0.05 + 0.45 = 0.5.
        loudness = 0.25f * loudness + 0.75f * lastWindowLoudness;
    }
}
