#pragma once

#include "framework/processor/dsp/Lanes.h"

namespace vkdsp
{
/** The state of a Schroeder all-pass with a one-pole low-pass inside its loop, for a float
    or lanes of floats; the delay line is the owner's. A step pushes lineInput (x) into the
    line, reads the delayed sample back and hands it to damp(). */
template <typename Value>
struct DampedAllpass
{
    Value state {}, feedback {};

    /** What goes into the line with input x. */
    VK_LANES_INLINE Value lineInput (Value x) const noexcept    { return x + feedback; }

    /** Low-passes the delayed sample (smoothing is the pole), feeds it back inverted and
        returns it. */
    VK_LANES_INLINE Value damp (Value delayed, Value gain, Value smoothing) noexcept
    {
        return damp (delayed, gain, smoothing, Value (1.0f) - smoothing);
    }

    /** damp() with 1 - smoothing worked out beforehand, for a caller whose settings stay put
        over a run of steps. */
    VK_LANES_INLINE Value damp (Value delayed, Value gain, Value smoothing, Value oneMinusSmoothing) noexcept
    {
        const auto damped = smoothing * state + oneMinusSmoothing * delayed;
        state = damped;
        feedback = -damped * gain;
        return damped;
    }

    /** The all-pass output for input x: the input fed forward plus the damped, delayed one. */
    VK_LANES_INLINE Value process (Value x, Value delayed, Value gain, Value smoothing) noexcept
    {
        return gain * x + damp (delayed, gain, smoothing);
    }

    VK_LANES_INLINE Value process (Value x, Value delayed, Value gain, Value smoothing, Value oneMinusSmoothing) noexcept
    {
        return gain * x + damp (delayed, gain, smoothing, oneMinusSmoothing);
    }
};
} // namespace vkdsp
