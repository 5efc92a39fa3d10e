#pragma once

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <vector>

// Frequency-domain measurements shared by the pitch tests and the pitch benchmark. They run
// outside any audio path, so they allocate freely.
namespace pitchmeasure
{
constexpr double pi = 3.14159265358979323846;

/** Power per frequency bin of signal[start, start + length) under a 4-term Blackman-Harris window
    (side lobes below -92 dB, so leakage never hides the artefacts being measured). */
inline std::vector<double> powerPerBin (const std::vector<float>& signal, int start, int length)
{
    float* frame = fftwf_alloc_real ((size_t) length);
    auto* bins = fftwf_alloc_complex ((size_t) length / 2 + 1);
    for (int i = 0; i < length; ++i)
    {
        const double t = (double) i / length;
        const double window = 0.35875 - 0.48829 * std::cos (2 * pi * t) + 0.14128 * std::cos (4 * pi * t)
                              - 0.01168 * std::cos (6 * pi * t);
        const int index = start + i;
        frame[i] = index >= 0 && index < (int) signal.size() ? (float) (signal[(size_t) index] * window) : 0.0f;
    }

    auto plan = fftwf_plan_dft_r2c_1d (length, frame, bins, FFTW_ESTIMATE);
    fftwf_execute (plan);

    std::vector<double> power ((size_t) length / 2 + 1);
    for (size_t k = 0; k < power.size(); ++k)
        power[k] = (double) bins[k][0] * bins[k][0] + (double) bins[k][1] * bins[k][1];

    fftwf_destroy_plan (plan);
    fftwf_free (frame);
    fftwf_free (bins);
    return power;
}

/** Frequency of the strongest partial, refined by a parabola through the log powers. */
inline double dominantFrequency (const std::vector<float>& signal, int start, int length, double sampleRate)
{
    const auto power = powerPerBin (signal, start, length);
    const auto peak = (int) (std::max_element (power.begin() + 1, power.end() - 1) - power.begin());
    const double a = std::log (power[(size_t) peak - 1] + 1e-300);
    const double b = std::log (power[(size_t) peak] + 1e-300);
    const double c = std::log (power[(size_t) peak + 1] + 1e-300);
    const double denominator = a - 2 * b + c;
    const double offset = denominator != 0.0 ? 0.5 * (a - c) / denominator : 0.0;
    return (peak + offset) * sampleRate / length;
}

inline double cents (double measured, double expected)
{
    return 1200.0 * std::log2 (measured / expected);
}

/** Energy outside +-50 cents of the given partials over the total energy, in dB. */
inline double impurityDb (const std::vector<float>& signal, int start, int length, double sampleRate,
                          const std::vector<double>& partials)
{
    const auto power = powerPerBin (signal, start, length);
    double total = 0.0, outside = 0.0;
    for (size_t k = 1; k < power.size(); ++k)
    {
        const double frequency = (double) k * sampleRate / length;
        const bool near = std::any_of (partials.begin(), partials.end(),
                                       [frequency] (double partial) { return std::abs (cents (frequency, partial)) <= 50.0; });
        total += power[k];
        if (! near)
            outside += power[k];
    }
    return 10.0 * std::log10 (std::max (outside, 1e-300) / std::max (total, 1e-300));
}

inline double energy (const std::vector<float>& signal, int start, int end)
{
    double sum = 0.0;
    for (int i = std::max (0, start); i < std::min (end, (int) signal.size()); ++i)
        sum += (double) signal[(size_t) i] * signal[(size_t) i];
    return sum;
}
} // namespace pitchmeasure
