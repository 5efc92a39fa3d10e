#include "effect/dsp/pitch/PhaseVocoderEngine.h"
#include "framework/processor/AvxClones.h"
#include "framework/processor/dsp/LaneOps.h"

#include <BinaryData.h>
#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <type_traits>

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;

// FFTW's planner keeps global state; several engines may be prepared at once.
std::mutex& fftwPlannerMutex()
{
    static std::mutex mutex;
    return mutex;
}

// The plans FFTW's measuring planner (FFTW_MEASURE, without a time limit) chose for every
// transform length the delay uses from 44.1 to 192 kHz, on an x86-64 machine with AVX2, kept
// as FFTW wisdom in the resource measuredFftPlans.wisdom (`bench_pitch --measure-fft-plans`
// writes it anew). Measuring takes seconds a length, far too long for prepareToPlay, and a
// time limit short enough for it ends the search before it finds anything better than the
// estimate; reading the result is instant, and the measured plans run the transforms 1.3 to
// 1.7 times faster than FFTW_ESTIMATE's. Other plans would also round differently, so the
// output is only the same from machine to machine where these plans run. FFTW checks wisdom
// against its own build on import, and replans as if it had none when a recorded plan
// cannot run on this processor (no AVX), so other machines fall back to estimated plans.
// With the planner mutex held.
void importMeasuredFftPlansOnce()
{
    static bool imported = false;
    if (! imported)
    {
        const std::string wisdom (BinaryData::measuredFftPlans_wisdom, (size_t) BinaryData::measuredFftPlans_wisdomSize);
        fftwf_import_wisdom_from_string (wisdom.c_str());
    }
    imported = true;
}

// Smallest even length >= minimum made only of the factors 2, 3 and 5, which FFTW
// transforms fastest; zero-padding to it costs nothing in quality.
int smoothFftLength (int minimum)
{
    for (int n = std::max (2, minimum);; ++n)
    {
        if (n % 2 != 0)
            continue;

        int rest = n;
        for (int factor : { 2, 3, 5 })
            while (rest % factor == 0)
                rest /= factor;

        if (rest == 1)
            return n;
    }
}

// Round to nearest, ties to even, as std::nearbyint does in the default rounding mode, but
// inline: adding and removing 1.5 * 2^23 leaves the integer part. Exact for |x| < 2^22.
float roundToNearestEven (float x) noexcept
{
    constexpr float magic = 12582912.0f;
    if (! (std::abs (x) < 4194304.0f))
        return std::nearbyint (x);
    return (x + magic) - magic; // never reassociated without fast-math
}

float wrapPhase (float phase) noexcept
{
    constexpr auto tau = (float) twoPi;
    return phase - tau * roundToNearestEven (phase / tau);
}

// The angle of z, as std::arg, to within 3e-7 radians. Octant reduction to a ratio <= 1,
// then atan r = pi/4 + atan ((r - 1) / (r + 1)) above tan (pi/8), leaving |r| <= 0.4143
// where eight odd Taylor terms are exact to 2e-8. Signed zeros give std::atan2's angles.
float phaseOf (std::complex<float> z) noexcept
{
    // Every choice below is a select rather than a branch: bin phases are random, so
    // branches on them would mispredict half the time.
    const float x = z.real(), y = z.imag();
    const float ax = std::abs (x), ay = std::abs (y);
    const bool steep = ay > ax;
    const float numerator = steep ? ax : ay;
    const float denominator = steep ? ay : ax;
    if (! (denominator > 0.0f && denominator <= std::numeric_limits<float>::max()))
        return std::arg (z); // zero, infinite or NaN parts: leave the conventions to the library

    // One division either way: (r - 1) / (r + 1) with r = n / d is (n - d) / (n + d).
    const bool high = numerator > 0.41421356f * denominator;
    const float reduced = high ? (numerator - denominator) / (numerator + denominator) : numerator / denominator;

    // The series in r2 = reduced^2 by pairs of terms (Estrin's scheme), which shortens the
    // chain of dependent operations to a third of Horner's.
    const float r2 = reduced * reduced;
    const float r4 = r2 * r2;
    const float r8 = r4 * r4;
    const float pair0 = 1.0f + r2 * (-1.0f / 3.0f);
    const float pair1 = 1.0f / 5.0f + r2 * (-1.0f / 7.0f);
    const float pair2 = 1.0f / 9.0f + r2 * (-1.0f / 11.0f);
    const float pair3 = 1.0f / 13.0f + r2 * (-1.0f / 15.0f);
    const float series = (pair0 + r4 * pair1) + r8 * (pair2 + r4 * pair3);
    float angle = (high ? 0.78539816f : 0.0f) + reduced * series;
    angle = steep ? 1.57079633f - angle : angle;
    angle = std::signbit (x) ? 3.14159265f - angle : angle;
    return std::copysign (angle, y);
}

struct BinSums
{
    float rise, total, largest;
};

// Whether every sample is +0 (all bits clear); -0 counts as a signal, since its sign
// would reach the bins' signed zeros and with them the phases of a later frame.
bool allPositiveZero (const float* samples, int count) noexcept
{
    constexpr int chunk = 64;
    int k = 0;
    for (; k + chunk <= count; k += chunk)
    {
        std::uint32_t bits = 0;
        for (int i = 0; i < chunk; ++i)
        {
            std::uint32_t word;
            std::memcpy (&word, samples + k + i, sizeof (word));
            bits |= word;
        }
        if (bits != 0)
            return false;
    }

    std::uint32_t bits = 0;
    for (; k < count; ++k)
    {
        std::uint32_t word;
        std::memcpy (&word, samples + k, sizeof (word));
        bits |= word;
    }
    return bits == 0;
}

// The per-bin loops below are written once on lanes of W floats and run at two widths: four,
// and eight where the processor has AVX. Every lane does the IEEE operations of the
// scalar form, and the sums keep four partial sums at either width, so both widths give the
// same results bit for bit.
#if defined(__GNUC__)
 #define VK_BIN_LOOP __attribute__ ((always_inline)) inline
#else
 #define VK_BIN_LOOP inline
#endif

template <int W>
using FloatLanes = vkdsp::Lanes<float, W>;
using Quad = vkdsp::Lanes<float, 4>;
using IntQuad = vkdsp::Lanes<std::int32_t, 4>;

