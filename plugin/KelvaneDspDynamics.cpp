// The look-ahead brick-wall limiter. (The expander and the compressor run in the chain.)

#include "plugin/KelvaneDsp.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace OSK
{
void KelvaneDsp::followLimiterEnvelope (double* averages, int numSamples) noexcept
{
    // The envelope rises at once and falls with the release r: e = max (a, q·e + r·a) with
    // q = 1 − r. One step is a map x ↦ max (α, c·x + β), and so is a run of steps, composed:
    // the next map after (α, c, β) is (max (a, q·α + r·a), q·c, q·β + r·a). Each sample's
    // envelope comes from the envelope at the start of its run of four, through the run's map
    // so far, which depends on the averages alone: the sample-to-sample chain is one multiply,
    // add and max per four samples instead of per sample. Runs count from preparation, not from
    // the block, so every sample is worked out the same way whatever the block sizes.
    const double r = limiterRelease;
    const double q = 1.0 - r;
    const std::array<double, 4> qPowers { q, q * q, q * q * q, q * q * q * q };
    auto run = limiterEnvelopeRun;

    // A run's map holds for one release only: a new release starts a new run here.
    if (run.release != r)
        run = { limiterEnvelope, 0.0, 0.0, r, 0 };

    for (size_t i = 0; i < static_cast<size_t> (numSamples); ++i)
    {
        const double a = averages[i];
        run.alpha = run.steps == 0 ? a : std::max (a, q * run.alpha + r * a);
        run.beta = run.steps == 0 ? r * a : q * run.beta + r * a;
        const double envelope = std::max (run.alpha, qPowers[static_cast<size_t> (run.steps)] * run.start + run.beta);
        averages[i] = envelope;

        if (++run.steps == 4)
        {
            run.steps = 0;
            run.start = envelope;
        }
    }

    limiterEnvelopeRun = run;

    if (numSamples > 0)
        limiterEnvelope = averages[numSamples - 1];
}

void KelvaneDsp::processLimiter (const double* in, double* out) noexcept
{
    limitBlock (&in[0], &in[1], &out[0], &out[1], 1, false);
}

void KelvaneDsp::limitBlock (const double* in0, const double* in1, double* out0, double* out1, int numSamples, bool glide) noexcept
{
    const auto n = static_cast<size_t> (numSamples);
    const int length = lookaheadSamples;
    const bool bypassed = targetValues[limiterBypass] > 0.5;
    auto& driven0 = chunk.values[0];
    auto& driven1 = chunk.values[1];
    auto& gain = chunk.values[2];
    auto& outputGain = chunk.values[3];
    auto& ceiling = chunk.envelope;
    auto& blend = chunk.gain;
    auto& drive = chunk.scratch[0];
    auto& peaks = chunk.scratch[1];
    auto& leaving = chunk.scratch[2];

    // The working values of every sample: gliding one sample at a time, or the same for all.
    if (glide && ! groupAtRest[static_cast<size_t> (limiterGroup.index)])
    {
        for (size_t i = 0; i < n; ++i)
        {
            smooth (limiterGroup);
            ceiling[i] = currentValues[limiterCeiling];
            blend[i] = currentValues[limiterBypass];
            outputGain[i] = bypassed ? 1.0 : currentValues[limiterOutputGain];
            drive[i] = bypassed ? 1.0 : currentValues[limiterInputGain];
        }
    }
    else
    {
        std::fill_n (ceiling.begin(), n, currentValues[limiterCeiling]);
        std::fill_n (blend.begin(), n, currentValues[limiterBypass]);
        std::fill_n (outputGain.begin(), n, bypassed ? 1.0 : currentValues[limiterOutputGain]);
        std::fill_n (drive.begin(), n, bypassed ? 1.0 : currentValues[limiterInputGain]);
    }

    for (size_t i = 0; i < n; ++i)
    {
        const double s0 = in0[i] * drive[i];
        const double s1 = in1[i] * drive[i];
        driven0[i] = s0;
        driven1[i] = s1;
        peaks[i] = std::max (std::abs (s0), std::abs (s1));
    }

    // The largest magnitude in the look-ahead window of both channels, never below the ceiling.
    limiterWindowMax.pushBlock (peaks.data(), peaks.data(), numSamples);

    for (size_t i = 0; i < n; ++i)
        peaks[i] = std::max (ceiling[i], peaks[i]);

    // Averaging the last L window peaks fades the reduction in over L samples; every one of them
    // covers the sample about to leave the look-ahead, so their mean is at least its size. The
    // sum runs along with the window and is summed afresh once per window length, so rounding
    // never accumulates: the chunk goes in runs that end where a fresh sum is due, and then the
    // history holds exactly the window to sum.
    double peakSum = limiterPeakSum;
    int peakSumAge = limiterPeakSumAge;
    const double reciprocalLength = 1.0 / length;

    for (int start = 0; start < numSamples;)
    {
        const int run = std::min (numSamples - start, length - peakSumAge);
        limiterPeakHistory->pushAndReadBlock (0, peaks.data() + start, leaving.data() + start, run);

        for (auto i = static_cast<size_t> (start); i < static_cast<size_t> (start + run); ++i)
        {
            peakSum += peaks[i] - leaving[i];
            gain[i] = peakSum * reciprocalLength;
        }

        start += run;
        peakSumAge += run;

        if (peakSumAge == length)
        {
            peakSumAge = 0;
            const double* window = limiterPeakHistory->windowBeforeHead (0);
            peakSum = 0.0;

            for (int k = length - 1; k >= 0; --k)
                peakSum += window[k];

            gain[static_cast<size_t> (start - 1)] = peakSum * reciprocalLength;
        }
    }

    limiterPeakSum = peakSum;
    limiterPeakSumAge = peakSumAge;

    followLimiterEnvelope (gain.data(), numSamples);

    for (size_t i = 0; i < n; ++i)
    {
        const double g = ceiling[i] / gain[i];
        gain[i] = g + (1.0 - g) * blend[i];
    }

    if (n > 0)
    {
        meters.limiterGain = gain[n - 1];
        meters.limiterGainHold = heldGain (meters.limiterGainHold, gain.data(), numSamples);
    }

    // The gain reaches each sample as it leaves the look-ahead, L − 1 samples after it came in;
    // the post delay makes the limiter's delay 1152 samples at every rate.
    const std::array<double*, numChannels> driven { driven0.data(), driven1.data() };
    const std::array<double*, numChannels> outputs { out0, out1 };

    for (size_t c = 0; c < numChannels; ++c)
    {
        double* samples = driven[c];
        limiterLookahead->writeReadBackBlock (static_cast<int> (c), samples, samples, length - 1, numSamples);

        for (size_t i = 0; i < n; ++i)
            samples[i] = samples[i] * gain[i] * outputGain[i];

        limiterPostDelay->pushAndReadBlock (static_cast<int> (c), samples, outputs[c], numSamples);
    }
}

} // namespace OSK
