#include "osk_dsp/TwoChannelCascade.h"

#if defined(__x86_64__) && defined(__SSE2__)
 #include <immintrin.h>
 #define OSK_DSP_X86_CASCADE 1
#else
 #define OSK_DSP_X86_CASCADE 0
#endif

namespace OSK::DSP::TwoChannelCascade
{
namespace
{
#if OSK_DSP_X86_CASCADE
    // Both bodies keep every coefficient pair and state in registers as far as the CPU has them,
    // and run the ten sections' recurrences side by side rather than one after the other.

    [[gnu::always_inline]] inline void plainSections (const double* k0, const double* k1, double* state0, double* state1, double* channel0,
                                                      double* channel1, std::size_t n) noexcept
    {
        __m128d k[coefficientsPerChannel];
        __m128d state[statesPerChannel];

        for (std::size_t j = 0; j < coefficientsPerChannel; ++j)
            k[j] = _mm_set_pd (k1[j], k0[j]);

        for (std::size_t j = 0; j < statesPerChannel; ++j)
            state[j] = _mm_set_pd (state1[j], state0[j]);

        for (std::size_t i = 0; i < n; ++i)
        {
            __m128d x = _mm_set_pd (channel1[i], channel0[i]);

            for (std::size_t section = 0; section < sections; ++section)
            {
                const __m128d* q = k + 5 * section;
                __m128d& s1 = state[2 * section];
                __m128d& s2 = state[2 * section + 1];
                const __m128d y = _mm_add_pd (_mm_mul_pd (q[0], x), s1);
                s1 = _mm_add_pd (_mm_sub_pd (_mm_mul_pd (q[1], x), _mm_mul_pd (q[2], y)), s2);
                s2 = _mm_sub_pd (_mm_mul_pd (q[3], x), _mm_mul_pd (q[4], y));
                x = y;
            }

            _mm_storel_pd (channel0 + i, x);
            _mm_storeh_pd (channel1 + i, x);
        }

        for (std::size_t j = 0; j < statesPerChannel; ++j)
        {
            _mm_storel_pd (state0 + j, state[j]);
            _mm_storeh_pd (state1 + j, state[j]);
        }
    }

    [[gnu::always_inline, gnu::target ("fma")]] inline void fusedSections (const double* k0, const double* k1, double* state0, double* state1,
                                                                           double* channel0, double* channel1, std::size_t n) noexcept
    {
        __m128d k[coefficientsPerChannel];
        __m128d state[statesPerChannel];

        for (std::size_t j = 0; j < coefficientsPerChannel; ++j)
            k[j] = _mm_set_pd (k1[j], k0[j]);

        for (std::size_t j = 0; j < statesPerChannel; ++j)
            state[j] = _mm_set_pd (state1[j], state0[j]);

        for (std::size_t i = 0; i < n; ++i)
        {
            __m128d x = _mm_set_pd (channel1[i], channel0[i]);

            for (std::size_t section = 0; section < sections; ++section)
            {
                const __m128d* q = k + 5 * section;
                __m128d& s1 = state[2 * section];
                __m128d& s2 = state[2 * section + 1];
                const __m128d y = _mm_fmadd_pd (q[0], x, s1);
                s1 = _mm_fnmadd_pd (q[2], y, _mm_fmadd_pd (q[1], x, s2));
                s2 = _mm_fnmadd_pd (q[4], y, _mm_mul_pd (q[3], x));
                x = y;
            }

            _mm_storel_pd (channel0 + i, x);
            _mm_storeh_pd (channel1 + i, x);
        }

        for (std::size_t j = 0; j < statesPerChannel; ++j)
        {
            _mm_storel_pd (state0 + j, state[j]);
            _mm_storeh_pd (state1 + j, state[j]);
        }
    }

    /** One step of every coefficient pair's glide toward its target: k + (t − k)·s, as the
        working values glide, never fused. */
    [[gnu::always_inline]] inline void glide (__m128d* k, const __m128d* targets, __m128d smoothing) noexcept
    {
#pragma GCC unroll 25
        for (std::size_t j = 0; j < coefficientsPerChannel; ++j)
            k[j] = _mm_add_pd (k[j], _mm_mul_pd (_mm_sub_pd (targets[j], k[j]), smoothing));
    }

    [[gnu::always_inline]] inline void load (const double* v0, const double* v1, __m128d* pairs, std::size_t count) noexcept
    {
        for (std::size_t j = 0; j < count; ++j)
            pairs[j] = _mm_set_pd (v1[j], v0[j]);
    }

    [[gnu::always_inline]] inline void store (const __m128d* pairs, double* v0, double* v1, std::size_t count) noexcept
    {
        for (std::size_t j = 0; j < count; ++j)
        {
            _mm_storel_pd (v0 + j, pairs[j]);
            _mm_storeh_pd (v1 + j, pairs[j]);
        }
    }