// Lanes 4 q .. 4 q + 3 of x.
template <int q, int W>
VK_BIN_LOOP Quad quarter (FloatLanes<W> x) noexcept
{
    static_assert (W == 4 || W == 8);
    if constexpr (W == 4)
        return x;
    else if constexpr (q == 0)
        return vkdsp::shuffle<0, 1, 2, 3> (x, x);
    else
        return vkdsp::shuffle<4, 5, 6, 7> (x, x);
}

// The real parts and the imaginary parts of W complex values.
template <int W>
struct SplitComplex
{
    FloatLanes<W> re, im;

    VK_BIN_LOOP static SplitComplex load (const float* parts) noexcept
    {
        static_assert (W == 4 || W == 8);
        if constexpr (W == 4)
        {
            const auto a = Quad::load (parts), b = Quad::load (parts + 4); // re0 im0 re1 im1, re2 im2 re3 im3
            return { vkdsp::shuffle<0, 2, 4, 6> (a, b), vkdsp::shuffle<1, 3, 5, 7> (a, b) };
        }
        else
        {
            // Halves paired so that each 128-bit half deinterleaves on its own (no shuffle across
            // halves, which AVX does slowly): re0 im0 re1 im1 | re4 im4 re5 im5 and
            // re2 im2 re3 im3 | re6 im6 re7 im7.
            const auto a = vkdsp::shuffle<0, 1, 2, 3, 4, 5, 6, 7> (Quad::load (parts), Quad::load (parts + 8));
            const auto b = vkdsp::shuffle<0, 1, 2, 3, 4, 5, 6, 7> (Quad::load (parts + 4), Quad::load (parts + 12));
            return { vkdsp::shuffle<0, 2, 8, 10, 4, 6, 12, 14> (a, b), vkdsp::shuffle<1, 3, 9, 11, 5, 7, 13, 15> (a, b) };
        }
    }
};

// wrapPhase in place for many values, with the same operations.
template <int W>
VK_BIN_LOOP void wrapPhases (float* phases, int count) noexcept
{
    using V = FloatLanes<W>;
    const V tau ((float) twoPi), magic (12582912.0f), exactLimit (4194304.0f);
    int k = 0;
    for (; k + W <= count; k += W)
    {
        const auto phase = V::load (phases + k);
        const auto turns = phase / tau;
        if (! vkdsp::allLanesSet (vkdsp::abs (turns) < exactLimit))
        {
            for (int lane = 0; lane < W; ++lane)
                phases[k + lane] = wrapPhase (phases[k + lane]);
            continue;
        }
        (phase - tau * ((turns + magic) - magic)).store (phases + k);
    }

    if constexpr (W > 4)
        wrapPhases<4> (phases + k, count - k);
    else
        for (; k < count; ++k)
            phases[k] = wrapPhase (phases[k]);
}

// Four lanes of each sum, lane j over the bins k with k % 4 == j.
struct BinLanes
{
    Quad rise {}, total {}, largest {};

    VK_BIN_LOOP void add (Quad level, Quad levelRise) noexcept
    {
        rise = rise + levelRise;
        total = total + level;
        largest = vkdsp::greaterOrSecond (level, largest); // a NaN level leaves the lane as it was
    }
};

// |z| for the bins from k on, W at a time, into m, with the rise in magnitude since the
// last frame, the magnitude and the largest added to the lanes; returns the first bin left.
// Eight bins go into the four-lane sums as their low half and then their high half: the
// same additions in the same order as four bins at a time. sqrt is exact under IEEE, so
// the vector forms give the scalar values.
template <int W>
VK_BIN_LOOP int addMagnitudes (const float* parts, const float* previous, float* m, int k, int count, BinLanes& lanes) noexcept
{
    using V = FloatLanes<W>;
    for (; k + W <= count; k += W)
    {
        const auto bin = SplitComplex<W>::load (parts + 2 * k);
        const auto level = vkdsp::squareRoot (bin.re * bin.re + bin.im * bin.im);
        level.store (m + k);
        const auto levelRise = vkdsp::greaterOrSecond (level - V::load (previous + k), V (0.0f));
        lanes.add (quarter<0> (level), quarter<0> (levelRise));
        if constexpr (W == 8)
            lanes.add (quarter<1> (level), quarter<1> (levelRise));
    }
    return k;
}

// Every bin's magnitude into m, and the summed rise in magnitude since the last frame, the
// summed magnitude and the largest. Four interleaved partial sums keep the adds from waiting
// on each other; the onset test compares the two sums as a ratio, which the changed
// rounding cannot move.
template <int W>
VK_BIN_LOOP BinSums magnitudesAndSums (const std::complex<float>* bins, const float* previous, float* m, int count) noexcept
{
    const auto* parts = reinterpret_cast<const float*> (bins);
    BinLanes lanes;
    int k = addMagnitudes<W> (parts, previous, m, 0, count, lanes);
    if constexpr (W > 4)
        k = addMagnitudes<4> (parts, previous, m, k, count, lanes);

    float rise[4], total[4], largest[4];
    lanes.rise.store (rise);
    lanes.total.store (total);
    lanes.largest.store (largest);
    for (int lane = 0; k < count; ++k, ++lane)
    {
        m[k] = std::sqrt (parts[2 * k] * parts[2 * k] + parts[2 * k + 1] * parts[2 * k + 1]);
        const float step = m[k] - previous[k];
        rise[lane] += step > 0.0f ? step : 0.0f;
        total[lane] += m[k];
        largest[lane] = largest[lane] < m[k] ? m[k] : largest[lane];
    }
    return { (rise[0] + rise[1]) + (rise[2] + rise[3]), (total[0] + total[1]) + (total[2] + total[3]),
             std::max (std::max (largest[0], largest[1]), std::max (largest[2], largest[3])) };
}

