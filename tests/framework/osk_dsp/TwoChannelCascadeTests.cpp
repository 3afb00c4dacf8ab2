/*
 * Checks the two-channel cascade of five second-order sections against a direct evaluation, one
 * sample at a time, of the transposed direct form II recurrences. The plain path must match the
 * reference bit for bit. The fused and fastest paths must stay within 1e-12 of each channel's
 * peak, however the block is split into runs. The gliding paths must move each coefficient exactly
 * as single steps would and filter every sample with the coefficients of its step. Coefficients
 * sit in flat arrays of five per section (b0, b1, a1, b2, a2) with two states per section, and the
 * states carry over from one call to the next.
 */
#include "osk_dsp/TwoChannelCascade.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace Cascade = OSK::DSP::TwoChannelCascade;

namespace
{
using Coefficients = std::array<double, Cascade::coefficientsPerChannel>;
using State = std::array<double, Cascade::statesPerChannel>;

/** Five stable sections for a channel: poles inside the unit circle (radius 0.5 to 0.999, as
    narrow bells and low shelves at high rates have them), zeros anywhere nearby. */
Coefficients randomSections (std::mt19937& random)
{
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    Coefficients k {};

    for (size_t s = 0; s < 5; ++s)
    {
        // With a1 = -2 r cos θ and a2 = r², the poles are r e^(±iθ); r stays below 1, so every
        // section is stable. For example, r = 0.9 and θ = π/2 give a1 ≈ 0 and a2 = 0.81.
        const double radius = 0.5 + 0.499 * unit (random);
        // Angles from 0 to about π cover the upper half-plane; the conjugate pole covers the lower
        // one.
        const double angle = 3.14159 * unit (random);
        // b0 lies between 0.5 and 1.5, so it is never zero.
        k[5 * s + 0] = 0.5 + unit (random);                  // b0
        k[5 * s + 1] = -2.0 + 4.0 * unit (random);            // b1
        k[5 * s + 2] = -2.0 * radius * std::cos (angle);      // a1
        k[5 * s + 3] = -1.0 + 2.0 * unit (random);            // b2
        k[5 * s + 4] = radius * radius;                       // a2
    }

    return k;
}

/** The formulas as written, one channel, one sample at a time. */
void straightforward (const Coefficients& k, State& state, std::vector<double>& channel)
{
    for (double& sample : channel)
    {
        double x = sample;

        for (size_t s = 0; s < 5; ++s)
        {
            const double* q = k.data() + 5 * s;
            // The section's output is b0·x plus the first state; both states are then updated from
            // that output. state[2s+1] is read into the new state[2s] before it is overwritten, so
            // the order of these three lines matters.
            const double y = q[0] * x + state[2 * s];
            state[2 * s] = q[1] * x - q[2] * y + state[2 * s + 1];
            state[2 * s + 1] = q[3] * x - q[4] * y;
            // Each section's output is the next section's input.
            x = y;
        }

        sample = x;
    }
}

using Path = void (*) (const double*, const double*, double*, double*, double*, double*, std::size_t) noexcept;

struct Case
{
    const char* name;
    Path path;
    // Exact paths are compared with ASSERT_EQ; the others get a tolerance scaled to the channel's
    // peak.
    bool exact; // rounds as the formulas do
};

const Case paths[] = {
    { "plain", Cascade::runPlain, true },
    { "fused", Cascade::runFused, false },
    { "fastest", Cascade::run, false },
};
} // namespace

TEST (TwoChannelCascade, FollowsTheFormulasOnEveryPathInRunsOfAnyLength)
{
    std::mt19937 random (3);
    std::uniform_real_distribution<double> signal (-1.0, 1.0);
    std::uniform_int_distribution<int> runLength (0, 300);

    for (int trial = 0; trial < 4; ++trial)
    {
        const Coefficients k0 = randomSections (random), k1 = randomSections (random);
        std::vector<double> input0 (6000), input1 (6000);

        for (size_t i = 0; i < input0.size(); ++i)
        {
            input0[i] = signal (random);
            // The second channel goes silent halfway, so its second half tests states decaying
            // with no input.
            input1[i] = i < 3000 ? signal (random) : 0.0; // and a decay into silence
        }

        auto expected0 = input0, expected1 = input1;
        State reference0 {}, reference1 {};
        straightforward (k0, reference0, expected0);
        straightforward (k1, reference1, expected1);
        // Picks the element of largest magnitude and returns its absolute value, the channel's
        // peak level.
        const auto peakOf = [] (const std::vector<double>& v) { return std::abs (*std::max_element (v.begin(), v.end(), [] (double a, double b) { return std::abs (a) < std::abs (b); })); };
        const double peak0 = peakOf (expected0), peak1 = peakOf (expected1);

        for (const auto& path : paths)
        {
            // The states carry from run to run: runs of random length, the empty one included,
            // give the output of one long run.
            auto out0 = input0, out1 = input1;
            State state0 {}, state1 {};

            for (size_t start = 0; start < out0.size();)
            {
                // The run length is clipped to the samples left, so the runs always add up to the
                // whole buffer.
                const auto n = std::min (out0.size() - start, static_cast<size_t> (runLength (random)));
                path.path (k0.data(), k1.data(), state0.data(), state1.data(), out0.data() + start, out1.data() + start, n);
                start += n;
            }

            for (size_t i = 0; i < out0.size(); ++i)
            {
                if (path.exact)
                {
                    ASSERT_EQ (out0[i], expected0[i]) << path.name << ", sample " << i;
                    ASSERT_EQ (out1[i], expected1[i]) << path.name << ", sample " << i;
                }
                else
                {
                    // Rounding differences stay in the last bits of the channel's level.
                    ASSERT_NEAR (out0[i], expected0[i], 1.0e-12 * peak0) << path.name << ", sample " << i;
                    ASSERT_NEAR (out1[i], expected1[i], 1.0e-12 * peak1) << path.name << ", sample " << i;
                }
            }

            // And the same run twice gives the same bits.
            auto again0 = input0, again1 = input1;
            State repeat0 {}, repeat1 {};
            // One call over the whole buffer with fresh states must give the same bits as the
            // split runs, so even the inexact paths must not depend on where runs end.
            path.path (k0.data(), k1.data(), repeat0.data(), repeat1.data(), again0.data(), again1.data(), again0.size());
            EXPECT_EQ (again0, out0) << path.name;
            EXPECT_EQ (again1, out1) << path.name;
        }
    }
}

