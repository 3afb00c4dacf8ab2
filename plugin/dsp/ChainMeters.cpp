/*
 * Metering for a processing chain. Per-block calls from the audio side fold peaks, stage gains and
 * output ballistics into a running set of accumulators. publish() copies that set into atomics,
 * and the reading side turns a snapshot of those atomics into 0..1 display values. prepare must
 * run before any take call, because it fills the decay and return power tables that every peak and
 * held gain is built from. Each block must also be no longer than those tables. Peaks and held
 * gains are solved for a whole block at once, while the mean-square, correlation and balance
 * glides keep a per-sample loop.
 */
#include "plugin/dsp/ChainMeters.h"

#include "plugin/dsp/LevelFloor.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#if defined(__SSE2__)
 #include <immintrin.h>
#endif

namespace OSK
{
namespace
{
    // The meters' time constants were chosen as single-precision numbers.
    constexpr double meterTime = static_cast<double> (0.3f);
    // This 0.9 s time constant sets how fast a held gain reduction climbs back toward unity.
    constexpr double gainReductionReturnTime = static_cast<double> (0.9f);

    // One-pole smoothing coefficient for a time constant; a sample rate that is not positive gives
    // 1, so the smoothed value simply follows its input.
    double onePoleCoefficient (double seconds, double sampleRate) noexcept
    {
        if (sampleRate <= 0.0)
            return 1.0;

        // At 48 kHz and 0.3 s the time constant is 14,400 samples, giving a coefficient of 1 −
        // e^(−1/14400), about 6.9e-5 per sample.
        return 1.0 - std::exp (-1.0 / (seconds * sampleRate));
    }

    /** −48..0 dBFS as 0..1. */
    double peakScale (double level) noexcept { return (20.0 * std::log10 (std::max (level, levelFloor)) + 48.0) / 48.0; }

    /** Gain reduction in dB divided by `range`, computed in single precision as the meters draw it. */
    double reductionScale (double gain, double range) noexcept
    {
        // With range 16, a gain of 1 gives fraction 1 and a reading of 0, and a gain 16 dB down
        // gives fraction 0 and a reading of 1; a deeper reduction reads above 1.
        const auto fraction = static_cast<float> ((20.0 * std::log10 (std::max (gain, levelFloor)) + range) / range);
        return static_cast<double> (1.0f - fraction);
    }


    /** The largest of `start` and of every sample's magnitude, floored, times its decay. */
    double largestDecayedPlain (const double* samples, const double* decayAfter, size_t n, double start) noexcept
    {
        // Lane 0 carries the decayed old peak; the other lanes can start at 0 because every
        // candidate is at least levelFloor times a positive decay.
        double largest[4] = { start, 0.0, 0.0, 0.0 };
        size_t i = 0;

#if defined(__SSE2__)
        // Every candidate is positive, so the maxima come out the same in any order; the
        // compiler only keeps them in order, one at a time, unless told.
        const __m128d floor = _mm_set1_pd (levelFloor);
        // Clearing the sign bit with andnot gives each lane's absolute value.
        const __m128d signBit = _mm_set1_pd (-0.0);
        __m128d front = _mm_loadu_pd (largest), back = _mm_loadu_pd (largest + 2);

        // This takes four samples per step in two registers; afterwards i is past every full group
        // of four, so the scalar four-lane loop below has nothing left and only the tail remains.
        for (; i + 4 <= n; i += 4)
        {
            const __m128d a = _mm_max_pd (_mm_andnot_pd (signBit, _mm_loadu_pd (samples + i)), floor);
            const __m128d b = _mm_max_pd (_mm_andnot_pd (signBit, _mm_loadu_pd (samples + i + 2)), floor);
            front = _mm_max_pd (front, _mm_mul_pd (a, _mm_loadu_pd (decayAfter + i)));
            back = _mm_max_pd (back, _mm_mul_pd (b, _mm_loadu_pd (decayAfter + i + 2)));
        }

        _mm_storeu_pd (largest, front);
        _mm_storeu_pd (largest + 2, back);
#endif

        // This loop only does work when SSE2 is absent; four independent maxima give the same
        // result as one running maximum.
        for (; i + 4 <= n; i += 4)
            for (size_t lane = 0; lane < 4; ++lane)
                largest[lane] = std::max (largest[lane], std::max (std::abs (samples[i + lane]), levelFloor) * decayAfter[i + lane]);

        // Fewer than four samples remain here, and they fold into lane 0.
        for (; i < n; ++i)
            largest[0] = std::max (largest[0], std::max (std::abs (samples[i]), levelFloor) * decayAfter[i]);

        return std::max (std::max (largest[0], largest[1]), std::max (largest[2], largest[3]));
    }

#if defined(__x86_64__)
    /** The same eight samples at a time, on a CPU with AVX-512. */
    [[gnu::target ("avx512f")]] double largestDecayedWide (const double* samples, const double* decayAfter, size_t n, double start) noexcept
    {
        const __m512d floor = _mm512_set1_pd (levelFloor);
        __m512d largest = _mm512_set1_pd (start);
        size_t i = 0;

        for (; i + 8 <= n; i += 8)
        {
            const __m512d magnitude = _mm512_max_pd (_mm512_abs_pd (_mm512_loadu_pd (samples + i)), floor);
            largest = _mm512_max_pd (largest, _mm512_mul_pd (magnitude, _mm512_loadu_pd (decayAfter + i)));
        }

        // _mm512_store_pd needs a 64-byte aligned destination.
        alignas (64) double lanes[8];
        _mm512_store_pd (lanes, largest);
        double result = *std::max_element (lanes, lanes + 8);

        for (; i < n; ++i)
            result = std::max (result, std::max (std::abs (samples[i]), levelFloor) * decayAfter[i]);

        return result;
    }