// phaseOf for many values at once: the same operations lane by lane, so the same results.
template <int W>
VK_BIN_LOOP void phasesOf (const float* re, const float* im, float* out, int count) noexcept
{
    using V = FloatLanes<W>;
    int k = 0;
    for (; k + W <= count; k += W)
    {
        const auto x = V::load (re + k), y = V::load (im + k);
        const auto ax = vkdsp::abs (x), ay = vkdsp::abs (y);
        const auto steep = ay > ax;
        const auto numerator = vkdsp::select (steep, ax, ay);
        const auto denominator = vkdsp::select (steep, ay, ax);
        if (! vkdsp::allLanesSet ((denominator > V (0.0f)) & (denominator <= V (std::numeric_limits<float>::max()))))
        {
            for (int lane = 0; lane < W; ++lane)
                out[k + lane] = phaseOf ({ re[k + lane], im[k + lane] });
            continue;
        }

        const auto high = numerator > V (0.41421356f) * denominator;
        const auto reduced = vkdsp::select (high, numerator - denominator, numerator)
                             / vkdsp::select (high, numerator + denominator, denominator);
        const auto r2 = reduced * reduced;
        const auto r4 = r2 * r2;
        const auto r8 = r4 * r4;
        const auto pair = [r2] (float a, float b) { return V (a) + r2 * V (b); };
        const auto pair0 = pair (1.0f, -1.0f / 3.0f);
        const auto pair1 = pair (1.0f / 5.0f, -1.0f / 7.0f);
        const auto pair2 = pair (1.0f / 9.0f, -1.0f / 11.0f);
        const auto pair3 = pair (1.0f / 13.0f, -1.0f / 15.0f);
        const auto series = (pair0 + r4 * pair1) + r8 * (pair2 + r4 * pair3);
        auto angle = vkdsp::select (high, V (0.78539816f), V (0.0f)) + reduced * series;
        angle = vkdsp::select (steep, V (1.57079633f) - angle, angle);
        // x's sign bit (set for -0 too) as a mask: copysign (1, x) < 0.
        angle = vkdsp::select (vkdsp::withSignOf (V (1.0f), x) < V (0.0f), V (3.14159265f) - angle, angle);
        vkdsp::withSignOf (angle, y).store (out + k); // the angle is never negative here
    }

    if constexpr (W > 4)
        phasesOf<4> (re + k, im + k, out + k, count - k);
    else
        for (; k < count; ++k)
            out[k] = phaseOf ({ re[k], im[k] });
}

// Each complex value's real and imaginary parts swapped.
template <int W>
VK_BIN_LOOP FloatLanes<W> swapParts (FloatLanes<W> x) noexcept
{
    static_assert (W == 4 || W == 8);
    if constexpr (W == 4)
        return vkdsp::shuffle<1, 0, 3, 2> (x, x);
    else
        return vkdsp::shuffle<1, 0, 3, 2, 5, 4, 7, 6> (x, x);
}

// z * phasor as the compiler multiplies complex numbers (the same products and sums, and the
// library's recovery of infinities where both parts come out NaN), with that recovery out of
// the way: inline, the compiler calls it every time and blends its result in.
VK_BIN_LOOP std::complex<float> rotated (std::complex<float> z, std::complex<float> phasor) noexcept
{
    const float re = z.real() * phasor.real() - z.imag() * phasor.imag();
    const float im = z.real() * phasor.imag() + z.imag() * phasor.real();
    if (__builtin_expect (std::isnan (re) && std::isnan (im), 0))
        return z * phasor;
    return { re, im };
}

// The interpolation weights and the rotation of a run, each in every lane (the rotation's
// imaginary part negated in the lanes of real parts).
template <int W>
struct InterpolationTerms
{
    FloatLanes<W> w0, w1, w2, w3, w4, w5, rotationReal, rotationImag;

    VK_BIN_LOOP InterpolationTerms (const float* w, std::complex<float> phasor) noexcept
        : w0 (w[0]), w1 (w[1]), w2 (w[2]), w3 (w[3]), w4 (w[4]), w5 (w[5]), rotationReal (phasor.real()),
          rotationImag (phasor.imag())
    {
    }

    // The low four lanes of eight-lane terms.
    template <int Wide, typename = std::enable_if_t<Wide == 8 && W == 4>>
    VK_BIN_LOOP explicit InterpolationTerms (const InterpolationTerms<Wide>& wide) noexcept
        : w0 (quarter<0> (wide.w0)), w1 (quarter<0> (wide.w1)), w2 (quarter<0> (wide.w2)), w3 (quarter<0> (wide.w3)),
          w4 (quarter<0> (wide.w4)), w5 (quarter<0> (wide.w5)), rotationReal (quarter<0> (wide.rotationReal)),
          rotationImag (quarter<0> (wide.rotationImag))
    {
    }

    // Even lanes from the first, odd lanes from the second.
    VK_BIN_LOOP static FloatLanes<W> alternate (FloatLanes<W> even, FloatLanes<W> odd) noexcept
    {
        static_assert (W == 4 || W == 8);
        if constexpr (W == 4)
            return vkdsp::shuffle<0, 5, 2, 7> (even, odd);
        else
            return vkdsp::shuffle<0, 9, 2, 11, 4, 13, 6, 15> (even, odd);
    }

    // out[t .. t + W / 2) += (sum of in[t + i] * w[i], i = 0..5) * phasor.
    VK_BIN_LOOP void addAt (const std::complex<float>* in, std::complex<float>* out) const noexcept
    {
        using V = FloatLanes<W>;
        const auto* from = reinterpret_cast<const float*> (in);
        auto sum = V::load (from) * w0;
        sum = sum + V::load (from + 2) * w1;
        sum = sum + V::load (from + 4) * w2;
        sum = sum + V::load (from + 6) * w3;
        sum = sum + V::load (from + 8) * w4;
        sum = sum + V::load (from + 10) * w5;

        // (a + ib)(c + id): real a c - b d, imaginary a d + b c (as b c + a d, the same sum):
        // the differences in the even lanes, the sums in the odd ones (one add-subtract).
        const auto direct = sum * rotationReal, crossed = swapParts<W> (sum) * rotationImag;
        const auto rotated = alternate (direct - crossed, direct + crossed);
        auto* to = reinterpret_cast<float*> (out);
        (V::load (to) + rotated).store (to);
    }
};

// out[t] += (sum of in[t + offset + i] * w[i], i = 0..5) * phasor for t in [begin, end),
// W / 2 bins at a time, with the same operations in the same order as the scalar complex
// arithmetic.
template <int W>
VK_BIN_LOOP void addInterpolatedRun (const std::complex<float>* in, int offset, std::complex<float>* out, int begin, int end,
                                     const float* w, std::complex<float> phasor) noexcept
{
    constexpr int binsPerVector = W / 2;
    const InterpolationTerms<W> terms (w, phasor);
    int t = begin;
    for (; t + binsPerVector <= end; t += binsPerVector)
        terms.addAt (in + (t + offset), out + t);

    // Most regions are only a few vectors long: the rest here rather than in a second call.
    if constexpr (W > 4)
    {
        if (t + 2 <= end)
        {
            InterpolationTerms<4> (terms).addAt (in + (t + offset), out + t);
            t += 2;
        }
    }

    for (; t < end; ++t)
    {
        const std::complex<float>* at = in + (t + offset);
        const std::complex<float> value = at[0] * w[0] + at[1] * w[1] + at[2] * w[2] + at[3] * w[3] + at[4] * w[4] + at[5] * w[5];
        out[t] += rotated (value, phasor);
    }
}