    [[gnu::always_inline]] inline void plainGlidingSections (double* k0, double* k1, const double* t0, const double* t1, double smoothing,
                                                             double* state0, double* state1, double* channel0, double* channel1,
                                                             std::size_t n) noexcept
    {
        __m128d k[coefficientsPerChannel], t[coefficientsPerChannel], state[statesPerChannel];
        load (k0, k1, k, coefficientsPerChannel);
        load (t0, t1, t, coefficientsPerChannel);
        load (state0, state1, state, statesPerChannel);
        const __m128d s = _mm_set1_pd (smoothing);

        for (std::size_t i = 0; i < n; ++i)
        {
            glide (k, t, s);
            __m128d x = _mm_set_pd (channel1[i], channel0[i]);

            for (std::size_t section = 0; section < sections; ++section)
            {
                const __m128d* q = k + 5 * section;
                __m128d& s1 = state[2 * section];
                __m128d& s2 = state[2 * section + 1];
                const __m128d y = _mm_add_pd (_mm_mul_pd (q[0], x), s1);
                s1 = _mm_add_pd (_mm_sub_pd (_mm_mul_pd (q[1], x), _mm_mul_pd (q[2], y)), s2);
                s2 = _mm_sub_pd (_mm_mul_pd (q[3], x), _mm_mul_pd (q[4], y));
                x = y;
            }

            _mm_storel_pd (channel0 + i, x);
            _mm_storeh_pd (channel1 + i, x);
        }

        store (k, k0, k1, coefficientsPerChannel);
        store (state, state0, state1, statesPerChannel);
    }

    [[gnu::always_inline, gnu::target ("fma")]] inline void fusedGlidingSections (double* k0, double* k1, const double* t0, const double* t1,
                                                                                  double smoothing, double* state0, double* state1,
                                                                                  double* channel0, double* channel1, std::size_t n) noexcept
    {
        __m128d k[coefficientsPerChannel], t[coefficientsPerChannel], state[statesPerChannel];
        load (k0, k1, k, coefficientsPerChannel);
        load (t0, t1, t, coefficientsPerChannel);
        load (state0, state1, state, statesPerChannel);
        const __m128d s = _mm_set1_pd (smoothing);

        for (std::size_t i = 0; i < n; ++i)
        {
            glide (k, t, s);
            __m128d x = _mm_set_pd (channel1[i], channel0[i]);

            for (std::size_t section = 0; section < sections; ++section)
            {
                const __m128d* q = k + 5 * section;
                __m128d& s1 = state[2 * section];
                __m128d& s2 = state[2 * section + 1];
                const __m128d y = _mm_fmadd_pd (q[0], x, s1);
                s1 = _mm_fnmadd_pd (q[2], y, _mm_fmadd_pd (q[1], x, s2));
                s2 = _mm_fnmadd_pd (q[4], y, _mm_mul_pd (q[3], x));
                x = y;
            }

            _mm_storel_pd (channel0 + i, x);
            _mm_storeh_pd (channel1 + i, x);
        }

        store (k, k0, k1, coefficientsPerChannel);
        store (state, state0, state1, statesPerChannel);
    }

    // 25 coefficient pairs and 10 states outnumber the 16 registers of SSE and AVX2; AVX-512 has
    // 32, so nothing spills to the stack.
    [[gnu::target ("avx512f,avx512vl,fma")]] void fusedThirtyTwoRegisters (const double* k0, const double* k1, double* state0, double* state1,
                                                                          double* channel0, double* channel1, std::size_t n) noexcept
    {
        fusedSections (k0, k1, state0, state1, channel0, channel1, n);
    }

    [[gnu::target ("avx2,fma")]] void fusedSixteenRegisters (const double* k0, const double* k1, double* state0, double* state1,
                                                            double* channel0, double* channel1, std::size_t n) noexcept
    {
        fusedSections (k0, k1, state0, state1, channel0, channel1, n);
    }

    void plain (const double* k0, const double* k1, double* state0, double* state1, double* channel0, double* channel1, std::size_t n) noexcept
    {
        plainSections (k0, k1, state0, state1, channel0, channel1, n);
    }

    [[gnu::target ("avx512f,avx512vl,fma")]] void glidingFusedThirtyTwoRegisters (double* k0, double* k1, const double* t0, const double* t1,
                                                                                 double smoothing, double* state0, double* state1,
                                                                                 double* channel0, double* channel1, std::size_t n) noexcept
    {
        fusedGlidingSections (k0, k1, t0, t1, smoothing, state0, state1, channel0, channel1, n);
    }

