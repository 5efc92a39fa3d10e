#pragma once

#include "framework/processor/dsp/Lanes.h"

namespace vkdsp
{
/** pi and 2 pi rounded to float: the constants of an oscillator phase kept in floats. */
constexpr float piFloat = 3.141592653589793238463f;
constexpr float twoPiFloat = 6.283185307179586476925f;

/** sin (x) for |x| <= 3 pi / 2, within about 1e-9 absolute there, for a double or lanes of
    doubles: the argument is folded into [-pi/2, pi/2] and a Taylor polynomial to x^15 does
    the rest. Branch-free. */
template <typename Value>
VK_LANES_INLINE Value sine (Value x) noexcept
{
    const Value pi (3.14159265358979323846);

    // sin (x) = sin (pi - x) = sin (-pi - x) folds the outer quarters inwards: the unfolded
    // value is the smaller above pi/2 and the larger below -pi/2.
    const auto upper = min (x, pi - x);
    const auto r = max (upper, -pi - upper);

    const auto z = r * r;
    Value poly (-1.0 / 1307674368000.0);
    poly = poly * z + Value (1.0 / 6227020800.0);
    poly = poly * z - Value (1.0 / 39916800.0);
    poly = poly * z + Value (1.0 / 362880.0);
    poly = poly * z - Value (1.0 / 5040.0);
    poly = poly * z + Value (1.0 / 120.0);
    poly = poly * z - Value (1.0 / 6.0);
    return r + r * z * poly;
}

/** One step of an oscillator phase kept in [0, 2 pi), for steps below 2 pi (one subtraction
    then wraps it): returns the phase before the step moved to -pi..pi, what the generator of
    juce::dsp::Oscillator sees. For a float or lanes of floats. */
template <typename Value>
VK_LANES_INLINE Value advancePhase (Value& phase, Value step) noexcept
{
    const Value twoPi (twoPiFloat), pi (piFloat);
    const auto last = phase;
    const auto next = last + step;
    phase = select (next >= twoPi, next - twoPi, next);
    return last - pi;
}
} // namespace vkdsp
