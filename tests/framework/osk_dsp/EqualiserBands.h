#pragma once

// Shared by the spectrum tests: a reproducible random source and the product's five equaliser
// bands, designed by the equaliser's own band design.

#include "plugin/dsp/EqualiserBandDesign.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <random>

namespace KelvaneTest
{
constexpr int numBands = 5;

/** One channel's five biquad sections, five coefficients each. */
using Cascade = std::array<double, 5 * numBands>;

/** A reproducible source of uniform doubles in [0, 1), the same on every standard library. */
class Random
{
public:
    explicit Random (std::uint64_t seed) : engine (seed) {}

    double uniform() { return static_cast<double> (engine() >> 11) * 0x1.0p-53; }

    int below (int n) { return static_cast<int> (uniform() * n); }

    /** A band's normalised gain: mostly anywhere, sometimes one of the values automation parks on. */
    double bandValue()
    {
        const double parked[] = { 0.0, 1.0, 0.5 };
        const int pick = below (8);
        return pick < 3 ? parked[pick] : uniform();
    }

private:
    std::mt19937_64 engine;
};

/** Designs band 0..4 into section with the equaliser's own band design: gain v ∈ [0, 1] for
    −15..+15 dB, a cut as the boost's reciprocal. */
inline void designBand (double* section, int band, double sampleRate, double value)
{
    OSK::designEqualiserBand (section, band, sampleRate, value, false);
}
} // namespace KelvaneTest
