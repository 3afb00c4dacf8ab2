// The per-sample chain, run a chunk at a time: input and dry delay, expander, input matrix,
// equaliser and output matrix, compressor, limiter, and the "Power" mix with the output meters.
//
// Each stage keeps its own per-sample order, and every working value glides once per sample
// before the stage that reads it; stages that share no state need not interleave sample by
// sample, so each runs as a tight loop over the chunk.

#include "plugin/KelvaneDsp.h"

#include "osk_dsp/VectorMath.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <type_traits>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace OSK
{
namespace
{
    /** Every level is floored here before a logarithm, about −313 dB. */
    constexpr double levelFloor = 2.220446049250313e-16;

    /** 20 / ln 10 and ln 10 / 20: decibels from natural logarithms and back, cheaper than log10
        and pow on every sample. */
    constexpr double decibelsPerNeper = 8.6858896380650365;
    constexpr double nepersPerDecibel = 0.11512925464970229;

    /** Turns envelopes into levels in dB, in place: every envelope floored, then one vector
        logarithm for the whole run. */
    void levelsInPlace (double* values, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
            values[i] = std::max (values[i], levelFloor);

        DSP::VectorMath::log (values, values, n);

        for (int i = 0; i < n; ++i)
            values[i] *= decibelsPerNeper;
    }

    /** A smooth max (0, Δ) in dB for each Δ: 2·ln (1 + e^(Δ/2)), at most 1.386 dB above it, at
        Δ = 0. It is worked out as max (Δ, 0) + 2·ln (1 + e^(−|Δ|/2)), the same value, which keeps
        exp and log1p on small arguments: deep in the expansion (silence) they would otherwise meet
        huge ones. */
    void softKnees (const double* deltas, double* knees, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
            knees[i] = -std::abs (deltas[i]) / 2.0;

        DSP::VectorMath::exp (knees, knees, n);
        DSP::VectorMath::log1p (knees, knees, n);

        for (int i = 0; i < n; ++i)
            knees[i] = std::max (deltas[i], 0.0) + 2.0 * knees[i];
    }

    /** Gains from amounts in dB, in place. */
    void gainsInPlace (double* decibels, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
            decibels[i] *= nepersPerDecibel;

        DSP::VectorMath::exp (decibels, decibels, n);
    }

    /** sanitisedInput for a run of samples, two at a time where SSE2 is there: a sample is
        finite exactly when x − x is 0, and the clamp is a maximum and a minimum. */
    template <typename Sample>
    void sanitisedInputs (const Sample* in, double* out, int n) noexcept
    {
        int i = 0;

#if defined(__SSE2__)
        const __m128d zero = _mm_setzero_pd();
        const __m128d lowest = _mm_set1_pd (-KelvaneDsp::inputLimit);
        const __m128d highest = _mm_set1_pd (KelvaneDsp::inputLimit);

        for (; i + 2 <= n; i += 2)
        {
            __m128d x;

            if constexpr (std::is_same_v<Sample, float>)
                x = _mm_cvtps_pd (_mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (in + i))));
            else
                x = _mm_loadu_pd (in + i);

            const __m128d finite = _mm_cmpeq_pd (_mm_sub_pd (x, x), zero);
            _mm_storeu_pd (out + i, _mm_and_pd (finite, _mm_min_pd (_mm_max_pd (x, lowest), highest)));
        }
#endif

        for (; i < n; ++i)
            out[i] = KelvaneDsp::sanitisedInput (static_cast<double> (in[i]));
    }

    /** A peak detector's two one-poles, as e·(1 − c) + p·c: the products with the peak and the
        comparison stay off the chain from sample to sample, which is then a multiply, an add and
        a pick instead of a subtract, a compare, a pick, a multiply and an add. */
    struct PeakFollower
    {
        PeakFollower (double attackCoefficient, double releaseCoefficient) noexcept
            : attack (attackCoefficient), release (releaseCoefficient), keepOnAttack (1.0 - attack), keepOnRelease (1.0 - release)
        {
        }

        /** Moves a stereo-linked peak envelope toward max (|a0|, |a1|); a peak equal to the
            envelope counts as falling. */
        double operator() (double envelope, double a0, double a1) const noexcept
        {
            const double peak = std::max (std::abs (a0), std::abs (a1));
            const double rising = envelope * keepOnAttack + peak * attack;
            const double falling = envelope * keepOnRelease + peak * release;
            return peak > envelope ? rising : falling;
        }

        double attack, release, keepOnAttack, keepOnRelease;
    };
} // namespace