    using LargestDecayed = double (*) (const double*, const double*, size_t, double) noexcept;

    LargestDecayed pickLargestDecayed() noexcept
    {
        // The init call is made explicitly because this runs during static initialisation,
        // possibly before the compiler runtime has detected the CPU.
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx512f") ? largestDecayedWide : largestDecayedPlain;
    }

    // Decided while the library loads, long before any audio thread runs.
    const LargestDecayed largestDecayed = pickLargestDecayed();
#else
    const auto largestDecayed = largestDecayedPlain;
#endif

    /** Calls visit with the corresponding field of every given set of accumulators, field by field. */
    template <typename Visit, typename... Sets>
    void forEachAccumulator (Visit&& visit, Sets&... sets)
    {
        // Each set's fields are visited in the same order, so each call pairs the same field
        // across all sets, which must therefore share the same member names.
        for (size_t c = 0; c < 2; ++c)
        {
            visit (sets.peakAfterExpander[c]...);
            visit (sets.peakAfterEqualiser[c]...);
            visit (sets.peakAfterCompressor[c]...);
            visit (sets.peakAfterLimiter[c]...);
            visit (sets.outputPeak[c]...);
            visit (sets.outputMeanSquare[c]...);
        }

        visit (sets.expanderGain...);
        visit (sets.compressorGainHold...);
        visit (sets.compressorGain...);
        visit (sets.limiterGainHold...);
        visit (sets.limiterGain...);
        visit (sets.correlation...);
        visit (sets.balance...);
    }
} // namespace

void ChainMeters::prepare (double sampleRate) noexcept
{
    // This is the per-sample peak decay; at 48 kHz its time constant is 14,400 samples.
    peakDecay = std::exp (-1.0 / (meterTime * sampleRate));
    // 2 − e^(−x) equals 1 + (1 − e^(−x)), a factor slightly above 1 by which a held gain rises
    // each sample; it is about 1 + 1/43200 at 48 kHz.
    gainReturn = 2.0 - std::exp (-1.0 / (gainReductionReturnTime * sampleRate));
    peakDecayPowers[0] = gainReturnPowers[0] = 1.0;

    for (size_t j = 1; j < peakDecayPowers.size(); ++j)
    {
        // Entry j holds the factor for j samples.
        peakDecayPowers[j] = peakDecayPowers[j - 1] * peakDecay;
        gainReturnPowers[j] = gainReturnPowers[j - 1] * gainReturn;
    }

    for (size_t j = 0; j < peakDecayPowersDown.size(); ++j)
    {
        // The tables are reversed so a block can take their last n entries. The entry for sample i
        // is then the power n−1−i, the decay over the samples after it.
        peakDecayPowersDown[j] = peakDecayPowers[peakDecayPowersDown.size() - 1 - j];
        gainReturnPowersDown[j] = gainReturnPowers[gainReturnPowersDown.size() - 1 - j];
    }

    meanSquareSmoothing = onePoleCoefficient (meterTime, sampleRate);
    // Balance glides with a 0.5 s time constant, slower than the 0.3 s used for the mean squares
    // and correlation.
    balanceSmoothing = onePoleCoefficient (0.5, sampleRate);
}

void ChainMeters::reset() noexcept
{
    running = {};
    // The gains start at 1, meaning no reduction, rather than the zero the value-initialisation
    // leaves.
    running.expanderGain = running.compressorGainHold = running.compressorGain = 1.0;
    running.limiterGainHold = running.limiterGain = 1.0;
    // Publishing at once makes readers drop the old readings.
    publish();
}

void ChainMeters::publish() noexcept
{
    // Each field is stored on its own with relaxed order, so a concurrent getPublished can combine
    // fields from two different blocks.
    forEachAccumulator ([] (std::atomic<double>& to, double value) { to.store (value, std::memory_order_relaxed); }, published,
                        running);
}

ChainMeters::Readings ChainMeters::getPublished() const noexcept
{
    Readings readings;
    forEachAccumulator ([] (double& to, const std::atomic<double>& from) { to = from.load (std::memory_order_relaxed); },
                        readings, published);
    return readings;
}

void ChainMeters::takePeaks (Point point, const double* channel0, const double* channel1, int numSamples) noexcept
{
    switch (point)
    {
        case Point::afterExpander:   takePeaksInto (running.peakAfterExpander, channel0, channel1, numSamples); break;
        case Point::afterEqualiser:  takePeaksInto (running.peakAfterEqualiser, channel0, channel1, numSamples); break;
        case Point::afterCompressor: takePeaksInto (running.peakAfterCompressor, channel0, channel1, numSamples); break;
        case Point::afterLimiter:    takePeaksInto (running.peakAfterLimiter, channel0, channel1, numSamples); break;
    }
}

void ChainMeters::takePeaksInto (std::array<double, 2>& peaks, const double* channel0, const double* channel1, int numSamples) noexcept
{
    // A peak is only read at the end of a block, and max (|v|, ε, P·decay) per sample comes to
    // the largest of every floored sample decayed over the samples after it, and of the old
    // peak decayed over the chunk: the samples can be taken independently, in any order.
    const auto n = static_cast<size_t> (numSamples);
    // For example, with n = 4, decayAfter is {d³, d², d, 1}: the first sample decays over three
    // later samples and the last not at all.
    const double* decayAfter = peakDecayPowersDown.data() + peakDecayPowersDown.size() - n;
    // The old peak is decayed over the whole block before it competes with the new samples.
    peaks[0] = largestDecayed (channel0, decayAfter, n, peaks[0] * peakDecayPowers[n]);
    peaks[1] = largestDecayed (channel1, decayAfter, n, peaks[1] * peakDecayPowers[n]);
}

void ChainMeters::takeExpanderGains (const double* gains, int numSamples) noexcept
{
    // Only the gain at the end of the block is kept; an empty block leaves the reading unchanged.
    if (numSamples > 0)
        running.expanderGain = gains[numSamples - 1];
}

void ChainMeters::takeCompressorGains (const double* gains, int numSamples) noexcept
{
    if (numSamples > 0)
    {
        // The stage meters show this hold; the host readout uses the plain last gain instead.
        running.compressorGainHold = heldGain (running.compressorGainHold, gains, numSamples);
        running.compressorGain = gains[numSamples - 1];
    }
}

void ChainMeters::takeLimiterGains (const double* gains, int numSamples) noexcept
{
    if (numSamples > 0)
    {
        running.limiterGain = gains[numSamples - 1];
        running.limiterGainHold = heldGain (running.limiterGainHold, gains, numSamples);
    }
}

double ChainMeters::heldGain (double held, const double* gains, int numSamples) const noexcept
{
    const auto n = static_cast<size_t> (numSamples);
    // riseAfter[i] is gainReturn raised to the number of samples after i. This mirrors
    // takePeaksInto but uses minima, so a reduction fades by rising instead of a peak decaying.
    const double* riseAfter = gainReturnPowersDown.data() + gainReturnPowersDown.size() - n;
    const double start = held * gainReturnPowers[n];
    double smallest[4] = { start, start, start, start };
    size_t i = 0;

    for (; i + 4 <= n; i += 4)
        for (size_t lane = 0; lane < 4; ++lane)
            smallest[lane] = std::min (smallest[lane], gains[i + lane] * riseAfter[i + lane]);

    for (; i < n; ++i)
        smallest[0] = std::min (smallest[0], gains[i] * riseAfter[i]);

    // The last sample's factor is 1, so the result is never above the block's final gain.
    return std::min (std::min (smallest[0], smallest[1]), std::min (smallest[2], smallest[3]));
}

void ChainMeters::takeOutput (const double* channel0, const double* channel1, int numSamples) noexcept
{
    takePeaksInto (running.outputPeak, channel0, channel1, numSamples);

    // What the ballistics take in depends on the samples alone and is worked out for the whole
    // chunk first; the glides that remain are then all the loop from sample to sample carries.
    squaresAndSigns (channel0, channel1, numSamples);
    // This reads the buffers squaresAndSigns has just filled for the same numSamples.
    glideOutputBallistics (numSamples);
}

void ChainMeters::squaresAndSigns (const double* o0, const double* o1, int numSamples) noexcept
{
    const auto n = static_cast<size_t> (numSamples);
    size_t i = 0;

#if defined(__SSE2__)
    // Two samples at a time; no input is NaN (the chain takes none in), so the vector maximum
    // picks what std::max does.
    const __m128d floor = _mm_set1_pd (levelFloor);
    const __m128d signBit = _mm_set1_pd (-0.0);

    for (; i + 2 <= n; i += 2)
    {
        const __m128d x0 = _mm_loadu_pd (o0 + i);
        const __m128d x1 = _mm_loadu_pd (o1 + i);
        const __m128d m0 = _mm_andnot_pd (signBit, x0);
        const __m128d m1 = _mm_andnot_pd (signBit, x1);
        const __m128d a0 = _mm_max_pd (m0, floor);
        const __m128d a1 = _mm_max_pd (m1, floor);
        _mm_storeu_pd (squares0.data() + i, _mm_mul_pd (a0, a0));
        _mm_storeu_pd (squares1.data() + i, _mm_mul_pd (a1, a1));
        // Dividing by the floored product of the magnitudes gives about ±1 when the channels agree
        // or differ in sign, and 0 when either sample is zero.
        _mm_storeu_pd (signs.data() + i, _mm_div_pd (_mm_mul_pd (x0, x1), _mm_max_pd (_mm_mul_pd (m0, m1), floor)));
    }
#endif

    for (; i < n; ++i)
    {
        const double a0 = std::max (std::abs (o0[i]), levelFloor);
        const double a1 = std::max (std::abs (o1[i]), levelFloor);
        squares0[i] = a0 * a0;
        squares1[i] = a1 * a1;
        signs[i] = o0[i] * o1[i] / std::max (std::abs (o0[i]) * std::abs (o1[i]), levelFloor);
    }
}

void ChainMeters::glideOutputBallistics (int numSamples) noexcept
{
    const auto n = static_cast<size_t> (numSamples);
    const double smoothing = meanSquareSmoothing;
    const double balanceRate = balanceSmoothing;
    double correlation = running.correlation;
    double balance = running.balance;

#if defined(__SSE2__)
    // The two mean squares glide side by side in one register, and their square roots come
    // without the error handling a scalar sqrt keeps for negative numbers.
    __m128d meanSquares = _mm_set_pd (running.outputMeanSquare[1], running.outputMeanSquare[0]);
    const __m128d smoothingPair = _mm_set1_pd (smoothing);

    for (size_t i = 0; i < n; ++i)
    {
        // The low lane gets channel 0's square and the high lane channel 1's, matching the lane
        // order _mm_set_pd gave the mean squares.
        const __m128d squares = _mm_loadh_pd (_mm_load_sd (squares0.data() + i), squares1.data() + i);
        meanSquares = _mm_add_pd (meanSquares, _mm_mul_pd (_mm_sub_pd (squares, meanSquares), smoothingPair));
        const __m128d roots = _mm_sqrt_pd (meanSquares);
        correlation += (signs[i] - correlation) * smoothing;
        // The balance input is ten times channel 1's RMS minus channel 0's, so an RMS difference
        // of 0.1 already drives it to 1, the top of the display.
        const double b = 10.0 * (_mm_cvtsd_f64 (_mm_unpackhi_pd (roots, roots)) - _mm_cvtsd_f64 (roots));
        balance += (b - balance) * balanceRate;
    }

    const double meanSquare0 = _mm_cvtsd_f64 (meanSquares);
    const double meanSquare1 = _mm_cvtsd_f64 (_mm_unpackhi_pd (meanSquares, meanSquares));
#else
    double meanSquare0 = running.outputMeanSquare[0];
    double meanSquare1 = running.outputMeanSquare[1];

    for (size_t i = 0; i < n; ++i)
    {
        meanSquare0 += (squares0[i] - meanSquare0) * smoothing;
        meanSquare1 += (squares1[i] - meanSquare1) * smoothing;
        correlation += (signs[i] - correlation) * smoothing;
        const double b = 10.0 * (std::sqrt (meanSquare1) - std::sqrt (meanSquare0));
        balance += (b - balance) * balanceRate;
    }
#endif

    running.outputMeanSquare[0] = meanSquare0;
    running.outputMeanSquare[1] = meanSquare1;
    running.correlation = correlation;
    running.balance = balance;
}

double ChainMeters::displayValueOf (int meterIndex, const Readings& m) noexcept
{
    double value = 0.0;

    switch (meterIndex)
    {
        case 0:
        // For example, a peak of 0.5 is about −6.02 dBFS and reads (−6.02 + 48)/48 ≈ 0.875; levels
        // below −48 dBFS read below 0.
        case 1:  value = peakScale (m.peakAfterExpander[static_cast<size_t> (meterIndex)]); break;
        case 2:  value = reductionScale (m.expanderGain, 48.0); break;
        case 3:
        case 4:  value = peakScale (m.peakAfterEqualiser[static_cast<size_t> (meterIndex - 3)]); break;
        case 5:
        case 6:  value = peakScale (m.peakAfterCompressor[static_cast<size_t> (meterIndex - 5)]); break;
        case 7:  value = reductionScale (m.compressorGainHold, 16.0); break;
        case 8:
        case 9:  value = peakScale (m.peakAfterLimiter[static_cast<size_t> (meterIndex - 8)]); break;
        case 10: value = reductionScale (m.limiterGainHold, 16.0); break;
        case 11:
        case 12: value = peakScale (m.outputPeak[static_cast<size_t> (meterIndex - 11)]); break;
        case 13:
        // Here 10·log10 of the mean square gives the RMS level in dB, which then uses the same
        // −48..0 dB to 0..1 scaling as the peaks.
        case 14: value = (10.0 * std::log10 (std::max (m.outputMeanSquare[static_cast<size_t> (meterIndex - 13)], levelFloor)) + 48.0) / 48.0; break;
        // Correlation from −1 to 1 maps to 0..1, so uncorrelated channels read 0.5.
        case 15: value = (m.correlation + 1.0) / 2.0; break;
        case 16: value = (m.balance + 1.0) / 2.0; break;
        default: return 0.0;
    }

    // The value is rounded through float so the display sees single-precision values.
    return static_cast<double> (static_cast<float> (value));
}

double ChainMeters::getMeterValue (int meterIndex, bool chainOn) const noexcept
{
    // The stage meters show nothing while the chain is switched off; the output meters keep going.
    if (meterIndex >= 0 && meterIndex <= 10 && ! chainOn)
        return 0.0;

    // Each call takes a fresh snapshot, loading every published field even though one meter is
    // read.
    return displayValueOf (meterIndex, getPublished());
}

double ChainMeters::getHostMeterValue (int hostMeterIndex, bool chainOn) const noexcept
{
    if (! chainOn)
        return 0.0;

    switch (hostMeterIndex)
    {
        // The host gets 1 minus the block's final gain, not the held one, so 0 means no reduction.
        case 0:  return 1.0 - published.expanderGain.load (std::memory_order_relaxed);
        case 1:  return 1.0 - published.compressorGain.load (std::memory_order_relaxed);
        case 2:  return 1.0 - published.limiterGain.load (std::memory_order_relaxed);
        default: return 0.0;
    }
}

} // namespace OSK
