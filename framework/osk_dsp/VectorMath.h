#pragma once

namespace OSK::DSP::VectorMath
{
/** Natural logarithm, exponential and log(1 + x) of n values at once, for the dynamics' gain
    computers. They come from glibc's vector maths library (libmvec): eight values per call on a
    CPU with AVX-512, four with AVX2 and FMA, two otherwise, picked once when the program loads.
    Each result is within a few units in the last place of the scalar function's, and one machine
    always gives the same bits. `out` may be `in`. Real-time safe. */
void log (const double* in, double* out, int n) noexcept;
void exp (const double* in, double* out, int n) noexcept;
void log1p (const double* in, double* out, int n) noexcept;

/** How many values one call of the vector functions takes on this machine: 8, 4 or 2 (1 where
    the scalar functions stand in). */
int valuesPerCall() noexcept;

/** The same functions, never wider than four values a call: what a CPU with AVX2 but without
    AVX-512 gets, callable anywhere (on a CPU without AVX2, two values a call) so that it can be
    checked where AVX-512 is present. */
namespace AtMostFour
{
    void log (const double* in, double* out, int n) noexcept;
    void exp (const double* in, double* out, int n) noexcept;
    void log1p (const double* in, double* out, int n) noexcept;
} // namespace AtMostFour

/** The two-value path on its own, which every x86-64 can run (elsewhere the scalar functions):
    what a CPU without AVX2 gets, callable anywhere so that it can be checked anywhere. */
namespace TwoWide
{
    void log (const double* in, double* out, int n) noexcept;
    void exp (const double* in, double* out, int n) noexcept;
    void log1p (const double* in, double* out, int n) noexcept;
} // namespace TwoWide

} // namespace OSK::DSP::VectorMath