// For each four-lane mask, the indices of its set lanes in order, and how many there are.
constexpr auto setLaneTable = []
{
    struct
    {
        std::int32_t lanes[16][4] {};
        int counts[16] {};
    } table;
    for (int mask = 0; mask < 16; ++mask)
        for (int lane = 0; lane < 4; ++lane)
            if ((mask >> lane & 1) != 0)
                table.lanes[mask][table.counts[mask]++] = lane;
    return table;
}();

// Appends the bins in [begin, end) that beat their two neighbours on each side (the caller
// keeps two bins of margin at either end) to bins[numPeaks...]; returns the new count.
// Noise makes peaks come and go at random, so the test is branch-free: W bins are compared
// at once, and the peaks of each four are written at once from a table of where its set
// lanes are (bins past the count are scratch; they never pass the bins already tested, so
// they stay inside the array). In the tail every bin is written and only a peak advances
// the count.
template <int W>
VK_BIN_LOOP int appendInteriorPeaks (const float* m, int begin, int end, float floorLevel, int* bins, int numPeaks) noexcept
{
    using V = FloatLanes<W>;
    int k = begin;
    const V floor (floorLevel);
    IntQuad first (k); // k in every lane, kept in step with k rather than spread anew each time
    for (; k + W <= end; k += W, first = first + IntQuad (W))
    {
        const auto level = V::load (m + k);
        const auto above = ((level > floor) & (level > V::load (m + k - 1)))
                           & ((level > V::load (m + k - 2)) & ((level >= V::load (m + k + 1)) & (level >= V::load (m + k + 2))));
        const int lowLanes = vkdsp::quarterLaneBits<0> (above);
        (IntQuad::load (setLaneTable.lanes[lowLanes]) + first).store (bins + numPeaks);
        numPeaks += setLaneTable.counts[lowLanes];
        if constexpr (W == 8)
        {
            const int highLanes = vkdsp::quarterLaneBits<1> (above);
            (IntQuad::load (setLaneTable.lanes[highLanes]) + (first + IntQuad (4))).store (bins + numPeaks);
            numPeaks += setLaneTable.counts[highLanes];
        }
    }

    if constexpr (W > 4)
        return appendInteriorPeaks<4> (m, k, end, floorLevel, bins, numPeaks);

    for (; k < end; ++k)
    {
        const float level = m[k];
        const bool isPeak = (level > floorLevel) & (level > m[k - 1]) & (level > m[k - 2]) & (level >= m[k + 1])
                            & (level >= m[k + 2]);
        bins[numPeaks] = k;
        numPeaks += isPeak ? 1 : 0;
    }
    return numPeaks;
}

// The loops that run once or twice a frame at the width asked for, each in a function of its
// own: inlined into the frame's one large body, they lose their registers to it and spill.
// VK_AVX_CLONES gives each an AVX copy, in which the eight-lane forms make one instruction
// an operation.
VK_AVX_CLONES
BinSums magnitudesAndSumsAtWidth (bool wide, const std::complex<float>* bins, const float* previous, float* m, int count) noexcept
{
    return wide ? magnitudesAndSums<8> (bins, previous, m, count) : magnitudesAndSums<4> (bins, previous, m, count);
}

VK_AVX_CLONES
int appendInteriorPeaksAtWidth (bool wide, const float* m, int begin, int end, float floorLevel, int* bins, int numPeaks) noexcept
{
    return wide ? appendInteriorPeaks<8> (m, begin, end, floorLevel, bins, numPeaks)
                : appendInteriorPeaks<4> (m, begin, end, floorLevel, bins, numPeaks);
}

VK_AVX_CLONES
void phasesOfAtWidth (bool wide, const float* re, const float* im, float* out, int count) noexcept
{
    if (wide)
        phasesOf<8> (re, im, out, count);
    else
        phasesOf<4> (re, im, out, count);
}

VK_AVX_CLONES
void wrapPhasesAtWidth (bool wide, float* phases, int count) noexcept
{
    if (wide)
        wrapPhases<8> (phases, count);
    else
        wrapPhases<4> (phases, count);
}

// Six-point Lagrange weights for nodes -2..3 at fraction t. On the two-fold zero-padded
// bins they move a partial's main lobe by a fraction of a bin with its shape intact
// to about -80 dB (four points leave errors near -60 dB, a haze around a shifted tone).
struct LagrangeWeights
{
    float w[6] {};
    bool exact = false;

    static LagrangeWeights at (float t) noexcept
    {
        LagrangeWeights weights;
        if (t == 0.0f)
        {
            weights.exact = true;
            return weights;
        }

        constexpr float inverseDenominators[] = { -1.0f / 120.0f, 1.0f / 24.0f, -1.0f / 12.0f,
                                                  1.0f / 12.0f, -1.0f / 24.0f, 1.0f / 120.0f };
        // The six divisions, which dominate, four and two at a time (the two spare lanes divide
        // by nodes that are never zero there).
        const Quad position (t);
        const Quad lowDistances = position - Quad (-2.0f, -1.0f, 0.0f, 1.0f);
        const Quad highDistances = position - Quad (2.0f, 3.0f, 2.0f, 3.0f);
        float product = 1.0f;
        for (int node = 0; node < 4; ++node)
            product *= lowDistances[node];
        product *= highDistances[0];
        product *= highDistances[1];

        const Quad products (product);
        (products / lowDistances * Quad::load (inverseDenominators)).store (weights.w);
        const Quad high = products / highDistances * Quad (inverseDenominators[4], inverseDenominators[5], 0.0f, 0.0f);
        weights.w[4] = high[0];
        weights.w[5] = high[1];
        return weights;
    }
};

// A region whose peak stands less than this far above its edges, and above the input at
// its target, holds no distinct partial: its bins are level, as for noise or a click.
constexpr float flatPeakRatio = 1.5f;

// A frame counts as an onset when this share of its magnitude is new since the last frame.
constexpr float onsetFluxRatio = 0.4f;

// Bins below this magnitude carry only rounding noise and never become peaks.
constexpr float peakFloor = 1.0e-7f;
} // namespace

PhaseVocoderEngine::PhaseVocoderEngine()
{
    wideLanes = avxclones::processorHasAvx;
}

PhaseVocoderEngine::~PhaseVocoderEngine()
{
    releaseFft();
}

