/*
 * Filters both channels of a stereo run through five transposed-direct-form-II biquads in place,
 * with one SSE2 register holding channel 0 in its low lane and channel 1 in its high lane. Each
 * public entry packs its pointers into a Run through steady or gliding. It then hands the Run to a
 * function pointer chosen during static initialisation from the CPU's features; runPlain and
 * runGlidingPlain call the plain body directly. The x86 bodies load coefficients and states into
 * local arrays, run every sample through the sections, and write states (and, when gliding, the
 * moved coefficients) back only after the last sample. Without x86-64 SSE2, one scalar body serves
 * every entry.
 */
#include "osk_dsp/TwoChannelCascade.h"

#include <algorithm>
#include <array>

#if defined(__x86_64__) && defined(__SSE2__)
 #include <immintrin.h>
 // Set only when both x86-64 and SSE2 are present at compile time; otherwise the scalar body below
 // serves every entry point.
 #define OSK_DSP_X86_CASCADE 1
#else
 #define OSK_DSP_X86_CASCADE 0
#endif

namespace OSK::DSP::TwoChannelCascade
{
namespace
{
    /** One call's arguments. While the coefficients glide, `targets` and `smoothing` drive the
        glide and the moved coefficients end in `glided` (which may be `coefficients`). */
    struct Run
    {
        // Each pair of pointers is indexed by channel, 0 then 1: coefficients point to 25 values
        // per channel, state to 10, channel to numSamples samples.
        const double* coefficients[2];
        // Null in steady runs, and read only by the gliding bodies.
        const double* targets[2];
        // Fraction of the remaining distance to the target covered per sample; unused when not
        // gliding.
        double smoothing;
        // Where the moved coefficients are written after a gliding run; gliding points it at the
        // coefficient arrays themselves, so the glide carries over to the next call.
        double* glided[2];
        double* state[2];
        double* channel[2];
        std::size_t numSamples;
    };

#if OSK_DSP_X86_CASCADE
    // Both bodies keep every coefficient pair and state in registers as far as the CPU has them,
    // and run the ten sections' recurrences side by side rather than one after the other.

    [[gnu::always_inline]] inline void load (const double* const* values, __m128d* pairs, std::size_t count) noexcept
    {
        // _mm_set_pd takes the high lane first, so channel 0's value lands in the low lane and
        // channel 1's in the high lane; store reverses this.
        for (std::size_t j = 0; j < count; ++j)
            pairs[j] = _mm_set_pd (values[1][j], values[0][j]);
    }

    [[gnu::always_inline]] inline void store (const __m128d* pairs, double* const* values, std::size_t count) noexcept
    {
        for (std::size_t j = 0; j < count; ++j)
        {
            _mm_storel_pd (values[0] + j, pairs[j]);
            _mm_storeh_pd (values[1] + j, pairs[j]);
        }
    }

    /** One step of every coefficient pair's glide toward its target: k + (t − k)·s, as the
        working values glide, never fused. */
    [[gnu::always_inline]] inline void glide (__m128d* k, const __m128d* targets, __m128d smoothing) noexcept
    {
#pragma GCC unroll 25
        // With k = 0, target 1 and smoothing 0.5, the coefficient reads 0.5 after one sample and
        // 0.75 after two.
        for (std::size_t j = 0; j < coefficientsPerChannel; ++j)
            k[j] = _mm_add_pd (k[j], _mm_mul_pd (_mm_sub_pd (targets[j], k[j]), smoothing));
    }

    // The glides flag is a template parameter, so the steady variant compiles with no glide step
    // and no target loads at all.
    template <bool glides>
    [[gnu::always_inline]] inline void plainSections (const Run& r) noexcept
    {
        // Coefficients and states live in local arrays so the compiler can keep them in registers
        // across the whole run instead of reloading through the caller's pointers.
        __m128d k[coefficientsPerChannel], state[statesPerChannel];
        [[maybe_unused]] __m128d targets[coefficientsPerChannel];
        load (r.coefficients, k, coefficientsPerChannel);
        load (r.state, state, statesPerChannel);

        if constexpr (glides)
            load (r.targets, targets, coefficientsPerChannel);

        const __m128d smoothing = _mm_set1_pd (r.smoothing);

        for (std::size_t i = 0; i < r.numSamples; ++i)
        {
            if constexpr (glides)
                glide (k, targets, smoothing);

            // Both channels' sample i enter one register and pass through all five sections
            // together.
            __m128d x = _mm_set_pd (r.channel[1][i], r.channel[0][i]);

            for (std::size_t section = 0; section < sections; ++section)
            {
                // Section s uses coefficients 5s to 5s+4 (b0, b1, a1, b2, a2) and states 2s and
                // 2s+1.
                const __m128d* q = k + 5 * section;
                __m128d& s1 = state[2 * section];
                __m128d& s2 = state[2 * section + 1];
                // Each multiply, add and subtract is a separate operation rounded on its own, as
                // in the scalar formulas.
                const __m128d y = _mm_add_pd (_mm_mul_pd (q[0], x), s1);
                s1 = _mm_add_pd (_mm_sub_pd (_mm_mul_pd (q[1], x), _mm_mul_pd (q[2], y)), s2);
                s2 = _mm_sub_pd (_mm_mul_pd (q[3], x), _mm_mul_pd (q[4], y));
                // The section's output is the next section's input; after the last section, x
                // holds the filtered sample.
                x = y;
            }

            _mm_storel_pd (r.channel[0] + i, x);
            _mm_storeh_pd (r.channel[1] + i, x);
        }

        // Steady runs leave the coefficient arrays untouched.
        if constexpr (glides)
            store (k, r.glided, coefficientsPerChannel);

        // States are written back once, after the last sample, so the next call continues the
        // recurrence where this one stopped.
        store (state, r.state, statesPerChannel);
    }

