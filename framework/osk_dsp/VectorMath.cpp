#include "osk_dsp/VectorMath.h"

#include <algorithm>
#include <cmath>

#if defined(__x86_64__) && defined(__GLIBC__)
 #include <immintrin.h>
 #define OSK_DSP_LIBMVEC 1
#else
 #define OSK_DSP_LIBMVEC 0
#endif

namespace OSK::DSP::VectorMath
{
#if OSK_DSP_LIBMVEC

// libmvec's entry points, named by the x86-64 vector function ABI: 'b' takes two doubles in an
// SSE register (glibc picks its SSE2 or SSE4.1 code itself), 'd' four in an AVX2 register, 'e'
// eight in an AVX-512 register.
extern "C"
{
    __m128d _ZGVbN2v_log (__m128d);
    __m128d _ZGVbN2v_exp (__m128d);
    __m128d _ZGVbN2v_log1p (__m128d);
    __m256d _ZGVdN4v_log (__m256d);
    __m256d _ZGVdN4v_exp (__m256d);
    __m256d _ZGVdN4v_log1p (__m256d);
    __m512d _ZGVeN8v_log (__m512d);
    __m512d _ZGVeN8v_exp (__m512d);
    __m512d _ZGVeN8v_log1p (__m512d);
}

namespace
{
    int detectWidth() noexcept
    {
        __builtin_cpu_init();

        if (__builtin_cpu_supports ("avx512f"))
            return 8;

        if (__builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma"))
            return 4;

        return 2;
    }

    // Decided while the library loads, long before any audio thread runs.
    const int width = detectWidth();

    using Eight = __m512d (*) (__m512d);
    using Four = __m256d (*) (__m256d);
    using Two = __m128d (*) (__m128d);

    // The last values of a run that does not fill a register are worked out in a padded copy, so
    // nothing beyond n is read or written; 1 is a harmless argument for all three functions.
    __attribute__ ((target ("avx512f"))) void applyEight (Eight f, const double* in, double* out, int n) noexcept
    {
        int i = 0;

        for (; i + 8 <= n; i += 8)
            _mm512_storeu_pd (out + i, f (_mm512_loadu_pd (in + i)));

        if (i < n)
        {
            alignas (64) double padded[8] = { 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0 };
            std::copy (in + i, in + n, padded);
            _mm512_store_pd (padded, f (_mm512_load_pd (padded)));
            std::copy (padded, padded + (n - i), out + i);
        }
    }

    __attribute__ ((target ("avx2,fma"))) void applyFour (Four f, const double* in, double* out, int n) noexcept
    {
        int i = 0;

        for (; i + 4 <= n; i += 4)
            _mm256_storeu_pd (out + i, f (_mm256_loadu_pd (in + i)));

        if (i < n)
        {
            alignas (32) double padded[4] = { 1.0, 1.0, 1.0, 1.0 };
            std::copy (in + i, in + n, padded);
            _mm256_store_pd (padded, f (_mm256_load_pd (padded)));
            std::copy (padded, padded + (n - i), out + i);
        }
    }

    void applyTwo (Two f, const double* in, double* out, int n) noexcept
    {
        int i = 0;

        for (; i + 2 <= n; i += 2)
            _mm_storeu_pd (out + i, f (_mm_loadu_pd (in + i)));

        if (i < n)
        {
            alignas (16) double padded[2] = { in[i], 1.0 };
            _mm_store_pd (padded, f (_mm_load_pd (padded)));
            out[i] = padded[0];
        }
    }

    /** The widest path this machine has, at most `widest` values a call. */
    void apply (int widest, Eight eight, Four four, Two two, const double* in, double* out, int n) noexcept
    {
        const int w = std::min (width, widest);

        if (w == 8)
            applyEight (eight, in, out, n);
        else if (w == 4)
            applyFour (four, in, out, n);
        else
            applyTwo (two, in, out, n);
    }
} // namespace

void log (const double* in, double* out, int n) noexcept { apply (8, _ZGVeN8v_log, _ZGVdN4v_log, _ZGVbN2v_log, in, out, n); }
void exp (const double* in, double* out, int n) noexcept { apply (8, _ZGVeN8v_exp, _ZGVdN4v_exp, _ZGVbN2v_exp, in, out, n); }
void log1p (const double* in, double* out, int n) noexcept { apply (8, _ZGVeN8v_log1p, _ZGVdN4v_log1p, _ZGVbN2v_log1p, in, out, n); }

int valuesPerCall() noexcept { return width; }

void AtMostFour::log (const double* in, double* out, int n) noexcept { apply (4, _ZGVeN8v_log, _ZGVdN4v_log, _ZGVbN2v_log, in, out, n); }
void AtMostFour::exp (const double* in, double* out, int n) noexcept { apply (4, _ZGVeN8v_exp, _ZGVdN4v_exp, _ZGVbN2v_exp, in, out, n); }
void AtMostFour::log1p (const double* in, double* out, int n) noexcept { apply (4, _ZGVeN8v_log1p, _ZGVdN4v_log1p, _ZGVbN2v_log1p, in, out, n); }

void TwoWide::log (const double* in, double* out, int n) noexcept { applyTwo (_ZGVbN2v_log, in, out, n); }
void TwoWide::exp (const double* in, double* out, int n) noexcept { applyTwo (_ZGVbN2v_exp, in, out, n); }
void TwoWide::log1p (const double* in, double* out, int n) noexcept { applyTwo (_ZGVbN2v_log1p, in, out, n); }

#else

// Elsewhere the scalar functions do the same job.
void log (const double* in, double* out, int n) noexcept { std::transform (in, in + n, out, [] (double x) { return std::log (x); }); }
void exp (const double* in, double* out, int n) noexcept { std::transform (in, in + n, out, [] (double x) { return std::exp (x); }); }
void log1p (const double* in, double* out, int n) noexcept { std::transform (in, in + n, out, [] (double x) { return std::log1p (x); }); }
int valuesPerCall() noexcept { return 1; }
void AtMostFour::log (const double* in, double* out, int n) noexcept { VectorMath::log (in, out, n); }
void AtMostFour::exp (const double* in, double* out, int n) noexcept { VectorMath::exp (in, out, n); }
void AtMostFour::log1p (const double* in, double* out, int n) noexcept { VectorMath::log1p (in, out, n); }
void TwoWide::log (const double* in, double* out, int n) noexcept { VectorMath::log (in, out, n); }
void TwoWide::exp (const double* in, double* out, int n) noexcept { VectorMath::exp (in, out, n); }
void TwoWide::log1p (const double* in, double* out, int n) noexcept { VectorMath::log1p (in, out, n); }

#endif

} // namespace OSK::DSP::VectorMath
