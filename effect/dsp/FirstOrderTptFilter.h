#pragma once

#include "effect/dsp/FastMath.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cstddef>

#if defined (__SSE2__)
 #include <emmintrin.h>
#endif

#if defined (__SSE2__)
/** fastmath::tan for two arguments at once, with the same IEEE operations lane by lane and so
    the same results: for coefficients of filters whose cutoffs glide together. */
inline __m128d tangentPair (__m128d x) noexcept
{
    const auto constant = [] (double value) { return _mm_set1_pd (value); };
    const auto select = [] (__m128d mask, __m128d ifTrue, __m128d ifFalse)
    { return _mm_or_pd (_mm_and_pd (mask, ifTrue), _mm_andnot_pd (mask, ifFalse)); };

    const __m128d reflect = _mm_cmpgt_pd (x, constant (0.78539816339744830962));
    const __m128d r = select (reflect, _mm_sub_pd (constant (1.57079632679489661923), x), x);
    const __m128d z = _mm_mul_pd (r, r);
    const __m128d p = _mm_sub_pd (_mm_mul_pd (_mm_add_pd (_mm_mul_pd (constant (-1.30936939181383777646e4), z),
                                                          constant (1.15351664838587416140e6)), z),
                                  constant (1.79565251976484877988e7));
    __m128d q = _mm_add_pd (z, constant (1.36812963470692954678e4));
    q = _mm_sub_pd (_mm_mul_pd (q, z), constant (1.32089234440210967447e6));
    q = _mm_add_pd (_mm_mul_pd (q, z), constant (2.50083801823357915839e7));
    q = _mm_sub_pd (_mm_mul_pd (q, z), constant (5.38695755929454629881e7));
    const __m128d numerator = _mm_mul_pd (r, _mm_add_pd (q, _mm_mul_pd (z, p)));
    return _mm_div_pd (select (reflect, q, numerator), select (reflect, numerator, q));
}
#endif

/** First-order topology-preserving low- and high-pass with the arithmetic of
    juce::dsp::FirstOrderTPTFilter, defined here so that it inlines, and with a tan cheap
    enough to run every sample while a cutoff glides. One state per channel; the low-pass
    and the high-pass of a channel share it, as in JUCE's filter.
*/
template <size_t NumChannels>
struct FirstOrderTptFilter
{
    double radiansPerHz = juce::MathConstants<double>::pi / 44100.0;
    float cutoff = 1000.0f;
    float G = 0.0f;
    std::array<float, NumChannels> state {};

    /** Sets the rate, recomputes the coefficient for the current cutoff and clears the state. */
    void prepare (double sampleRate) noexcept
    {
        radiansPerHz = juce::MathConstants<double>::pi / sampleRate;
        setCutoffFrequency (cutoff);
        reset();
    }

    void setCutoffFrequency (float hz) noexcept
    {
        cutoff = hz;
        // The prewarp with a stored pi / rate and the inline tan agree with the library's
        // to far below float resolution.
        const auto g = (float) fastmath::tan (cutoff * radiansPerHz);
        G = g / (1 + g);
    }

    /** setCutoffFrequency() for two filters at once, with the same IEEE operations lane by
        lane and so the same coefficients: a pair of cutoffs gliding together then costs one
        chain of vector operations (and one division of each kind) instead of two. */
    static void setCutoffFrequencies (FirstOrderTptFilter& first, float firstHz,
                                      FirstOrderTptFilter& second, float secondHz) noexcept
    {
       #if defined (__SSE2__)
        first.cutoff = firstHz;
        second.cutoff = secondHz;

        const __m128d x = _mm_mul_pd (_mm_cvtps_pd (_mm_setr_ps (firstHz, secondHz, 0.0f, 0.0f)),
                                      _mm_setr_pd (first.radiansPerHz, second.radiansPerHz));
        const __m128d tangent = tangentPair (x);

        const __m128 g = _mm_cvtpd_ps (tangent);
        const __m128 coefficients = _mm_div_ps (g, _mm_add_ps (_mm_set1_ps (1.0f), g));
        first.G = _mm_cvtss_f32 (coefficients);
        second.G = _mm_cvtss_f32 (_mm_shuffle_ps (coefficients, coefficients, _MM_SHUFFLE (1, 1, 1, 1)));
       #else
        first.setCutoffFrequency (firstHz);
        second.setCutoffFrequency (secondHz);
       #endif
    }

    void reset() noexcept { state = {}; }

    float lowpass (size_t channel, float x) noexcept
    {
        auto& s = state[channel];
        const auto v = G * (x - s);
        const auto y = v + s;
        s = y + v;
        return y;
    }

    float highpass (size_t channel, float x) noexcept { return x - lowpass (channel, x); }

    void snapToZero() noexcept
    {
        for (auto& s : state)
            juce::dsp::util::snapToZero (s);
    }
};
