#pragma once

#include <cstddef>

namespace OSK::DSP::TwoChannelCascade
{
/** Five biquad sections in cascade, transposed direct form II, over a run of both channels of a
    stereo signal at once, in place.

    Each channel has its own 25 coefficients, five per section in the order b0, b1, a1, b2, a2
    (a0 = 1), and its own 10 states, s1 and s2 per section, which carry from one run to the next.
    Per section and sample: y = b0·x + s1; s1 = b1·x − a1·y + s2; s2 = b2·x − a2·y.

    The two channels share one SSE2 register. run takes the fastest path the CPU has, chosen once
    when the program loads: with FMA, fused multiply-adds (five operations per section instead
    of nine), with AVX-512's 32 registers where present, else 16; without FMA, the plain path,
    which rounds exactly as the scalar formulas above. The fused path rounds once where the plain
    one rounds twice, so the two differ in the last bits; one machine always gives the same bits.
    Real-time safe. */
constexpr int sections = 5;
constexpr int coefficientsPerChannel = 5 * sections;
constexpr int statesPerChannel = 2 * sections;

void run (const double* coefficients0, const double* coefficients1, double* state0, double* state1, double* channel0,
          double* channel1, std::size_t numSamples) noexcept;

/** The plain path on its own, which every CPU can run: callable anywhere so that it can be checked
    on a machine that would not take it. */
void runPlain (const double* coefficients0, const double* coefficients1, double* state0, double* state1, double* channel0,
               double* channel1, std::size_t numSamples) noexcept;

/** The fused path with 16 registers where the CPU has FMA (the plain path otherwise), for the same
    reason. */
void runFused (const double* coefficients0, const double* coefficients1, double* state0, double* state1, double* channel0,
               double* channel1, std::size_t numSamples) noexcept;

/** run while the coefficients glide: before each sample every coefficient moves toward its target
    as k += (target − k)·smoothing (never fused), and the sample is filtered with the moved
    coefficients. The coefficients are updated in place, so after the run they stand where that
    many single steps would have left them. */
void runGliding (double* coefficients0, double* coefficients1, const double* targets0, const double* targets1, double smoothing,
                 double* state0, double* state1, double* channel0, double* channel1, std::size_t numSamples) noexcept;

/** runGliding's plain path on its own, for the same reason as runPlain. */
void runGlidingPlain (double* coefficients0, double* coefficients1, const double* targets0, const double* targets1, double smoothing,
                      double* state0, double* state1, double* channel0, double* channel1, std::size_t numSamples) noexcept;

} // namespace OSK::DSP::TwoChannelCascade