TEST (TwoChannelCascade, GlidingCoefficientsMoveAsSingleStepsWouldAndFilterWithEachStep)
{
    std::mt19937 random (9);
    std::uniform_real_distribution<double> signal (-1.0, 1.0);
    std::uniform_int_distribution<int> runLength (0, 100);
    const double smoothing = 0.002; // a glide of about 500 samples

    struct GlidingCase
    {
        const char* name;
        decltype (&Cascade::runGliding) path;
        bool exact;
    };

    // Only the plain and fastest gliding paths are tested; the plain one must match exactly.
    const GlidingCase glidingPaths[] = { { "plain", Cascade::runGlidingPlain, true }, { "fastest", Cascade::runGliding, false } };

    const Coefficients start0 = randomSections (random), start1 = randomSections (random);
    const Coefficients target0 = randomSections (random), target1 = randomSections (random);
    std::vector<double> input0 (3000), input1 (3000);

    for (size_t i = 0; i < input0.size(); ++i)
    {
        input0[i] = signal (random);
        input1[i] = signal (random);
    }

    // One sample at a time: every coefficient glides, then the sample goes through the sections.
    auto expected0 = input0, expected1 = input1;
    Coefficients k0 = start0, k1 = start1;
    State reference0 {}, reference1 {};

    for (size_t i = 0; i < input0.size(); ++i)
    {
        for (size_t j = 0; j < k0.size(); ++j)
        {
            // Each coefficient closes 0.2% of its remaining gap per sample; after 500 samples
            // about 0.998^500 ≈ 0.37 of the gap remains.
            k0[j] += (target0[j] - k0[j]) * smoothing;
            k1[j] += (target1[j] - k1[j]) * smoothing;
        }

        // Filters this one sample with this step's coefficients; the states carry over in
        // reference0 and reference1 between samples.
        std::vector<double> one0 { expected0[i] }, one1 { expected1[i] };
        straightforward (k0, reference0, one0);
        straightforward (k1, reference1, one1);
        expected0[i] = one0[0];
        expected1[i] = one1[0];
    }

    for (const auto& path : glidingPaths)
    {
        auto out0 = input0, out1 = input1;
        // The path updates g0 and g1 in place, so after all runs they hold where the glide ended.
        Coefficients g0 = start0, g1 = start1;
        State state0 {}, state1 {};

        for (size_t start = 0; start < out0.size();)
        {
            const auto n = std::min (out0.size() - start, static_cast<size_t> (runLength (random)));
            // Arguments: current coefficients (updated in place), targets, smoothing, states, the
            // two buffers and the count.
            path.path (g0.data(), g1.data(), target0.data(), target1.data(), smoothing, state0.data(), state1.data(), out0.data() + start,
                       out1.data() + start, n);
            start += n;
        }

        // The glide itself is never fused: the coefficients end where single steps leave them.
        EXPECT_EQ (g0, k0) << path.name;
        EXPECT_EQ (g1, k1) << path.name;

        for (size_t i = 0; i < out0.size(); ++i)
        {
            // A tolerance of 0 makes ASSERT_NEAR an exact match; otherwise the 1.0 term keeps the
            // bound at 1e-12 even where both outputs are near zero.
            const double tolerance = path.exact ? 0.0 : 1.0e-12 * (1.0 + std::abs (expected0[i]) + std::abs (expected1[i]));
            ASSERT_NEAR (out0[i], expected0[i], tolerance) << path.name << ", sample " << i;
            ASSERT_NEAR (out1[i], expected1[i], tolerance) << path.name << ", sample " << i;
        }
    }
}
