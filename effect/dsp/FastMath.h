#pragma once

/** Inline replacements for the library's tan and sin where the effect calls them once a
    sample or more (gliding filter cutoffs, oscillators). Each is evaluated in double and
    is far more accurate than the float it usually feeds, so rounding the result to float
    almost always gives the same value as the library would.
*/
namespace fastmath
{
/** tan (x) for 0 <= x < pi/2, the range of a bilinear prewarp pi * f / fs below Nyquist;
    within about 1e-15 relative there.

    A rational approximation on [0, pi/4] (the classic Cephes coefficients), with
    tan (x) = 1 / tan (pi/2 - x) above, folded so one division does both. */
inline double tan (double x) noexcept
{
    constexpr double quarterPi = 0.78539816339744830962;
    constexpr double halfPi = 1.57079632679489661923;

    const bool reflect = x > quarterPi;
    const auto r = reflect ? halfPi - x : x;
    const auto z = r * r;
    const auto p = (-1.30936939181383777646e4 * z + 1.15351664838587416140e6) * z - 1.79565251976484877988e7;
    const auto q = (((z + 1.36812963470692954678e4) * z - 1.32089234440210967447e6) * z
                    + 2.50083801823357915839e7) * z - 5.38695755929454629881e7;
    const auto numerator = r * (q + z * p);
    return reflect ? q / numerator : numerator / q;
}

/** sin (x) for |x| <= 3 pi / 2, within about 1e-9 absolute there: the argument is folded
    into [-pi/2, pi/2] and a Taylor polynomial to x^15 does the rest. Branch-free, so a
    loop over several oscillators vectorises. */
inline double sin (double x) noexcept
{
    constexpr double pi = 3.14159265358979323846;
    constexpr double halfPi = 1.57079632679489661923;

    // sin (x) = sin (pi - x) = sin (-pi - x) folds the outer quarters inwards.
    auto r = x > halfPi ? pi - x : x;
    r = r < -halfPi ? -pi - r : r;

    const auto z = r * r;
    auto poly = -1.0 / 1307674368000.0;
    poly = poly * z + 1.0 / 6227020800.0;
    poly = poly * z - 1.0 / 39916800.0;
    poly = poly * z + 1.0 / 362880.0;
    poly = poly * z - 1.0 / 5040.0;
    poly = poly * z + 1.0 / 120.0;
    poly = poly * z - 1.0 / 6.0;
    return r + r * z * poly;
}
} // namespace fastmath