    /** The same with fused multiply-adds in the sections (the glide stays unfused). */
    template <bool glides>
    [[gnu::always_inline, gnu::target ("fma")]] inline void fusedSections (const Run& r) noexcept
    {
        __m128d k[coefficientsPerChannel], state[statesPerChannel];
        [[maybe_unused]] __m128d targets[coefficientsPerChannel];
        load (r.coefficients, k, coefficientsPerChannel);
        load (r.state, state, statesPerChannel);

        if constexpr (glides)
            load (r.targets, targets, coefficientsPerChannel);

        const __m128d smoothing = _mm_set1_pd (r.smoothing);

        for (std::size_t i = 0; i < r.numSamples; ++i)
        {
            if constexpr (glides)
                glide (k, targets, smoothing);

            __m128d x = _mm_set_pd (r.channel[1][i], r.channel[0][i]);

            for (std::size_t section = 0; section < sections; ++section)
            {
                const __m128d* q = k + 5 * section;
                __m128d& s1 = state[2 * section];
                __m128d& s2 = state[2 * section + 1];
                // fmadd(a, b, c) is a·b + c with one rounding and fnmadd(a, b, c) is c − a·b. So
                // s1 becomes (b1·x + s2) − a1·y, summed in a different order from the plain body,
                // and s2 is b2·x − a2·y with only b2·x rounded first.
                const __m128d y = _mm_fmadd_pd (q[0], x, s1);
                s1 = _mm_fnmadd_pd (q[2], y, _mm_fmadd_pd (q[1], x, s2));
                s2 = _mm_fnmadd_pd (q[4], y, _mm_mul_pd (q[3], x));
                x = y;
            }

            _mm_storel_pd (r.channel[0] + i, x);
            _mm_storeh_pd (r.channel[1] + i, x);
        }

        if constexpr (glides)
            store (k, r.glided, coefficientsPerChannel);

        store (state, r.state, statesPerChannel);
    }

    // 25 coefficient pairs and 10 states outnumber the 16 registers of SSE and AVX2; AVX-512 has
    // 32, so fewer of them spill to the stack.
    template <bool glides>
    [[gnu::target ("avx512f,avx512vl,fma")]] void fusedThirtyTwoRegisters (const Run& r) noexcept
    {
        // The target attribute lets the inlined body use AVX-512VL encodings, which reach the
        // extra 16 vector registers while keeping 128-bit operations.
        fusedSections<glides> (r);
    }

    template <bool glides>
    [[gnu::target ("avx2,fma")]] void fusedSixteenRegisters (const Run& r) noexcept
    {
        // The same body compiled for AVX2 and FMA, limited to 16 vector registers.
        fusedSections<glides> (r);
    }

    template <bool glides>
    void plain (const Run& r) noexcept
    {
        // Compiled for the baseline target, so it runs on any x86-64 with SSE2.
        plainSections<glides> (r);
    }

    bool hasFma() noexcept
    {
        // __builtin_cpu_supports needs the CPU feature data initialised, and this runs during
        // static initialisation, possibly before the runtime has done so itself.
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
    }

    using Path = void (*) (const Run&) noexcept;

