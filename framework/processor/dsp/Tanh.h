#pragma once

#include "framework/processor/dsp/Lanes.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace vkdsp
{
/** tanh for |x| <= 2 as a rational (7, 6) approximant, exact there to 1.2e-8: for a float
    or lanes of floats. */
template <typename Value>
VK_LANES_INLINE Value tanhRational (Value x) noexcept
{
    const Value y = x * x;
    const Value numerator = Value (135135.0f) + y * (Value (17325.0f) + y * (Value (378.0f) + y));
    const Value denominator = Value (135135.0f) + y * (Value (62370.0f) + y * (Value (3150.0f) + y * Value (28.0f)));
    return x * numerator / denominator;
}

/** tanh to within 2e-7 absolute for every input, several times cheaper than std::tanh: the
    rational approximant where |x| <= 2; beyond, 1 - 2 / (e^2|x| + 1) with e^y from a
    sixth-order polynomial on a power-of-two range reduction. Odd and monotonic; NaN stays
    NaN. */
inline float fastTanh (float x) noexcept
{
    const float magnitude = std::abs (x);
    if (! (magnitude > 2.0f))
        return tanhRational (x);

    if (magnitude >= 9.0f) // tanh (9) is 1 - 3e-8
        return std::copysign (1.0f, x);

    // e^(2|x|) = 2^t with t in (2.88, 26); 2^t = 2^n * e^(f ln 2), |f| <= 0.5.
    const float t = 2.8853900817779268f * magnitude;
    const int n = (int) (t + 0.5f);
    const float z = (t - (float) n) * 0.69314718055994531f;
    const float series = 1.0f + z * (1.0f + z * (0.5f + z * (1.0f / 6.0f + z * (1.0f / 24.0f + z * (1.0f / 120.0f + z * (1.0f / 720.0f))))));
    const std::uint32_t scaleBits = (std::uint32_t) (n + 127) << 23;
    float scale;
    std::memcpy (&scale, &scaleBits, sizeof (scale));
    return std::copysign (1.0f - 2.0f / (series * scale + 1.0f), x);
}

/** fastTanh() lane by lane. Inputs beyond the rational range are rare in a loop that
    saturates softly, so the lanes then take the scalar form one by one. */
template <int N>
VK_LANES_INLINE Lanes<float, N> fastTanh (Lanes<float, N> x) noexcept
{
    if ((abs (x) > Lanes<float, N> (2.0f)).any())
    {
        for (int lane = 0; lane < N; ++lane)
            x.set (lane, fastTanh (x[lane]));
        return x;
    }
    return tanhRational (x);
}
} // namespace vkdsp
