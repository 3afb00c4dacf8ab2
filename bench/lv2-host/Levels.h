#pragma once

// Peak and RMS of what a plug-in puts out, to show that a chain did what it was asked.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace BenchHost
{
/** 20·log10 of a gain; minus infinity for zero. */
double toDecibels (double gain);

struct LevelStats
{
    double peak = 0.0, sumSquares = 0.0;
    uint64_t samples = 0, nonFinite = 0;

    void add (const float* data, uint32_t n)
    {
        for (uint32_t i = 0; i < n; ++i)
        {
            const double v = data[i];

            if (! std::isfinite (v))
            {
                ++nonFinite;
                continue;
            }

            peak = std::max (peak, std::fabs (v));
            sumSquares += v * v;
        }

        samples += n;
    }

    double rms() const { return samples > 0 ? std::sqrt (sumSquares / static_cast<double> (samples)) : 0.0; }
};

/** "peak / RMS" in dBFS, and a warning when non-finite samples came out. */
std::string levelText (const LevelStats& levels);

} // namespace BenchHost