bool KelvaneDsp::smoothingChangesNothing (SmoothingGroup group) const noexcept
{
    // Targets only change between blocks: a step that leaves every value as it is will leave it
    // so for the whole block, and the block can skip the glide without any difference.
    for (auto k = static_cast<size_t> (group.first); k <= static_cast<size_t> (group.last); ++k)
        if (currentValues[k] + (targetValues[k] - currentValues[k]) * smoothingCoefficient != currentValues[k])
            return false;

    return true;
}

void KelvaneDsp::smooth (SmoothingGroup group) noexcept
{
    // Every value glides every sample, so that no parameter change can click.
    if (groupAtRest[static_cast<size_t> (group.index)])
        return;

    for (auto k = static_cast<size_t> (group.first); k <= static_cast<size_t> (group.last); ++k)
        currentValues[k] += (targetValues[k] - currentValues[k]) * smoothingCoefficient;
}

void KelvaneDsp::runExpander (int numSamples) noexcept
{
    auto& x0 = chunk.signal[0];
    auto& x1 = chunk.signal[1];
    auto& ratio = chunk.values[0];
    auto& threshold = chunk.values[1];
    auto& bypass = chunk.values[2];

    // What carries from sample to sample: the glide and the detector.
    double envelope = expanderEnvelope;
    const PeakFollower follow (expanderAttack, expanderRelease);

    for (size_t i = 0; i < static_cast<size_t> (numSamples); ++i)
    {
        smooth (expanderGroup);
        ratio[i] = currentValues[expanderRatio];
        threshold[i] = currentValues[expanderThreshold];
        bypass[i] = currentValues[expanderBypass];
        envelope = follow (envelope, x0[i], x1[i]);
        chunk.envelope[i] = envelope;
    }

    expanderEnvelope = envelope;

    // The gain of each sample on its own. Below the threshold every dB of level costs `ratio` dB
    // more; far above it nothing. The bypass blends the gain toward unity. Each step runs over the
    // whole chunk, so the logarithms and exponentials go a vector at a time.
    auto* delta = chunk.envelope.data();
    auto* gain = chunk.gain.data();
    levelsInPlace (delta, numSamples);

    for (size_t i = 0; i < static_cast<size_t> (numSamples); ++i)
        delta[i] = threshold[i] - delta[i];

    softKnees (delta, gain, numSamples);

    for (size_t i = 0; i < static_cast<size_t> (numSamples); ++i)
        gain[i] = -ratio[i] * gain[i];

    gainsInPlace (gain, numSamples);

    for (size_t i = 0; i < static_cast<size_t> (numSamples); ++i)
    {
        const double blended = gain[i] + (1.0 - gain[i]) * bypass[i];
        x0[i] *= blended;
        x1[i] *= blended;
    }

    if (numSamples > 0)
        meters.expanderGain = chunk.gain[static_cast<size_t> (numSamples - 1)];

    updateStagePeaks (meters.peakAfterExpander, numSamples);
}

void KelvaneDsp::runEqualiser (int numSamples) noexcept
{
    if (groupAtRest[static_cast<size_t> (equaliserGroup.index)])
    {
        equaliseSteadyChunk (numSamples, nullptr);
        updateStagePeaks (meters.peakAfterEq, numSamples);
        return;
    }

    // Gliding values leave the chunk whole as long as the FIR path is on or off for all of it.
    if (glideModeOverChunk (numSamples))
    {
        if (equaliserAtRestButMode)
            equaliseSteadyChunk (numSamples, chunk.values[0].data());
        else
            equaliseGlidingChunk (numSamples, chunk.values[0].data());

        updateStagePeaks (meters.peakAfterEq, numSamples);
        return;
    }

    // While its values glide, the equaliser runs sample by sample.
    const auto& w = currentValues;

    for (size_t i = 0; i < static_cast<size_t> (numSamples); ++i)
    {
        processFIRUpdate();
        smooth (equaliserGroup);

        const double y0 = chunk.signal[0][i], y1 = chunk.signal[1][i];
        const double m[] = { w[inMatrix] * y0 + w[inMatrix + 1] * y1, w[inMatrix + 2] * y0 + w[inMatrix + 3] * y1 };
        double e[numChannels];
        processEQ (m, e);

        chunk.signal[0][i] = w[outMatrix] * e[0] + w[outMatrix + 1] * e[1];
        chunk.signal[1][i] = w[outMatrix + 2] * e[0] + w[outMatrix + 3] * e[1];
    }

    updateStagePeaks (meters.peakAfterEq, numSamples);
}