void PhaseVocoderEngine::releaseFft()
{
    std::lock_guard<std::mutex> lock (fftwPlannerMutex());

    if (forwardPlan != nullptr)
        fftwf_destroy_plan (static_cast<fftwf_plan> (forwardPlan));
    if (inversePlan != nullptr)
        fftwf_destroy_plan (static_cast<fftwf_plan> (inversePlan));

    fftwf_free (timeBuffer);
    fftwf_free (frameOutput);
    fftwf_free (binStorage);
    fftwf_free (shiftedBins);

    forwardPlan = inversePlan = nullptr;
    timeBuffer = frameOutput = nullptr;
    binStorage = frameBins = shiftedBins = nullptr;
    for (auto& channel : channels)
        channel.previousBins = channel.spareBins = nullptr;
}

void PhaseVocoderEngine::prepare (int newChannels, int newBlockSamples, int newIntervalSamples)
{
    releaseFft();

    numChannels = std::max (0, newChannels);
    blockLength = std::max (2, newBlockSamples);
    interval = std::clamp (newIntervalSamples, 1, blockLength);
    fftLength = smoothFftLength (2 * blockLength);
    numBins = fftLength / 2 + 1;
    binsPerRadianPerHop = (float) fftLength / (float) (twoPi * interval);
    radiansPerBinPerHop = (float) (twoPi * interval / fftLength);

    analysisWindow.resize ((size_t) blockLength);
    synthesisWindow.resize ((size_t) blockLength);
    // With fewer than three frames over each sample the side-lobe cross-talk between
    // neighbouring partials is not averaged away, so the sparse layout analyses with a
    // squared Hann (lower side lobes) and the dense one keeps Hann's narrower main lobe.
    const bool sparseOverlap = 3 * interval > blockLength;
    for (int j = 0; j < blockLength; ++j)
    {
        const double hann = 0.5 - 0.5 * std::cos (twoPi * j / blockLength);
        analysisWindow[(size_t) j] = (float) (sparseOverlap ? hann * hann : hann);
    }

    // Output sample j of a frame always meets the other frames at offsets j + k * interval,
    // so dividing by the summed window products there makes overlap-add exact for any overlap.
    auto hannAt = [this] (int j) { return 0.5 - 0.5 * std::cos (twoPi * j / blockLength); };
    std::vector<double> overlapSum ((size_t) interval, 0.0);
    for (int j = 0; j < blockLength; ++j)
        overlapSum[(size_t) (j % interval)] += (double) analysisWindow[(size_t) j] * hannAt (j);

    for (int j = 0; j < blockLength; ++j)
        synthesisWindow[(size_t) j] = (float) (hannAt (j) / (std::max (overlapSum[(size_t) (j % interval)], 1.0e-6) * fftLength));

    magnitude.assign ((size_t) numBins, 0.0f);
    peakBins.assign ((size_t) numBins, 0);
    advanceReal.assign ((size_t) numBins, 0.0f);
    advanceImag.assign ((size_t) numBins, 0.0f);
    peakAdvance.assign ((size_t) numBins, 0.0f);
    peakShift.assign ((size_t) numBins, 0.0f);
    peakIsFlat.assign ((size_t) numBins, 0);
    regionStarts.assign ((size_t) numBins + 1, 0);
    regionRotations.assign ((size_t) numBins, 0.0f);

    channels.resize ((size_t) numChannels);
    for (auto& channel : channels)
    {
        channel.input.assign ((size_t) blockLength, 0.0f);
        channel.output.assign ((size_t) blockLength, 0.0f);
        channel.previousMagnitude.assign ((size_t) numBins, 0.0f);
        channel.regionStarts.assign ((size_t) numBins + 1, 0);
        channel.regionRotations.assign ((size_t) numBins, 0.0f);
    }

    {
        std::lock_guard<std::mutex> lock (fftwPlannerMutex());
        importMeasuredFftPlansOnce(); // FFTW_ESTIMATE takes a measured plan from wisdom where there is one
        timeBuffer = fftwf_alloc_real ((size_t) fftLength);
        frameOutput = fftwf_alloc_real ((size_t) fftLength);
        shiftedBins = reinterpret_cast<Complex*> (fftwf_alloc_complex ((size_t) numBins));

        // The forward plan runs on every slice through fftwf_execute_dft_r2c, which needs
        // each to share the planned array's alignment: slices start a whole number of 64
        // bytes apart, a multiple of every SIMD alignment FFTW checks.
        constexpr size_t binsPer64Bytes = 64 / sizeof (Complex);
        const size_t sliceBins = ((size_t) numBins + binsPer64Bytes - 1) / binsPer64Bytes * binsPer64Bytes;
        const size_t slices = 2 * (size_t) std::max (1, numChannels);
        binStorage = reinterpret_cast<Complex*> (fftwf_alloc_complex (slices * sliceBins));
        for (size_t ch = 0; ch < channels.size(); ++ch)
        {
            channels[ch].previousBins = binStorage + 2 * ch * sliceBins;
            channels[ch].spareBins = binStorage + (2 * ch + 1) * sliceBins;
        }

        // Out of place both ways, on arrays from FFTW's allocator: the layout the stored
        // plans were measured with. A real-to-complex transform out of place keeps its input.
        forwardPlan = fftwf_plan_dft_r2c_1d (fftLength, timeBuffer, reinterpret_cast<fftwf_complex*> (binStorage), FFTW_ESTIMATE);
        inversePlan = fftwf_plan_dft_c2r_1d (fftLength, reinterpret_cast<fftwf_complex*> (shiftedBins), frameOutput, FFTW_ESTIMATE);
    }

    reset();
}

void PhaseVocoderEngine::reset()
{
    ringPosition = 0;
    samplesSinceFrame = interval > 0 ? hopOffset % interval : 0;
    if (timeBuffer != nullptr)
        std::fill (timeBuffer, timeBuffer + fftLength, 0.0f); // the frames leave its padding as it is

    for (auto& channel : channels)
    {
        std::fill (channel.input.begin(), channel.input.end(), 0.0f);
        std::fill (channel.output.begin(), channel.output.end(), 0.0f);
        forgetAnalysis (channel);
    }
}

void PhaseVocoderEngine::forgetAnalysis (Channel& channel) noexcept
{
    std::fill (channel.previousBins, channel.previousBins + numBins, Complex {});
    std::fill (channel.previousMagnitude.begin(), channel.previousMagnitude.end(), 0.0f);
    // One region over every bin, turned by nothing.
    channel.regionStarts[0] = 0;
    channel.regionStarts[1] = numBins;
    channel.regionRotations[0] = 0.0f;
    channel.hasHistory = false;
    channel.settledOnSilence = false;
}

