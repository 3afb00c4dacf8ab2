#include "osk_dsp/VectorMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace VectorMath = OSK::DSP::VectorMath;

namespace
{
struct VectorFunction
{
    const char* name;
    std::function<void (const double*, double*, int)> vector;
    std::function<double (double)> scalar;
    double lowest, highest; // the span the dynamics feed it
};

// The functions as this machine runs them, the path a CPU with AVX2 but without AVX-512 takes,
// and the two-value path every x86-64 can run.
const VectorFunction functions[] = {
    { "log", VectorMath::log, [] (double x) { return std::log (x); }, 2.220446049250313e-16, 1.0e6 },
    { "exp", VectorMath::exp, [] (double x) { return std::exp (x); }, -800.0, 700.0 },
    { "log1p", VectorMath::log1p, [] (double x) { return std::log1p (x); }, 0.0, 1.0 },
    { "at-most-four log", VectorMath::AtMostFour::log, [] (double x) { return std::log (x); }, 2.220446049250313e-16, 1.0e6 },
    { "at-most-four exp", VectorMath::AtMostFour::exp, [] (double x) { return std::exp (x); }, -800.0, 700.0 },
    { "at-most-four log1p", VectorMath::AtMostFour::log1p, [] (double x) { return std::log1p (x); }, 0.0, 1.0 },
    { "two-wide log", VectorMath::TwoWide::log, [] (double x) { return std::log (x); }, 2.220446049250313e-16, 1.0e6 },
    { "two-wide exp", VectorMath::TwoWide::exp, [] (double x) { return std::exp (x); }, -800.0, 700.0 },
    { "two-wide log1p", VectorMath::TwoWide::log1p, [] (double x) { return std::log1p (x); }, 0.0, 1.0 },
};
} // namespace

TEST (VectorMath, MatchesTheScalarFunctionsForEveryRunLength)
{
    for (const auto& f : functions)
    {
        // Every length up to a few of the widest registers, so each way a run can end in a partial
        // register is met, with the values spread over the whole span, both ends included.
        for (int n = 0; n <= 35; ++n)
        {
            std::vector<double> in (static_cast<size_t> (n));

            for (int i = 0; i < n; ++i)
                in[static_cast<size_t> (i)] = n == 1 ? f.lowest : f.lowest + (f.highest - f.lowest) * i / (n - 1);

            // A sentinel after the run shows that nothing beyond it is written.
            std::vector<double> out (static_cast<size_t> (n) + 1, -123.0);
            f.vector (in.data(), out.data(), n);
            EXPECT_EQ (out.back(), -123.0) << f.name << ", n = " << n;

            for (size_t i = 0; i < in.size(); ++i)
            {
                const double expected = f.scalar (in[i]);
                EXPECT_NEAR (out[i], expected, 4.0e-16 * std::abs (expected) + 1.0e-300) << f.name << " (" << in[i] << ")";
            }

            // In place gives the same.
            auto inPlace = in;
            f.vector (inPlace.data(), inPlace.data(), n);

            for (size_t i = 0; i < in.size(); ++i)
                EXPECT_EQ (inPlace[i], out[i]) << f.name << ", in place";
        }
    }
}

TEST (VectorMath, GivesTheExactValuesTheGainComputersRelyOn)
{
    // exp (0) = 1 and log1p (0) = 0 exactly: a gain of 0 dB is unity, and a knee far from the
    // threshold adds nothing.
    const double zeros[] = { 0.0, 0.0, 0.0, 0.0, 0.0 };
    const double deep[] = { -1.0e4, -800.0, -746.0 };
    double out[5] {};

    struct Path
    {
        const char* name;
        void (*exp) (const double*, double*, int) noexcept;
        void (*log1p) (const double*, double*, int) noexcept;
    };

    const Path paths[] = {
        { "widest", VectorMath::exp, VectorMath::log1p },
        { "at most four", VectorMath::AtMostFour::exp, VectorMath::AtMostFour::log1p },
        { "two", VectorMath::TwoWide::exp, VectorMath::TwoWide::log1p },
    };

    for (const auto& path : paths)
    {
        path.exp (zeros, out, 5);
        for (const double v : out)
            EXPECT_EQ (v, 1.0) << path.name;

        path.log1p (zeros, out, 5);
        for (const double v : out)
            EXPECT_EQ (v, 0.0) << path.name;

        // Far below any level, exp underflows to zero rather than to garbage.
        path.exp (deep, out, 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (out[i], 0.0) << path.name;
    }
}
