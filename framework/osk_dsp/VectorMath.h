#pragma once

namespace OSK::DSP::VectorMath
{
/** Natural logarithm, exponential and log(1 + x) of n values at once, for the dynamics' gain
    computers. They come from glibc's vector maths library (libmvec): four values per call on a
    CPU with AVX2 and FMA, two otherwise, picked once when the program loads. Each result is
    within a few units in the last place of the scalar function's, and one machine always gives
    the same bits. `out` may be `in`. Real-time safe. */
void log (const double* in, double* out, int n) noexcept;
void exp (const double* in, double* out, int n) noexcept;
void log1p (const double* in, double* out, int n) noexcept;

/** Whether the four-value path is in use on this machine. */
bool usesAvx2() noexcept;

/** The two-value path on its own, which every x86-64 can run (elsewhere the scalar functions):
    what a CPU without AVX2 gets, callable anywhere so that it can be checked anywhere. */
namespace TwoWide
{
    void log (const double* in, double* out, int n) noexcept;
    void exp (const double* in, double* out, int n) noexcept;
    void log1p (const double* in, double* out, int n) noexcept;
} // namespace TwoWide

} // namespace OSK::DSP::VectorMath
