#include "plugin/dsp/LookaheadLimiter.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace OSK
{
LookaheadLimiter::LookaheadLimiter()
    : lookaheadLine (std::make_unique<DSP::CircularBuffer>())
    , peakHistory (std::make_unique<DSP::CircularBuffer>())
    , postDelay (std::make_unique<DSP::CircularBuffer>())
{
}

LookaheadLimiter::~LookaheadLimiter() = default;

int LookaheadLimiter::lookaheadFor (double sampleRate) noexcept
{
    // Never empty, even below 334 Hz: the limiter averages over its window and steps through it
    // in runs as long as what is left of it, which an empty window would never end.
    const auto samples = 0.003 * sampleRate;

    if (! (samples >= 1.0))
        return 1;

    return samples >= maxLookahead ? maxLookahead : static_cast<int> (samples);
}

void LookaheadLimiter::prepare (double sampleRate, int numChannels)
{
    using DSP::CircularBuffer;
    lookahead = lookaheadFor (sampleRate);
    lookaheadLine = CircularBuffer::realloc (lookaheadLine, numChannels, lookahead);
    peakHistory = CircularBuffer::realloc (peakHistory, 1, lookahead);
    postDelay = CircularBuffer::realloc (postDelay, numChannels, latency + 1 - lookahead);
    windowMax.prepare (lookahead);
}

void LookaheadLimiter::reset (double ceilingValue) noexcept
{
    for (auto* line : { lookaheadLine.get(), peakHistory.get(), postDelay.get() })
        line->clear();

    restartEnvelope (ceilingValue);
    windowMax.reset (lookahead);
    peakSum = 0.0;
    peakSumAge = 0;
}

void LookaheadLimiter::restartEnvelope (double ceilingValue) noexcept
{
    envelope = ceilingValue;
    envelopeRun = { envelope, 0.0, 0.0, release, 0 };
}

void LookaheadLimiter::process (const double* in0, const double* in1, double* out0, double* out1, int numSamples, Values& values,
                                bool glide) noexcept
{
    takeValues (numSamples, values, glide);
    driveAndFindPeaks (in0, in1, numSamples);
    averageWindowPeaks (numSamples);
    followEnvelope (numSamples);

    for (size_t i = 0; i < static_cast<size_t> (numSamples); ++i)
    {
        const double g = ceiling[i] / gain[i];
        gain[i] = g + (1.0 - g) * blend[i];
    }

    applyGain (out0, out1, numSamples);
}

void LookaheadLimiter::takeValues (int numSamples, Values& values, bool glide) noexcept
{
    const auto n = static_cast<size_t> (numSamples);
    bypassed = values.targetOf (3) > 0.5;

    // Gliding one sample at a time, or the same for all.
    if (glide && ! values.isAtRest())
    {
        for (size_t i = 0; i < n; ++i)
        {
            values.glide();
            ceiling[i] = values[1];
            blend[i] = values[3];
            outputGain[i] = bypassed ? 1.0 : values[2];
            drive[i] = bypassed ? 1.0 : values[0];
        }
    }
    else
    {
        std::fill_n (ceiling.begin(), n, values[1]);
        std::fill_n (blend.begin(), n, values[3]);
        std::fill_n (outputGain.begin(), n, bypassed ? 1.0 : values[2]);
        std::fill_n (drive.begin(), n, bypassed ? 1.0 : values[0]);
    }
}

void LookaheadLimiter::driveAndFindPeaks (const double* in0, const double* in1, int numSamples) noexcept
{
    const auto n = static_cast<size_t> (numSamples);

    for (size_t i = 0; i < n; ++i)
    {
        const double s0 = in0[i] * drive[i];
        const double s1 = in1[i] * drive[i];
        driven[0][i] = s0;
        driven[1][i] = s1;
        peaks[i] = std::max (std::abs (s0), std::abs (s1));
    }

    // The largest magnitude in the look-ahead window of both channels, never below the ceiling.
    windowMax.pushBlock (peaks.data(), peaks.data(), numSamples);

    for (size_t i = 0; i < n; ++i)
        peaks[i] = std::max (ceiling[i], peaks[i]);
}

void LookaheadLimiter::averageWindowPeaks (int numSamples) noexcept
{
    // Averaging the last L window peaks fades the reduction in over L samples; every one of them
    // covers the sample about to leave the look-ahead, so their mean is at least its size. The
    // sum runs along with the window and is summed afresh once per window length, so rounding
    // never accumulates: the chunk goes in runs that end where a fresh sum is due, and then the
    // history holds exactly the window to sum.
    const int length = lookahead;
    double sum = peakSum;
    int age = peakSumAge;
    const double reciprocalLength = 1.0 / length;

    for (int start = 0; start < numSamples;)
    {
        const int run = std::min (numSamples - start, length - age);
        peakHistory->pushAndReadBlock (0, peaks.data() + start, leaving.data() + start, run);

        for (auto i = static_cast<size_t> (start); i < static_cast<size_t> (start + run); ++i)
        {
            sum += peaks[i] - leaving[i];
            gain[i] = sum * reciprocalLength;
        }

        start += run;
        age += run;

        if (age == length)
        {
            age = 0;
            const double* window = peakHistory->windowBeforeHead (0);
            sum = 0.0;

            for (int k = length - 1; k >= 0; --k)
                sum += window[k];

            gain[static_cast<size_t> (start - 1)] = sum * reciprocalLength;
        }
    }

    peakSum = sum;
    peakSumAge = age;
}

void LookaheadLimiter::followEnvelope (int numSamples) noexcept
{
    // The envelope rises at once and falls with the release r: e = max (a, q·e + r·a) with
    // q = 1 − r. One step is a map x ↦ max (α, c·x + β), and so is a run of steps, composed:
    // the next map after (α, c, β) is (max (a, q·α + r·a), q·c, q·β + r·a). Each sample's
    // envelope comes from the envelope at the start of its run of four, through the run's map
    // so far, which depends on the averages alone: the sample-to-sample chain is one multiply,
    // add and max per four samples instead of per sample. Runs count from preparation, not from
    // the block, so every sample is worked out the same way whatever the block sizes.
    const double r = release;
    const double q = 1.0 - r;
    const std::array<double, 4> qPowers { q, q * q, q * q * q, q * q * q * q };
    auto run = envelopeRun;
    double* averages = gain.data();

    // A run's map holds for one release only: a new release starts a new run here.
    if (run.release != r)
        run = { envelope, 0.0, 0.0, r, 0 };

    for (size_t i = 0; i < static_cast<size_t> (numSamples); ++i)
    {
        const double a = averages[i];
        run.alpha = run.steps == 0 ? a : std::max (a, q * run.alpha + r * a);
        run.beta = run.steps == 0 ? r * a : q * run.beta + r * a;
        const double e = std::max (run.alpha, qPowers[static_cast<size_t> (run.steps)] * run.start + run.beta);
        averages[i] = e;

        if (++run.steps == 4)
        {
            run.steps = 0;
            run.start = e;
        }
    }

    envelopeRun = run;

    if (numSamples > 0)
        envelope = averages[numSamples - 1];
}

void LookaheadLimiter::applyGain (double* out0, double* out1, int numSamples) noexcept
{
    // The gain reaches each sample as it leaves the look-ahead, L − 1 samples after it came in;
    // the post delay makes the limiter's delay the same at every rate.
    const auto n = static_cast<size_t> (numSamples);
    const std::array<double*, 2> outputs { out0, out1 };

    for (size_t c = 0; c < 2; ++c)
    {
        double* samples = driven[c].data();
        lookaheadLine->writeReadBackBlock (static_cast<int> (c), samples, samples, lookahead - 1, numSamples);

        for (size_t i = 0; i < n; ++i)
            samples[i] = samples[i] * gain[i] * outputGain[i];

        postDelay->pushAndReadBlock (static_cast<int> (c), samples, outputs[c], numSamples);
    }
}

} // namespace OSK
