#include "plugin/dsp/DynamicsDetector.h"

#include "osk_dsp/VectorMath.h"
#include "plugin/dsp/LevelFloor.h"

namespace OSK
{
namespace
{
    /** 20 / ln 10 and ln 10 / 20: decibels from natural logarithms and back, cheaper than log10
        and pow on every sample. */
    constexpr double decibelsPerNeper = 8.6858896380650365;
    constexpr double nepersPerDecibel = 0.11512925464970229;
} // namespace

void DynamicsDetector::levelsInPlace (double* values, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        values[i] = std::max (values[i], levelFloor);

    DSP::VectorMath::log (values, values, n);

    for (int i = 0; i < n; ++i)
        values[i] *= decibelsPerNeper;
}

void DynamicsDetector::softKnees (const double* deltas, double* knees, int n) noexcept
{
    // 2·ln (1 + e^(Δ/2)) is at most 1.386 dB above max (0, Δ), at Δ = 0. It is worked out as
    // max (Δ, 0) + 2·ln (1 + e^(−|Δ|/2)), the same value, which keeps exp and log1p on small
    // arguments: deep in the expansion (silence) they would otherwise meet huge ones.
    for (int i = 0; i < n; ++i)
        knees[i] = -std::abs (deltas[i]) / 2.0;

    DSP::VectorMath::exp (knees, knees, n);
    DSP::VectorMath::log1p (knees, knees, n);

    for (int i = 0; i < n; ++i)
        knees[i] = std::max (deltas[i], 0.0) + 2.0 * knees[i];
}

void DynamicsDetector::gainsInPlace (double* decibels, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        decibels[i] *= nepersPerDecibel;

    DSP::VectorMath::exp (decibels, decibels, n);
}

} // namespace OSK