void PhaseVocoderEngine::setWideVectorsAllowed (bool allowed) noexcept
{
    wideLanes = allowed && avxclones::processorHasAvx;
}

void PhaseVocoderEngine::setTransposeFactor (float factor) noexcept
{
    if (factor > 0.0f && std::isfinite (factor))
        transposeFactor = factor;
}

void PhaseVocoderEngine::process (const float* const* inputs, int inputSamples,
                                   float* const* outputs, int outputSamples) noexcept
{
    const int total = std::min (inputSamples, outputSamples);

    if (numChannels == 0 || timeBuffer == nullptr)
    {
        for (int ch = 0; ch < numChannels; ++ch)
            std::fill (outputs[ch], outputs[ch] + std::max (0, outputSamples), 0.0f);
        return;
    }

    if (total == 1 && outputSamples == 1)
    {
        processSingleSample (inputs, outputs); // the delay loop's case, one frame per call
        return;
    }

    streamRuns (total, [&] (int done, int run)
    {
        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto& channel = channels[(size_t) ch];
            float* inputRing = channel.input.data() + ringPosition;
            float* outputRing = channel.output.data() + ringPosition;
            const float* in = inputs[ch] + done;
            float* out = outputs[ch] + done;

            for (int i = 0; i < run; ++i)
            {
                const float sample = in[i]; // read first: the output may share its memory
                out[i] = outputRing[i];
                outputRing[i] = 0.0f;
                inputRing[i] = sample;
            }
        }
    });

    for (int ch = 0; ch < numChannels; ++ch)
        std::fill (outputs[ch] + total, outputs[ch] + std::max (total, outputSamples), 0.0f);
}

inline PhaseVocoderEngine::Complex PhaseVocoderEngine::binAt (int bin) const noexcept
{
    // The bins of a real frame continue past both ends as its own mirror image.
    if (bin < 0)
        bin = -bin;
    if (bin >= numBins)
        bin = std::max (0, fftLength - bin);

    const Complex value = frameBins[std::min (bin, numBins - 1)];
    return value;
}

inline PhaseVocoderEngine::Complex PhaseVocoderEngine::interpolateBins (float position) const noexcept
{
    const float floorPosition = std::floor (position);
    const int bin = (int) floorPosition;
    const auto weights = LagrangeWeights::at (position - floorPosition);

    if (weights.exact)
        return binAt (bin);

    Complex sum {};
    if (bin >= 2 && bin + 3 < numBins)
    {
        const Complex* source = frameBins + bin - 2;
        for (int node = 0; node < 6; ++node)
            sum += source[node] * weights.w[node];
        return sum;
    }

    for (int node = 0; node < 6; ++node)
        sum += binAt (bin - 2 + node) * weights.w[node];
    return sum;
}

// A frame's steps run inside processFrame's clones, where they inline: one body to the
// compiler, named steps to the reader.
#if defined(__GNUC__)
 #define VK_FRAME_STEP __attribute__ ((always_inline)) inline
#else
 #define VK_FRAME_STEP inline
#endif

VK_AVX_CLONES
void PhaseVocoderEngine::processFrame (Channel& channel) noexcept
{
    // A frame of +0 samples finds no peaks, so it leaves the same history whatever came
    // before (its own bins, zero magnitudes, zero rotations) and adds only zeros to the
    // output, which never changes a sum that started at +0. Once one such frame has run,
    // the next ones would change nothing: a silent input costs no transforms.
    const bool silentInput = allPositiveZero (channel.input.data(), blockLength);
    if (silentInput && channel.settledOnSilence)
        return;
    channel.settledOnSilence = silentInput;

    const FrameLevels levels = analyse (channel);

    // A non-finite sample would turn into bin positions outside every table. Only a fault
    // upstream can send one; the frame is dropped and the channel starts its analysis afresh,
    // so the fault costs a gap in the sound rather than the host.
    if (! std::isfinite (levels.total))
    {
        std::fill (channel.input.begin(), channel.input.end(), 0.0f);
        forgetAnalysis (channel);
        return;
    }

    const int numPeaks = findPeaks (levels.largest);
    assignRegions (numPeaks);
    const bool onset = ! channel.hasHistory || levels.rise > onsetFluxRatio * levels.total;
    placeRegions (channel, numPeaks, onset);
    keepAsHistory (channel, numPeaks);
    synthesise (channel);
}

// Windows the last block into the transform buffer, transforms it into the channel's spare
// bins (frameBins from here on) and measures every bin.
VK_FRAME_STEP PhaseVocoderEngine::FrameLevels PhaseVocoderEngine::analyse (Channel& channel) noexcept
{
    const int N = blockLength;
    const int M = fftLength;
    const int half = N / 2;

    // Zero-phase framing: the window's centre sits at time 0, so a steady partial has the
    // same phase across its whole main lobe and a region can be moved as one piece. Frame
    // sample j lands at j - half (wrapped into the FFT buffer) and comes from the ring at
    // ringPosition + j (wrapped into the ring); each wrap splits the copy into plain runs.
    const float* ring = channel.input.data();
    const float* window = analysisWindow.data();
    int j = 0;
    while (j < N)
    {
        const int source = ringPosition + j < N ? ringPosition + j : ringPosition + j - N;
        const int target = j < half ? j - half + M : j - half;
        const int run = std::min ({ N - j, N - source, j < half ? half - j : N - j });
        float* to = timeBuffer + target;
        const float* from = ring + source;
        const float* weights = window + j;
        for (int i = 0; i < run; ++i)
            to[i] = from[i] * weights[i];
        j += run;
    }

    frameBins = channel.spareBins;
    fftwf_execute_dft_r2c (static_cast<fftwf_plan> (forwardPlan), timeBuffer, reinterpret_cast<fftwf_complex*> (frameBins));

    const auto sums = magnitudesAndSumsAtWidth (wideLanes, frameBins, channel.previousMagnitude.data(), magnitude.data(), numBins);
    return { sums.rise, sums.total, sums.largest };
}