bool KelvaneDsp::glideModeOverChunk (int numSamples) noexcept
{
    // The weight of every sample, as the per-sample glide would give it. The chunk runs at once
    // only if the FIR path is on or off for all of it: the glide is monotonic, so its two ends
    // tell. Otherwise the glide is left for the per-sample path to redo.
    auto& weights = chunk.values[0];
    double weight = currentValues[eqMode];

    for (size_t i = 0; i < static_cast<size_t> (numSamples); ++i)
    {
        weight += (targetValues[eqMode] - weight) * smoothingCoefficient;
        weights[i] = weight;
    }

    if (numSamples == 0 || firPathActiveAt (weights[0]) != firPathActiveAt (weight))
        return false;

    currentValues[eqMode] = weight;
    return true;
}

void KelvaneDsp::runCompressor (int numSamples) noexcept
{
    auto& z0 = chunk.signal[0];
    auto& z1 = chunk.signal[1];
    auto& threshold = chunk.values[0];
    auto& slope = chunk.values[1];
    auto& makeup = chunk.values[2];
    auto& bypass = chunk.values[3];

    double envelope = compressorEnvelope;
    const PeakFollower follow (compressorAttack, compressorRelease);

    for (size_t i = 0; i < static_cast<size_t> (numSamples); ++i)
    {
        smooth (compressorGroup);
        threshold[i] = currentValues[compressorThreshold];
        slope[i] = currentValues[compressorSlope];
        makeup[i] = currentValues[compressorMakeup];
        bypass[i] = currentValues[compressorBypass];
        envelope = follow (envelope, z0[i], z1[i]);
        chunk.envelope[i] = envelope;
    }

    compressorEnvelope = envelope;

    // Well above the threshold the level rises by 1/ratio dB per dB. The make-up sits inside the
    // bypass blend, so bypassing also fades it out.
    auto* delta = chunk.envelope.data();
    auto* gain = chunk.gain.data();
    const auto n = static_cast<size_t> (numSamples);

    // At 1:1 the slope is 0 and the gain exactly 1, whatever the level: no need to work it out.
    if (std::all_of (slope.begin(), slope.begin() + numSamples, [] (double s) { return s == 0.0; }))
    {
        std::fill (gain, gain + n, 1.0);
    }
    else
    {
        levelsInPlace (delta, numSamples);

        for (size_t i = 0; i < n; ++i)
            delta[i] -= threshold[i];

        softKnees (delta, gain, numSamples);

        for (size_t i = 0; i < n; ++i)
            gain[i] *= slope[i];

        gainsInPlace (gain, numSamples);

        for (size_t i = 0; i < n; ++i)
            gain[i] = slope[i] == 0.0 ? 1.0 : gain[i];
    }

    for (size_t i = 0; i < n; ++i)
    {
        const double withMakeup = gain[i] * makeup[i];
        const double blended = withMakeup + (1.0 - withMakeup) * bypass[i];
        z0[i] *= blended;
        z1[i] *= blended;
    }

    if (numSamples > 0)
    {
        meters.compressorGainHold = heldGain (meters.compressorGainHold, chunk.gain.data(), numSamples);
        meters.compressorGain = chunk.gain[static_cast<size_t> (numSamples - 1)];
    }

    updateStagePeaks (meters.peakAfterCompressor, numSamples);
}

void KelvaneDsp::runLimiter (int numSamples) noexcept
{
    limitBlock (chunk.signal[0].data(), chunk.signal[1].data(), chunk.signal[0].data(), chunk.signal[1].data(), numSamples, true);
    updateStagePeaks (meters.peakAfterLimiter, numSamples);
}