    [[gnu::target ("avx2,fma")]] void glidingFusedSixteenRegisters (double* k0, double* k1, const double* t0, const double* t1, double smoothing,
                                                                   double* state0, double* state1, double* channel0, double* channel1,
                                                                   std::size_t n) noexcept
    {
        fusedGlidingSections (k0, k1, t0, t1, smoothing, state0, state1, channel0, channel1, n);
    }

    void glidingPlain (double* k0, double* k1, const double* t0, const double* t1, double smoothing, double* state0, double* state1,
                       double* channel0, double* channel1, std::size_t n) noexcept
    {
        plainGlidingSections (k0, k1, t0, t1, smoothing, state0, state1, channel0, channel1, n);
    }

    bool hasFma() noexcept
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
    }

    using Path = void (*) (const double*, const double*, double*, double*, double*, double*, std::size_t) noexcept;

    Path fastestPath() noexcept
    {
        __builtin_cpu_init();

        if (hasFma() && __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512vl"))
            return fusedThirtyTwoRegisters;

        return hasFma() ? fusedSixteenRegisters : plain;
    }

    using GlidingPath = void (*) (double*, double*, const double*, const double*, double, double*, double*, double*, double*,
                                  std::size_t) noexcept;

    GlidingPath fastestGlidingPath() noexcept
    {
        if (hasFma() && __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512vl"))
            return glidingFusedThirtyTwoRegisters;

        return hasFma() ? glidingFusedSixteenRegisters : glidingPlain;
    }

    // Decided while the library loads, long before any audio thread runs.
    const Path fastest = fastestPath();
    const GlidingPath fastestGliding = fastestGlidingPath();
    const bool fmaPresent = hasFma();
#else
    void plain (const double* k0, const double* k1, double* state0, double* state1, double* channel0, double* channel1, std::size_t n) noexcept
    {
        const double* coefficients[] = { k0, k1 };
        double* states[] = { state0, state1 };
        double* channels[] = { channel0, channel1 };

        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t c = 0; c < 2; ++c)
            {
                double x = channels[c][i];

                for (std::size_t section = 0; section < sections; ++section)
                {
                    const double* q = coefficients[c] + 5 * section;
                    double& s1 = states[c][2 * section];
                    double& s2 = states[c][2 * section + 1];
                    const double y = q[0] * x + s1;
                    s1 = q[1] * x - q[2] * y + s2;
                    s2 = q[3] * x - q[4] * y;
                    x = y;
                }

                channels[c][i] = x;
            }
    }

    void glidingPlain (double* k0, double* k1, const double* t0, const double* t1, double smoothing, double* state0, double* state1,
                       double* channel0, double* channel1, std::size_t n) noexcept
    {
        for (std::size_t i = 0; i < n; ++i)
        {
            for (std::size_t j = 0; j < coefficientsPerChannel; ++j)
            {
                k0[j] += (t0[j] - k0[j]) * smoothing;
                k1[j] += (t1[j] - k1[j]) * smoothing;
            }

            plain (k0, k1, state0, state1, channel0 + i, channel1 + i, 1);
        }
    }
#endif
} // namespace

void run (const double* k0, const double* k1, double* state0, double* state1, double* channel0, double* channel1, std::size_t n) noexcept
{
#if OSK_DSP_X86_CASCADE
    fastest (k0, k1, state0, state1, channel0, channel1, n);
#else
    plain (k0, k1, state0, state1, channel0, channel1, n);
#endif
}

void runPlain (const double* k0, const double* k1, double* state0, double* state1, double* channel0, double* channel1, std::size_t n) noexcept
{
    plain (k0, k1, state0, state1, channel0, channel1, n);
}

void runFused (const double* k0, const double* k1, double* state0, double* state1, double* channel0, double* channel1, std::size_t n) noexcept
{
#if OSK_DSP_X86_CASCADE
    (fmaPresent ? fusedSixteenRegisters : plain) (k0, k1, state0, state1, channel0, channel1, n);
#else
    plain (k0, k1, state0, state1, channel0, channel1, n);
#endif
}

void runGliding (double* k0, double* k1, const double* t0, const double* t1, double smoothing, double* state0, double* state1,
                 double* channel0, double* channel1, std::size_t n) noexcept
{
#if OSK_DSP_X86_CASCADE
    fastestGliding (k0, k1, t0, t1, smoothing, state0, state1, channel0, channel1, n);
#else
    glidingPlain (k0, k1, t0, t1, smoothing, state0, state1, channel0, channel1, n);
#endif
}

void runGlidingPlain (double* k0, double* k1, const double* t0, const double* t1, double smoothing, double* state0, double* state1,
                      double* channel0, double* channel1, std::size_t n) noexcept
{
    glidingPlain (k0, k1, t0, t1, smoothing, state0, state1, channel0, channel1, n);
}

} // namespace OSK::DSP::TwoChannelCascade
