// The chain over a block, a chunk at a time: input and dry delay, expander, equaliser with its
// matrices, compressor, limiter, and the "Power" mix with the output meters.
//
// Each stage keeps its own per-sample order, and every working value glides once per sample
// before the stage that reads it; stages that share no state need not interleave sample by
// sample, so each runs as a tight loop over the chunk.

#include "plugin/KelvaneDsp.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace OSK
{
namespace
{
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

void KelvaneDsp::processStagesBeforeLimiter (int numSamples) noexcept
{
    double* x0 = signal[0].data();
    double* x1 = signal[1].data();
    const auto direction = limiterInputTap.direction;
    const auto count = static_cast<size_t> (numSamples);

    if (direction == LimiterInputTap::Direction::replay)
    {
        for (size_t c = 0; c < numChannels; ++c)
        {
            std::copy (limiterInputTap.samples[c], limiterInputTap.samples[c] + count, signal[c].data());
            limiterInputTap.samples[c] += count;
        }

        return;
    }

    auto expanderValues = sliceOf<Expander::numValues> (expanderGroup);
    expander.process (x0, x1, numSamples, expanderValues);
    meters.takeExpanderGains (expander.getGains(), numSamples);
    meters.takePeaks (ChainMeters::Point::afterExpander, x0, x1, numSamples);

    auto equaliserValues = sliceOf<MidSideEqualiser::numValues> (equaliserGroup);
    equaliser.process (x0, x1, numSamples, equaliserValues, equaliserAtRestButMode);
    meters.takePeaks (ChainMeters::Point::afterEqualiser, x0, x1, numSamples);

    auto compressorValues = sliceOf<Compressor::numValues> (compressorGroup);
    compressor.process (x0, x1, numSamples, compressorValues);
    meters.takeCompressorGains (compressor.getGains(), numSamples);
    meters.takePeaks (ChainMeters::Point::afterCompressor, x0, x1, numSamples);

    if (direction == LimiterInputTap::Direction::keep)
    {
        for (size_t c = 0; c < numChannels; ++c)
        {
            std::copy (signal[c].data(), signal[c].data() + count, limiterInputTap.samples[c]);
            limiterInputTap.samples[c] += count;
        }
    }
}

void KelvaneDsp::processChunk (int numSamples) noexcept
{
    double* x0 = signal[0].data();
    double* x1 = signal[1].data();

    processStagesBeforeLimiter (numSamples);

    auto limiterValues = sliceOf<LookaheadLimiter::numValues> (limiterGroup);
    limiter.process (x0, x1, x0, x1, numSamples, limiterValues, true);
    meters.takeLimiterGains (limiter.getGains(), numSamples);
    meters.takePeaks (ChainMeters::Point::afterLimiter, x0, x1, numSamples);

    // "Power" crossfades between the chain and the input delayed by the same latency.
    auto powerValues = sliceOf<PowerMix::numValues> (outputGroup);
    powerMix.process (x0, x1, numSamples, powerValues);
    meters.takeOutput (x0, x1, numSamples);
}

template <typename Sample>
void KelvaneDsp::processChain (int numSamples, const Sample* const* inputs, Sample* const* outputs) noexcept
{
    if (! isPrepared())
        return;

    beginBlockAfterPauses();

    for (const auto& group : smoothingGroups)
        groupAtRest[static_cast<size_t> (group.index)] = smoothingChangesNothing (group);

    equaliserAtRestButMode = smoothingChangesNothing ({ equaliserGroup.index, inMatrix, sideGain });

    for (int start = 0; start < numSamples;)
    {
        // A chunk ends where the dry hold after a bypass does.
        int count = std::min (stageChunkSize, numSamples - start);

        if (powerMix.getDryHoldRemaining() > 0)
            count = std::min (count, powerMix.getDryHoldRemaining());

        // Both inputs of a sample are read before its outputs are written: the host's buffer is
        // processed in place.
        for (int c = 0; c < numChannels; ++c)
        {
            auto& channel = signal[static_cast<size_t> (c)];
            sanitisedInputs (inputs[c] + start, channel.data(), count);
            powerMix.takeInput (c, channel.data(), count);
        }

        processChunk (count);

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < count; ++i)
                outputs[c][start + i] = static_cast<Sample> (signal[static_cast<size_t> (c)][static_cast<size_t> (i)]);

        start += count;
    }

    meters.publish();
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
    const auto channels = std::min (numOutputChannels, powerMix.getNumChannels());

    for (int i = 0; i < numSamples; ++i)
        for (int c = 0; c < channels; ++c)
            outputs[c][i] = static_cast<Sample> (powerMix.dryOnly (c, sanitisedInput (static_cast<double> (inputs[c][i]))));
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
