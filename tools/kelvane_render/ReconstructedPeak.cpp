#include "ReconstructedPeak.h"

#include "LargestMagnitude.h"
#include "RenderError.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace KelvaneRender
{
namespace
{
    /** libsoxr's part of the oversampling; midpoints between its points make 4 times the rate,
        and the fine points 4 times more. */
    constexpr double factor = 2.0;

    /** The band libsoxr keeps flat and where it stops, as fractions of the input's Nyquist frequency:
        its narrowest transition (0.2 % of the band), centred on Nyquist, where a component comes
        out at half its level, as in an ideal reconstruction's spectrum, which splits it between the
        positive and negative frequencies. Only a signal with much of its energy in that last 0.1 %
        of the band, such as full-scale white noise, reads a few hundredths of a dB off. */
    constexpr double passbandEnd = 0.999, stopbandBegin = 1.001;

    /** Silence before and after the signal: longer than the filter's response (about ±2400 input
        samples down to −140 dB), so the ringing of the first and last samples is all measured. */
    constexpr size_t padding = 4096;

    /** Input frames handed to libsoxr at a time. */
    constexpr size_t chunk = 1024;

    constexpr int halfMidpointTaps = ReconstructedPeakMeter::midpointTaps / 2;

    /** Kaiser window parameter for the midpoints' sinc: at twice the rate the signal holds only
        the lower half of the band, and the filter's error there stays below 3e-7 of the signal. */
    constexpr double midpointKaiserBeta = 15.0;

    /** A fine point is needed only where one of the two 4x points around it reaches this fraction
        of the highest level so far (−0.92 dB; the bound is −0.7 dB). */
    constexpr double candidateFraction = 0.9;

    constexpr int halfTaps = ReconstructedPeakMeter::interpolationTaps / 2;

    /** Kaiser window parameter for the fine points' sinc: its error stays below 4e-6 of the
        signal over the band the 4x signal holds (an eighth of its rate). */
    constexpr double kaiserBeta = 10.0;

    double besselI0 (double x)
    {
        double sum = 1.0, term = 1.0;

        for (int k = 1; k < 60; ++k)
        {
            const auto half = x / (2.0 * k);
            term *= half * half;
            sum += term;
        }

        return sum;
    }

    /** Taps of a Kaiser-windowed sinc at offsets from the point it estimates (in samples), over a
        window reaching halfWidth samples either side, normalised to pass DC unchanged. */
    template <size_t numTaps>
    std::array<double, numTaps> windowedSinc (const std::array<double, numTaps>& offsets, double halfWidth, double beta)
    {
        std::array<double, numTaps> taps {};
        double sum = 0.0;

        for (size_t j = 0; j < numTaps; ++j)
        {
            const auto t = offsets[j];
            const auto sinc = t == 0.0 ? 1.0 : std::sin (juce::MathConstants<double>::pi * t) / (juce::MathConstants<double>::pi * t);
            const auto r = t / halfWidth;
            taps[j] = sinc * besselI0 (beta * std::sqrt (std::max (0.0, 1.0 - r * r))) / besselI0 (beta);
            sum += taps[j];
        }

        for (auto& tap : taps)
            tap /= sum;

        return taps;
    }

    /** The vertex of the parabola through three equally spaced magnitudes whose middle one is the
        largest; the middle one itself when they lie on a line. */
    double parabolaPeak (double before, double middle, double after) noexcept
    {
        const auto curvature = before - 2.0 * middle + after;
        return curvature < 0.0 ? middle - 0.125 * (before - after) * (before - after) / curvature : middle;
    }
} // namespace

ReconstructedPeakMeter::ReconstructedPeakMeter (int channels, double sampleRate)
    : numChannels (channels)
{
    jassert (numChannels == 1 || numChannels == 2);

    // 20 bits put the filter's ripple and leftover images a millionth below the signal, far below
    // what a peak reading can tell; more precision doubles the cost and changes nothing here.
    auto quality = soxr_quality_spec (SOXR_HQ, SOXR_LINEAR_PHASE);
    quality.passband_end = passbandEnd;
    quality.stopband_begin = stopbandBegin;
    const auto io = soxr_io_spec (SOXR_FLOAT64_S, SOXR_FLOAT64_S);
    const auto runtime = soxr_runtime_spec (1);

    soxr_error_t error = nullptr;
    resampler = soxr_create (sampleRate, factor * sampleRate, static_cast<unsigned> (numChannels), &error, &io,
                             &quality, &runtime);

    if (error != nullptr || resampler == nullptr)
    {
        soxr_delete (resampler);
        throw RenderError ("cannot reconstruct the signal at " + std::to_string (sampleRate) + " Hz: "
                           + soxr_strerror (error));
    }

    for (int k = 1; k <= 3; ++k)
    {
        // Tap j weighs 4x point (n − halfTaps + 1 + j) for the value at n + k/4.
        std::array<double, interpolationTaps> offsets {};

        for (size_t j = 0; j < offsets.size(); ++j)
            offsets[j] = static_cast<double> (static_cast<int> (j) - (halfTaps - 1)) - k / 4.0;

        phases[static_cast<size_t> (k - 1)] = windowedSinc (offsets, halfTaps, kaiserBeta);
    }

    {
        // Tap j weighs 2x point (k − halfMidpointTaps + 1 + j) for the value at k + 1/2.
        std::array<double, midpointTaps> offsets {};

        for (size_t j = 0; j < offsets.size(); ++j)
            offsets[j] = static_cast<double> (static_cast<int> (j) - (halfMidpointTaps - 1)) - 0.5;

        midpoint = windowedSinc (offsets, halfMidpointTaps, midpointKaiserBeta);
    }

    for (auto& o : output)
        o.resize (static_cast<size_t> (factor) * chunk + 64);

    for (auto& f : fourTimesRun)
        f.resize (2 * output[0].size() + 2);

    padWithSilence();
}

void ReconstructedPeakMeter::padWithSilence()
{
    const auto context = static_cast<size_t> (2 * halfTaps + 1);

    for (auto& h : history)
        h.assign (context, 0.0);

    for (auto& t : twoTimes)
        t.assign (static_cast<size_t> (halfMidpointTaps - 1), 0.0);

    const std::vector<double> silence (padding, 0.0);
    const double* silentChannels[2] = { silence.data(), silence.data() };
    process (silentChannels, padding);
}

void ReconstructedPeakMeter::restart()
{
    soxr_clear (resampler);
    peak = 0.0;
    finished = false;
    padWithSilence();
}

ReconstructedPeakMeter::~ReconstructedPeakMeter()
{
    soxr_delete (resampler);
}

void ReconstructedPeakMeter::addFrames (const double* const* channels, int numFrames)
{
    jassert (! finished);

    if (finished || numFrames <= 0)
        return;

    for (size_t start = 0; start < static_cast<size_t> (numFrames); start += chunk)
    {
        const auto count = std::min (chunk, static_cast<size_t> (numFrames) - start);
        const double* pieces[2] = { channels[0] + start, numChannels > 1 ? channels[1] + start : nullptr };
        process (pieces, count);
    }
}

double ReconstructedPeakMeter::finish()
{
    if (finished)
        return peak;

    const std::vector<double> silence (padding, 0.0);
    const double* silentChannels[2] = { silence.data(), silence.data() };

    for (size_t done = 0; done < padding; done += chunk)
        process (silentChannels, chunk);

    // With no more input, libsoxr hands out what it still holds.
    process (nullptr, 0);
    finished = true;
    return peak;
}

void ReconstructedPeakMeter::process (const double* const* channels, size_t numFrames)
{
    const bool flushing = channels == nullptr;
    double* outputs[2] = { output[0].data(), output[1].data() };
    const auto capacity = output[0].size();
    size_t consumed = 0;

    for (;;)
    {
        const double* inputs[2] = { nullptr, nullptr };

        if (! flushing)
            for (int c = 0; c < numChannels; ++c)
                inputs[c] = channels[c] + consumed;

        size_t used = 0, produced = 0;
        const auto error = soxr_process (resampler, flushing ? nullptr : static_cast<soxr_in_t> (inputs),
                                         flushing ? 0 : numFrames - consumed, &used, static_cast<soxr_out_t> (outputs),
                                         capacity, &produced);

        if (error != nullptr)
            throw RenderError (std::string ("cannot reconstruct the signal: ") + error);

        consumed += used;

        for (int c = 0; c < numChannels; ++c)
            scan (c, fourTimesRun[static_cast<size_t> (c)].data(), addMidpoints (c, outputs[c], produced));

        const bool drained = produced < capacity;

        if (flushing ? produced == 0 : (consumed >= numFrames && drained))
            break;

        if (used == 0 && produced == 0)
            break;
    }
}

size_t ReconstructedPeakMeter::addMidpoints (int channel, const double* points, size_t count)
{
    // The 2x points before these ones that the midpoints reach back to, then these. The midpoint
    // after point k needs the points up to k + halfMidpointTaps, so the newest few wait for the
    // next ones.
    auto& twice = twoTimes[static_cast<size_t> (channel)];
    auto* four = fourTimesRun[static_cast<size_t> (channel)].data();
    twice.insert (twice.end(), points, points + count);

    const auto first = static_cast<size_t> (halfMidpointTaps - 1);

    if (twice.size() < first + static_cast<size_t> (halfMidpointTaps) + 1)
        return 0;

    const auto done = twice.size() - static_cast<size_t> (halfMidpointTaps) - first;

    // Eight midpoints at a time, a tap at a time, their sums held in registers two by two.
    // Written with explicit pairs: left to itself the compiler pairs neighbouring taps instead
    // and adds across the pairs, which is several times slower.
    using Pair = double __attribute__ ((vector_size (16)));
    constexpr size_t group = 8, pairs = group / 2;
    size_t k = 0;

    for (; k + group <= done; k += group)
    {
        Pair sums[pairs] = {};

        for (size_t j = 0; j < midpoint.size(); ++j)
        {
            const Pair tap = { midpoint[j], midpoint[j] };
            const auto* source = twice.data() + k + j;

            for (size_t p = 0; p < pairs; ++p)
            {
                Pair near;
                std::memcpy (&near, source + 2 * p, sizeof (near));
                sums[p] += tap * near;
            }
        }

        for (size_t q = 0; q < group; ++q)
        {
            four[2 * (k + q)] = twice[first + k + q];
            four[2 * (k + q) + 1] = sums[q / 2][q % 2];
        }
    }

    for (; k < done; ++k)
    {
        double sum = 0.0;

        for (size_t j = 0; j < midpoint.size(); ++j)
            sum += midpoint[j] * twice[k + j];

        four[2 * k] = twice[first + k];
        four[2 * k + 1] = sum;
    }

    twice.erase (twice.begin(), twice.begin() + static_cast<std::ptrdiff_t> (done));
    return 2 * done;
}

void ReconstructedPeakMeter::scan (int channel, const double* fourTimes, size_t count)
{
    if (count == 0)
        return;

    // The points before these ones that the interpolator reaches back to, then these.
    auto& points = history[static_cast<size_t> (channel)];
    const auto context = static_cast<size_t> (2 * halfTaps + 1);
    points.insert (points.end(), fourTimes, fourTimes + count);

    // The highest of the new 4x points first: the higher the level the fine points must come near,
    // the fewer of them are needed, and any 4x point is a level the signal reaches.
    peak = largestMagnitude (fourTimes, count, peak);
    const auto threshold = candidateFraction * peak;

    // Interval [n, n + 1] is looked into with fine points from n − 1/4 to n + 5/4, whose taps reach
    // from n − halfTaps to n + 1 + halfTaps. Most intervals lie well below the peak: they are passed
    // over a group at a time.
    constexpr size_t group = 16;
    const auto first = static_cast<size_t> (halfTaps);
    const auto end = points.size() - static_cast<size_t> (halfTaps) - 1;

    for (auto n = first; n < end;)
    {
        const auto groupEnd = std::min (end, n + group);

        if (largestMagnitude (&points[n], groupEnd + 1 - n) <= threshold)
        {
            n = groupEnd;
            continue;
        }

        for (; n < groupEnd; ++n)
        {
            if (std::max (std::abs (points[n]), std::abs (points[n + 1])) <= threshold)
                continue;

            const double fine[7] = { interpolate (&points[n - 1], 3), points[n], interpolate (&points[n], 1),
                                     interpolate (&points[n], 2), interpolate (&points[n], 3), points[n + 1],
                                     interpolate (&points[n + 1], 1) };

            for (int i = 1; i < 6; ++i)
            {
                const auto before = std::abs (fine[i - 1]), middle = std::abs (fine[i]), after = std::abs (fine[i + 1]);
                peak = std::max (peak, middle);

                if (middle >= before && middle >= after)
                    peak = std::max (peak, parabolaPeak (before, middle, after));
            }
        }
    }

    // Keep the points the next interval's interpolation reaches back to.
    points.erase (points.begin(), points.end() - static_cast<std::ptrdiff_t> (context));
}

double ReconstructedPeakMeter::interpolate (const double* around, int phase) const noexcept
{
    // `around` points at 4x point n; the taps start halfTaps − 1 points before it.
    const auto& taps = phases[static_cast<size_t> (phase - 1)];
    const auto* points = around - (halfTaps - 1);
    double sum = 0.0;

    for (size_t j = 0; j < taps.size(); ++j)
        sum += taps[j] * points[j];

    return sum;
}

} // namespace KelvaneRender