// Fills peakBins with the bins that beat their two neighbours on each side (with two-fold
// zero-padding that rejects the side lobes of a stronger partial), in ascending order; a
// frame with signal but no such bin takes its loudest bin. Returns how many there are.
VK_FRAME_STEP int PhaseVocoderEngine::findPeaks (float largest) noexcept
{
    const int K = numBins;
    auto neighbour = [this, K] (int bin)
    {
        if (bin < 0)
            bin = -bin;
        if (bin >= K)
            bin = 2 * (K - 1) - bin;
        return magnitude[(size_t) bin];
    };

    const auto isPeakAtEdge = [&] (int k)
    {
        const float m = magnitude[(size_t) k];
        return m > peakFloor && m > neighbour (k - 1) && m > neighbour (k - 2) && m >= neighbour (k + 1)
               && m >= neighbour (k + 2);
    };

    int numPeaks = 0;
    const int insideEnd = std::max (2, K - 2);
    for (int k = 0; k < std::min (2, K); ++k)
        if (isPeakAtEdge (k))
            peakBins[(size_t) numPeaks++] = k;

    numPeaks = appendInteriorPeaksAtWidth (wideLanes, magnitude.data(), 2, insideEnd, peakFloor, peakBins.data(), numPeaks);

    for (int k = insideEnd; k < K; ++k)
        if (isPeakAtEdge (k))
            peakBins[(size_t) numPeaks++] = k;

    if (numPeaks == 0 && largest > 0.0f)
    {
        peakBins[0] = (int) (std::max_element (magnitude.begin(), magnitude.end()) - magnitude.begin());
        numPeaks = 1;
    }
    return numPeaks;
}

// Each peak owns the bins up to the quietest bin between it and the next peak: regionStarts
// gets every region's first bin, then numBins.
VK_FRAME_STEP void PhaseVocoderEngine::assignRegions (int numPeaks) noexcept
{
    regionStarts[0] = 0;
    for (int p = 1; p < numPeaks; ++p)
    {
        int quietest = peakBins[(size_t) p - 1] + 1;
        float quietestLevel = magnitude[(size_t) quietest];
        for (int k = quietest + 1; k <= peakBins[(size_t) p]; ++k)
        {
            const float level = magnitude[(size_t) k];
            const bool quieter = level < quietestLevel; // the first of equal minima stays
            quietest = quieter ? k : quietest;
            quietestLevel = quieter ? level : quietestLevel;
        }
        regionStarts[(size_t) p] = quietest;
    }
    regionStarts[(size_t) numPeaks] = numBins;
}

// How far each peak's phase advanced over the hop beyond its bin's own centre frequency,
// wrapped, into peakAdvance: the partial's offset from the bin, all peaks at once.
VK_FRAME_STEP void PhaseVocoderEngine::measurePeakDeviations (const Channel& channel, int numPeaks) noexcept
{
    for (int p = 0; p < numPeaks; ++p)
    {
        const int peak = peakBins[(size_t) p];
        const Complex advance = frameBins[peak] * std::conj (channel.previousBins[peak]);
        advanceReal[(size_t) p] = advance.real();
        advanceImag[(size_t) p] = advance.imag();
    }
    phasesOfAtWidth (wideLanes, advanceReal.data(), advanceImag.data(), peakAdvance.data(), numPeaks);

    const float binAdvance = radiansPerBinPerHop; // a local: the float stores below could alias the member
    for (int p = 0; p < numPeaks; ++p)
        peakAdvance[(size_t) p] -= binAdvance * (float) peakBins[(size_t) p];
    wrapPhasesAtWidth (wideLanes, peakAdvance.data(), numPeaks);
}

// Each peak's shift in bins, whether its region is level, and into peakAdvance the phase
// offset to the input at its target, which onsets and level regions take as their
// rotation: the offsets are gathered first and turned into phases a vector at a time.
VK_FRAME_STEP void PhaseVocoderEngine::planRegionMoves (bool hasHistory, int numPeaks, bool onset) noexcept
{
    // Members used in the loop are read into locals first: the float stores could alias them.
    const int K = numBins;
    const float factor = transposeFactor;
    const float binsPerRadian = binsPerRadianPerHop;
    for (int p = 0; p < numPeaks; ++p)
    {
        const int peak = peakBins[(size_t) p];
        float frequencyBins = (float) peak;
        if (hasHistory)
            frequencyBins += peakAdvance[(size_t) p] * binsPerRadian;

        const float shift = (factor - 1.0f) * frequencyBins;
        peakShift[(size_t) p] = shift;

        const int regionStart = regionStarts[(size_t) p];
        const int regionEnd = regionStarts[(size_t) p + 1];
        const float edge = std::max (magnitude[(size_t) regionStart], magnitude[(size_t) regionEnd - 1]);
        const float peakLevel = magnitude[(size_t) peak];
        // Rounds half away from zero like std::lround; the product is not negative and the
        // float-to-double sum is exact.
        const int peakTarget = std::min (K - 1, (int) ((double) ((float) peak * factor) + 0.5));
        const bool flat = peakLevel < flatPeakRatio * edge && magnitude[(size_t) peakTarget] * flatPeakRatio > peakLevel;
        peakIsFlat[(size_t) p] = flat ? 1 : 0;

        // (1, 0) where the offset is not wanted keeps every lane on the vector path.
        const Complex offset = onset || flat ? interpolateBins ((float) peak + shift) * std::conj (frameBins[peak])
                                             : Complex (1.0f, 0.0f);
        advanceReal[(size_t) p] = offset.real();
        advanceImag[(size_t) p] = offset.imag();
    }
    phasesOfAtWidth (wideLanes, advanceReal.data(), advanceImag.data(), peakAdvance.data(), numPeaks);
}

// Builds shiftedBins: every peak's region moved to its transposed place, or, for a level
// region, stretched there; regionRotations gets each region's rotation.
VK_FRAME_STEP void PhaseVocoderEngine::placeRegions (const Channel& channel, int numPeaks, bool onset) noexcept
{
    std::fill (shiftedBins, shiftedBins + numBins, Complex {});

    if (channel.hasHistory)
        measurePeakDeviations (channel, numPeaks);
    planRegionMoves (channel.hasHistory, numPeaks, onset);

    const float binAdvance = radiansPerBinPerHop; // a local: the float stores below could alias the member
    int lastRegion = 0;
    for (int p = 0; p < numPeaks; ++p)
    {
        const int peak = peakBins[(size_t) p];
        const float shift = peakShift[(size_t) p];
        const bool flat = peakIsFlat[(size_t) p] != 0;
        const int regionStart = regionStarts[(size_t) p];
        const int regionEnd = regionStarts[(size_t) p + 1];

        // On an onset, and in level regions, the phase comes from the input at the target
        // bins, which lines the regions up into the input's own time structure. Otherwise
        // the rotation of the region that held this peak last frame advances with the
        // frequency the partial gains (scaled phase locking), so a steady partial stays
        // one continuous partial.
        // Peaks ascend, so the last frame's region holding this one is never behind the
        // previous peak's; the last region ends at numBins, past every peak.
        while (channel.regionStarts[(size_t) lastRegion + 1] <= peak)
            ++lastRegion;
        const float rotation = onset || flat ? peakAdvance[(size_t) p]
                                             : wrapPhase (channel.regionRotations[(size_t) lastRegion] + shift * binAdvance);
        regionRotations[(size_t) p] = rotation;

        if (flat)
            stretchLevelRegion (regionStart, regionEnd);
        else
            moveRegion (regionStart, regionEnd, shift, rotation);
    }
}

