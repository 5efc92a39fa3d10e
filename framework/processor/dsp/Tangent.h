#pragma once

#include "framework/processor/dsp/Lanes.h"

namespace vkdsp
{
/** tan (x) for 0 <= x < pi/2, the range of a bilinear prewarp pi * f / fs below Nyquist;
    within about 1e-15 relative there, for a double or lanes of doubles.

    A rational approximation on [0, pi/4] (the classic Cephes coefficients), with
    tan (x) = 1 / tan (pi/2 - x) above, folded so one division does both. */
template <typename Value>
VK_LANES_INLINE Value tangent (Value x) noexcept
{
    const Value quarterPi (0.78539816339744830962), halfPi (1.57079632679489661923);

    const auto reflect = x > quarterPi;
    const auto r = select (reflect, halfPi - x, x);
    const auto z = r * r;
    const auto p = (Value (-1.30936939181383777646e4) * z + Value (1.15351664838587416140e6)) * z
                   - Value (1.79565251976484877988e7);
    const auto q = (((z + Value (1.36812963470692954678e4)) * z - Value (1.32089234440210967447e6)) * z
                    + Value (2.50083801823357915839e7)) * z - Value (5.38695755929454629881e7);
    const auto numerator = r * (q + z * p);
    return select (reflect, q, numerator) / select (reflect, numerator, q);
}
} // namespace vkdsp