void KelvaneDsp::runOutput (int numSamples) noexcept
{
    // "Power" crossfades between the chain and the input delayed by the same latency; at rest,
    // with one weight for the whole chunk, the loop vectorises.
    const auto n = static_cast<size_t> (numSamples);

    if (dryHoldRemaining > 0)
    {
        // The chain refills after a bypass; "Power" waits at 0 (the chunk ends with the hold).
        for (size_t c = 0; c < numChannels; ++c)
            std::copy_n (chunk.dry[c].begin(), n, chunk.signal[c].begin());

        dryHoldRemaining -= numSamples;
    }
    else if (groupAtRest[static_cast<size_t> (outputGroup.index)])
    {
        const double weight = currentValues[power];

        for (size_t c = 0; c < numChannels; ++c)
            for (size_t i = 0; i < n; ++i)
                chunk.signal[c][i] = chunk.dry[c][i] + (chunk.signal[c][i] - chunk.dry[c][i]) * weight;
    }
    else
    {
        for (size_t i = 0; i < n; ++i)
        {
            smooth (outputGroup);

            for (size_t c = 0; c < numChannels; ++c)
                chunk.signal[c][i] = chunk.dry[c][i] + (chunk.signal[c][i] - chunk.dry[c][i]) * currentValues[power];
        }
    }

    updateOutputMeters (numSamples);
}

template <typename Sample>
void KelvaneDsp::processChain (int numSamples, const Sample* const* inputs, Sample* const* outputs) noexcept
{
    static_assert (std::tuple_size<decltype (meterDecayPowers)>::value == chunkSize + 1);

    if (! isPrepared())
        return;

    beginBlockAfterPauses();

    for (const auto& group : smoothingGroups)
        groupAtRest[static_cast<size_t> (group.index)] = smoothingChangesNothing (group);

    equaliserAtRestButMode = smoothingChangesNothing ({ equaliserGroup.index, inMatrix, sideGain });

    for (int start = 0; start < numSamples;)
    {
        // A chunk ends where the dry hold after a bypass does.
        int count = std::min (chunkSize, numSamples - start);

        if (dryHoldRemaining > 0)
            count = std::min (count, dryHoldRemaining);

        // Both inputs of a sample are read before its outputs are written: the host's buffer is
        // processed in place.
        for (int c = 0; c < numChannels; ++c)
        {
            auto& signal = chunk.signal[static_cast<size_t> (c)];

            sanitisedInputs (inputs[c] + start, signal.data(), count);

            dryDelay->pushAndReadBlock (c, signal.data(), chunk.dry[static_cast<size_t> (c)].data(), count);
        }

        runExpander (count);
        runEqualiser (count);
        runCompressor (count);
        runLimiter (count);
        runOutput (count);

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < count; ++i)
                outputs[c][start + i] = static_cast<Sample> (chunk.signal[static_cast<size_t> (c)][static_cast<size_t> (i)]);

        start += count;
    }

    publishMeters();
}

template <typename Sample>
void KelvaneDsp::processBypassed (int numSamples, const Sample* const* inputs, Sample* const* outputs) noexcept
{
    if (! isPrepared())
        return;

    // A host bypass is a "Power" switch that does not wait for the host: while the chain is
    // still heard, it runs on and fades out over the usual glide, so that switching to the
    // bypass does not click either.
    if (! startPending && ! resumePending && currentValues[power] > bypassFadeFloor)
    {
        const double powerTarget = targetValues[power];
        targetValues[power] = 0.0;
        processChain (numSamples, inputs, outputs);
        targetValues[power] = powerTarget;
        return;
    }

    // Then only the dry history runs, so that switching back and forth never breaks the delayed
    // signal; the chain's lines stand still and are restarted when the bypass ends.
    resumePending = true;
    const auto channels = std::min (numOutputChannels, dryDelay->getNumChannels());

    for (int i = 0; i < numSamples; ++i)
        for (int c = 0; c < channels; ++c)
            outputs[c][i] = static_cast<Sample> (dryDelay->pushAndRead (c, sanitisedInput (static_cast<double> (inputs[c][i]))));
}

void KelvaneDsp::processBypassedFloat (int numSamples, const float* const* inputs, float* const* outputs) noexcept
{
    processBypassed (numSamples, inputs, outputs);
}

void KelvaneDsp::processBypassedDouble (int numSamples, const double* const* inputs, double* const* outputs) noexcept
{
    processBypassed (numSamples, inputs, outputs);
}

void KelvaneDsp::processFloat (int numSamples, const float* const* inputs, float* const* outputs) noexcept
{
    processChain (numSamples, inputs, outputs);
}

void KelvaneDsp::processDouble (int numSamples, const double* const* inputs, double* const* outputs) noexcept
{
    processChain (numSamples, inputs, outputs);
}

} // namespace OSK
