#include "effect/dsp/FastMath.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
struct Range
{
    double from, to;
};

// Prewarp arguments pi * f / fs from a few hertz up to just past 0.47 of the rate: the
// cutoffs the filters glide through at every rate they run at.
TEST (FastMath, TanStaysWithinOnePartPerMillionOverThePrewarpRange)
{
    for (auto range : { Range { 1.0e-7, 1.0e-3 }, Range { 1.0e-3, 0.78 }, Range { 0.78, 0.79 }, Range { 0.79, 1.5 } })
    {
        constexpr int steps = 200000;
        double worst = 0.0;
        int floatMismatches = 0;

        for (int i = 0; i <= steps; ++i)
        {
            const auto x = range.from + (range.to - range.from) * i / steps;
            const auto expected = std::tan (x);
            const auto actual = fastmath::tan (x);
            worst = std::max (worst, std::abs (actual - expected) / expected);
            floatMismatches += (float) actual != (float) expected ? 1 : 0;
        }

        EXPECT_LT (worst, 1.0e-6) << range.from << ".." << range.to;
        // Far tighter in fact, so the float coefficients it feeds come out the same.
        EXPECT_LT (worst, 1.0e-11) << range.from << ".." << range.to;
        EXPECT_LE (floatMismatches, steps / 10000) << range.from << ".." << range.to;
    }
}

// An oscillator's phase minus pi plus a voice offset of up to a third of pi either way.
TEST (FastMath, SinStaysWithinTwoTenMillionthsOverTheOscillatorRange)
{
    for (auto range : { Range { -4.72, -1.5 }, Range { -1.5, 1.5 }, Range { 1.5, 4.72 } })
    {
        constexpr int steps = 400000;
        double worst = 0.0, worstFloat = 0.0;

        for (int i = 0; i <= steps; ++i)
        {
            const auto x = range.from + (range.to - range.from) * i / steps;
            worst = std::max (worst, std::abs (fastmath::sin (x) - std::sin (x)));

            const auto xf = (float) x;
            worstFloat = std::max (worstFloat, (double) std::abs ((float) fastmath::sin (xf) - std::sin (xf)));
        }

        EXPECT_LT (worst, 1.0e-9) << range.from << ".." << range.to;
        EXPECT_LE (worstFloat, 2.0e-7) << range.from << ".." << range.to;
    }
}
} // namespace