// No partial stands out in a level region (noise, or a click whose bins are level), so a
// rigid move would leave gaps that smear the frame in time. Instead the magnitudes are
// stretched bin by bin onto the input's own phases at the target bins, which keeps a click
// where it was and noise noise-like.
VK_FRAME_STEP void PhaseVocoderEngine::stretchLevelRegion (int regionStart, int regionEnd) noexcept
{
    const int K = numBins;
    const float factor = transposeFactor;
    const int first = std::max (0, (int) std::ceil ((float) regionStart * factor));
    const int last = std::min (K, (int) std::ceil ((float) regionEnd * factor));
    const float inverseFactor = 1.0f / factor;
    for (int target = first; target < last; ++target)
    {
        const float source = std::min ((float) target * inverseFactor, (float) (K - 1));
        const int below = std::min ((int) source, K - 2);
        const float fraction = source - (float) below;
        const float level = magnitude[(size_t) below] + fraction * (magnitude[(size_t) below + 1] - magnitude[(size_t) below]);
        const float own = magnitude[(size_t) target];
        shiftedBins[target] += own > 0.0f ? frameBins[target] * (level / own) : Complex (level, 0.0f);
    }
}

// Adds the region [regionStart, regionEnd) to shiftedBins `shift` bins higher, turned by
// `rotation`. Targets below bin 0 fold back as the conjugate, as a real signal's bins do.
VK_FRAME_STEP void PhaseVocoderEngine::moveRegion (int regionStart, int regionEnd, float shift, float rotation) noexcept
{
    const int K = numBins;
    float rotationSine, rotationCosine;
    sinCos (rotation, rotationSine, rotationCosine);
    const Complex phasor (rotationCosine, rotationSine);
    const int first = (int) std::ceil ((float) regionStart + shift);
    const int last = std::min ((int) std::ceil ((float) regionEnd + shift), K);
    if (first >= last)
        return;

    // The whole region moves by the same shift, so every target bin reads the input at
    // the same fractional offset and shares one set of interpolation weights.
    const float sourceOffset = std::floor (-shift);
    const int offset = (int) sourceOffset;
    const auto weights = LagrangeWeights::at (-shift - sourceOffset);

    // Away from the ends the interpolation and the rotation run a vector of bins at a time; the
    // bins near either end keep the general path with its mirrored neighbours.
    int interiorBegin = last, interiorEnd = last;
    if (! weights.exact)
    {
        interiorBegin = std::max ({ first, 0, 2 - offset });
        interiorEnd = std::max (interiorBegin, std::min (last, K - 3 - offset));
        // Inline, unlike the loops that run once a frame: most runs are short, and a call
        // would cost more than their setup.
        if (wideLanes)
            addInterpolatedRun<8> (frameBins, offset - 2, shiftedBins, interiorBegin, interiorEnd, weights.w, phasor);
        else
            addInterpolatedRun<4> (frameBins, offset - 2, shiftedBins, interiorBegin, interiorEnd, weights.w, phasor);
    }

    for (int target = first; target < last; ++target)
    {
        if (target == interiorBegin && interiorEnd > interiorBegin)
        {
            target = interiorEnd - 1;
            continue;
        }

        const int base = target + offset;
        Complex value;
        if (weights.exact)
            value = binAt (base);
        else if (base >= 2 && base + 3 < K)
        {
            const Complex* source = frameBins + base - 2;
            value = source[0] * weights.w[0] + source[1] * weights.w[1] + source[2] * weights.w[2]
                    + source[3] * weights.w[3] + source[4] * weights.w[4] + source[5] * weights.w[5];
        }
        else
        {
            for (int node = 0; node < 6; ++node)
                value += binAt (base - 2 + node) * weights.w[node];
        }

        value *= phasor;
        if (target >= 0)
            shiftedBins[target] += value;
        else if (-target < K)
            shiftedBins[-target] += std::conj (value);
    }
}

// This frame's bins, magnitudes and regions become the channel's history for the next one.
VK_FRAME_STEP void PhaseVocoderEngine::keepAsHistory (Channel& channel, int numPeaks) noexcept
{
    // The regions tile every bin whenever there is a peak; without one, a single region
    // over every bin is turned by nothing.
    if (numPeaks == 0)
    {
        regionStarts[0] = 0;
        regionStarts[1] = numBins;
        regionRotations[0] = 0.0f;
    }
    std::swap (channel.regionStarts, regionStarts); // equal sizes; the next frame rewrites what it reads
    std::swap (channel.regionRotations, regionRotations);
    std::swap (channel.previousBins, channel.spareBins);
    std::swap (magnitude, channel.previousMagnitude); // equal sizes; the next frame rewrites every magnitude
    channel.hasHistory = true;
}

// Transforms shiftedBins back and overlap-adds the windowed frame into the output ring.
VK_FRAME_STEP void PhaseVocoderEngine::synthesise (Channel& channel) noexcept
{
    const int N = blockLength;
    const int M = fftLength;
    const int half = N / 2;

    fftwf_execute (static_cast<fftwf_plan> (inversePlan));

    // Frame sample j belongs to the output j + 1 samples after the sample that completed
    // the interval, which is the ring's next read position.
    float* ring = channel.output.data();
    const float* window = synthesisWindow.data();
    int j = 0;
    while (j < N)
    {
        const int source = j < half ? j - half + M : j - half;
        const int target = ringPosition + j < N ? ringPosition + j : ringPosition + j - N;
        const int run = std::min ({ N - j, N - target, j < half ? half - j : N - j });
        float* to = ring + target;
        const float* from = frameOutput + source;
        const float* weights = window + j;
        for (int i = 0; i < run; ++i)
            to[i] += from[i] * weights[i];
        j += run;
    }
}
