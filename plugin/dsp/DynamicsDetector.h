#pragma once

#include "plugin/dsp/StageChunk.h"
#include "plugin/dsp/WorkingValueSlice.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace OSK
{
/** The expander's and the compressor's shared half: a stereo-linked peak detector with attack
    and release, and the soft-knee gain computer that turns its envelope into gains a chunk at a
    time (levels in dB, the distance to the threshold through the knee, times a slope, back to a
    gain), so that the logarithms and exponentials go a vector at a time. */
class DynamicsDetector
{
public:
    /** The attack and release one-pole coefficients (audio thread, between blocks). */
    void setAttack (double coefficient) noexcept { attack = coefficient; }
    void setRelease (double coefficient) noexcept { release = coefficient; }
    [[nodiscard]] double getAttack() const noexcept { return attack; }
    [[nodiscard]] double getRelease() const noexcept { return release; }

    /** Forgets the envelope (audio thread, or before playback). */
    void reset() noexcept { envelope = 0.0; }

    /** The envelope after the last sample followed. */
    [[nodiscard]] double getEnvelope() const noexcept { return envelope; }

    /** Follows the peaks of a chunk, gliding the stage's working values alongside and keeping
        each sample's values in `perSample`; the envelope of every sample goes to `levels`. */
    template <size_t numValues>
    void follow (const double* x0, const double* x1, int numSamples, WorkingValueSlice<numValues>& values,
                 std::array<ChunkArray, numValues>& perSample, double* levels) noexcept
    {
        // What carries from sample to sample: the glide and the detector.
        double e = envelope;
        const PeakFollower step (attack, release);

        for (size_t i = 0; i < static_cast<size_t> (numSamples); ++i)
        {
            values.glide();

            for (size_t k = 0; k < numValues; ++k)
                perSample[k][i] = values[k];

            e = step (e, x0[i], x1[i]);
            levels[i] = e;
        }

        envelope = e;
    }

    /** Which side of the threshold a stage works on: the expander below it, the compressor above. */
    enum class Side
    {
        below,
        above
    };

    /** Gains from a chunk's envelopes: in dB, the soft-kneed distance past each sample's
        threshold on the stage's side, times its slope (negative: a reduction), as a gain.
        `levels` is used up in place; `sign` multiplies the slopes first (−1 turns a ratio into
        the expander's slope). */
    template <Side side>
    static void computeGains (double* levels, const double* thresholds, const double* slopes, double sign, double* gains,
                              int numSamples) noexcept
    {
        const auto n = static_cast<size_t> (numSamples);
        levelsInPlace (levels, numSamples);

        for (size_t i = 0; i < n; ++i)
        {
            if constexpr (side == Side::below)
                levels[i] = thresholds[i] - levels[i];
            else
                levels[i] -= thresholds[i];
        }

        softKnees (levels, gains, numSamples);

        for (size_t i = 0; i < n; ++i)
            gains[i] = sign * slopes[i] * gains[i];

        gainsInPlace (gains, numSamples);
    }

private:
    /** A peak detector's two one-poles, as e·(1 − c) + p·c: the products with the peak and the
        comparison stay off the chain from sample to sample, which is then a multiply, an add and
        a pick instead of a subtract, a compare, a pick, a multiply and an add. */
    struct PeakFollower
    {
        PeakFollower (double attackCoefficient, double releaseCoefficient) noexcept
            : attack (attackCoefficient), release (releaseCoefficient), keepOnAttack (1.0 - attack), keepOnRelease (1.0 - release)
        {
        }

        /** Moves a stereo-linked peak envelope toward max (|a0|, |a1|); a peak equal to the
            envelope counts as falling. */
        double operator() (double e, double a0, double a1) const noexcept
        {
            const double peak = std::max (std::abs (a0), std::abs (a1));
            const double rising = e * keepOnAttack + peak * attack;
            const double falling = e * keepOnRelease + peak * release;
            return peak > e ? rising : falling;
        }

        double attack, release, keepOnAttack, keepOnRelease;
    };

    /** Envelopes as levels in dB, in place: floored, then one vector logarithm for the run. */
    static void levelsInPlace (double* values, int n) noexcept;

    /** A smooth max (0, Δ) in dB for each Δ. */
    static void softKnees (const double* deltas, double* knees, int n) noexcept;

    /** Gains from amounts in dB, in place. */
    static void gainsInPlace (double* decibels, int n) noexcept;

    double envelope = 0.0;
    double attack = 1.0;
    double release = 1.0;
};

} // namespace OSK
