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
// SSE register (glibc picks its SSE2 or SSE4.1 code itself), 'd' four in an AVX2 register.
extern "C"
{
    __m128d _ZGVbN2v_log (__m128d);
    __m128d _ZGVbN2v_exp (__m128d);
    __m128d _ZGVbN2v_log1p (__m128d);
    __m256d _ZGVdN4v_log (__m256d);
    __m256d _ZGVdN4v_exp (__m256d);
    __m256d _ZGVdN4v_log1p (__m256d);
}

namespace
{
    bool detectAvx2() noexcept
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
    }

    // Decided while the library loads, long before any audio thread runs.
    const bool haveAvx2 = detectAvx2();

    using Wide = __m256d (*) (__m256d);
    using Narrow = __m128d (*) (__m128d);

    // The last values of a run that does not fill a register are worked out in a padded copy, so
    // nothing beyond n is read or written; 1 is a harmless argument for all three functions.
    __attribute__ ((target ("avx2,fma"))) void applyWide (Wide f, const double* in, double* out, int n) noexcept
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

    void applyNarrow (Narrow f, const double* in, double* out, int n) noexcept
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
} // namespace

void log (const double* in, double* out, int n) noexcept
{
    haveAvx2 ? applyWide (_ZGVdN4v_log, in, out, n) : applyNarrow (_ZGVbN2v_log, in, out, n);
}

void exp (const double* in, double* out, int n) noexcept
{
    haveAvx2 ? applyWide (_ZGVdN4v_exp, in, out, n) : applyNarrow (_ZGVbN2v_exp, in, out, n);
}

void log1p (const double* in, double* out, int n) noexcept
{
    haveAvx2 ? applyWide (_ZGVdN4v_log1p, in, out, n) : applyNarrow (_ZGVbN2v_log1p, in, out, n);
}

bool usesAvx2() noexcept { return haveAvx2; }

void TwoWide::log (const double* in, double* out, int n) noexcept { applyNarrow (_ZGVbN2v_log, in, out, n); }
void TwoWide::exp (const double* in, double* out, int n) noexcept { applyNarrow (_ZGVbN2v_exp, in, out, n); }
void TwoWide::log1p (const double* in, double* out, int n) noexcept { applyNarrow (_ZGVbN2v_log1p, in, out, n); }

#else

// Elsewhere the scalar functions do the same job.
void log (const double* in, double* out, int n) noexcept { std::transform (in, in + n, out, [] (double x) { return std::log (x); }); }
void exp (const double* in, double* out, int n) noexcept { std::transform (in, in + n, out, [] (double x) { return std::exp (x); }); }
void log1p (const double* in, double* out, int n) noexcept { std::transform (in, in + n, out, [] (double x) { return std::log1p (x); }); }
bool usesAvx2() noexcept { return false; }
void TwoWide::log (const double* in, double* out, int n) noexcept { VectorMath::log (in, out, n); }
void TwoWide::exp (const double* in, double* out, int n) noexcept { VectorMath::exp (in, out, n); }
void TwoWide::log1p (const double* in, double* out, int n) noexcept { VectorMath::log1p (in, out, n); }

#endif

} // namespace OSK::DSP::VectorMath