    template <bool glides>
    Path fastestPath() noexcept
    {
        // AVX-512F alone does not qualify: the path also needs AVX2 and FMA through hasFma, and
        // AVX512VL for the 128-bit forms of the larger register file.
        if (hasFma() && __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512vl"))
            return fusedThirtyTwoRegisters<glides>;

        return hasFma() ? fusedSixteenRegisters<glides> : plain<glides>;
    }

    // Decided while the library loads, long before any audio thread runs.
    const Path fastest = fastestPath<false>();
    // The gliding counterpart, chosen by the same test.
    const Path fastestGliding = fastestPath<true>();
    // Never the AVX-512 path, so runFused exercises the 16-register fused body even on a CPU that
    // would pick AVX-512.
    const Path fusedOrPlain = hasFma() ? fusedSixteenRegisters<false> : plain<false>;
#else
    template <bool glides>
    void plain (const Run& r) noexcept
    {
        // Coefficients are copied so the glide moves a local copy; states, unlike in the vector
        // bodies, are updated in the caller's arrays sample by sample.
        std::array<std::array<double, coefficientsPerChannel>, 2> k {};

        for (std::size_t c = 0; c < 2; ++c)
            std::copy (r.coefficients[c], r.coefficients[c] + coefficientsPerChannel, k[c].begin());

        // Sample outer, channel inner: each channel's glide and sections advance once per sample,
        // as the two lanes do in the vector bodies.
        for (std::size_t i = 0; i < r.numSamples; ++i)
            for (std::size_t c = 0; c < 2; ++c)
            {
                if constexpr (glides)
                    for (std::size_t j = 0; j < coefficientsPerChannel; ++j)
                        k[c][j] += (r.targets[c][j] - k[c][j]) * r.smoothing;

                double x = r.channel[c][i];

                for (std::size_t section = 0; section < sections; ++section)
                {
                    const double* q = k[c].data() + 5 * section;
                    double& s1 = r.state[c][2 * section];
                    double& s2 = r.state[c][2 * section + 1];
                    // Same formulas and the same order of operations as the lanes of
                    // plainSections.
                    const double y = q[0] * x + s1;
                    s1 = q[1] * x - q[2] * y + s2;
                    s2 = q[3] * x - q[4] * y;
                    x = y;
                }

                r.channel[c][i] = x;
            }

        // Only a gliding run writes coefficients back, through glided.
        if constexpr (glides)
            for (std::size_t c = 0; c < 2; ++c)
                std::copy (k[c].begin(), k[c].end(), r.glided[c]);
    }

    const auto fastest = plain<false>;
    const auto fastestGliding = plain<true>;
    const auto fusedOrPlain = plain<false>;
#endif

    // A Run for fixed coefficients: no targets, no glided destination and smoothing 0, none of
    // which the steady bodies read.
    Run steady (const double* k0, const double* k1, double* state0, double* state1, double* channel0, double* channel1,
                std::size_t n) noexcept
    {
        return { { k0, k1 }, { nullptr, nullptr }, 0.0, { nullptr, nullptr }, { state0, state1 }, { channel0, channel1 }, n };
    }

    Run gliding (double* k0, double* k1, const double* t0, const double* t1, double smoothing, double* state0, double* state1,
                 double* channel0, double* channel1, std::size_t n) noexcept
    {
        return { { k0, k1 }, { t0, t1 }, smoothing, { k0, k1 }, { state0, state1 }, { channel0, channel1 }, n };
    }
} // namespace

void run (const double* k0, const double* k1, double* state0, double* state1, double* channel0, double* channel1, std::size_t n) noexcept
{
    // fastest was fixed at load time, so each call costs one indirect call and no feature test.
    fastest (steady (k0, k1, state0, state1, channel0, channel1, n));
}

void runPlain (const double* k0, const double* k1, double* state0, double* state1, double* channel0, double* channel1, std::size_t n) noexcept
{
    // Always the plain body, whatever the CPU, giving a reference to compare run against.
    plain<false> (steady (k0, k1, state0, state1, channel0, channel1, n));
}

void runFused (const double* k0, const double* k1, double* state0, double* state1, double* channel0, double* channel1, std::size_t n) noexcept
{
    // The 16-register fused body where hasFma held at load time, the plain body otherwise.
    fusedOrPlain (steady (k0, k1, state0, state1, channel0, channel1, n));
}

void runGliding (double* k0, double* k1, const double* t0, const double* t1, double smoothing, double* state0, double* state1,
                 double* channel0, double* channel1, std::size_t n) noexcept
{
    fastestGliding (gliding (k0, k1, t0, t1, smoothing, state0, state1, channel0, channel1, n));
}

void runGlidingPlain (double* k0, double* k1, const double* t0, const double* t1, double smoothing, double* state0, double* state1,
                      double* channel0, double* channel1, std::size_t n) noexcept
{
    plain<true> (gliding (k0, k1, t0, t1, smoothing, state0, state1, channel0, channel1, n));
}

} // namespace OSK::DSP::TwoChannelCascade
