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

    /** And 4x points are needed only where one of the two 2x points around them reaches this
        fraction (−3.2 dB): seen at twice its rate, a signal band-limited to just over the input's
        Nyquist frequency lies within 3.03 dB of its peak at the nearer neighbouring point. */
    constexpr double coarseFraction = 0.69;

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

    padWithSilence();
}

void ReconstructedPeakMeter::padWithSilence()
{
    for (auto& t : twoTimes)
        t.assign (contextBefore, 0.0);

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
            scan (c, outputs[c], produced);

        const bool drained = produced < capacity;

        if (flushing ? produced == 0 : (consumed >= numFrames && drained))
            break;

        if (used == 0 && produced == 0)
            break;
    }
}

void ReconstructedPeakMeter::scan (int channel, const double* twice, size_t count)
{
    // The 2x points before these ones that the finer points reach back to, then these; the
    // newest few wait for the points after them.
    auto& points = twoTimes[static_cast<size_t> (channel)];
    points.insert (points.end(), twice, twice + count);

    // The highest of the new points first: the higher the level the finer points must come near,
    // the fewer of them are needed, and any 2x point is a level the signal reaches.
    peak = largestMagnitude (twice, count, peak);

    if (points.size() < contextBefore + contextAfter)
        return;

    // Most stretches lie well below the peak: a group is looked into only where one of its
    // intervals has an end within reach of the bar, by the 2x bound.
    const auto bar = coarseFraction * peak;
    const auto end = points.size() - contextAfter;

    for (auto m = contextBefore; m < end;)
    {
        const auto groupEnd = std::min (end, m + coarseGroup);

        if (largestMagnitude (&points[m], groupEnd + 1 - m) > bar)
            scanFinely (points.data(), m, groupEnd);

        m = groupEnd;
    }

    // Keep the points the next group's finer points reach back to, and those not yet looked into.
    points.erase (points.begin(), points.end() - static_cast<std::ptrdiff_t> (contextBefore + contextAfter));
}

void ReconstructedPeakMeter::midpointsAfter (const double* first, size_t count, double* midpoints) const noexcept
{
    // The taps start halfMidpointTaps − 1 points before each point. Eight midpoints at a time, a
    // tap at a time, their sums held in registers two by two: written with explicit pairs, as
    // left to itself the compiler pairs neighbouring taps instead and adds across the pairs,
    // which is several times slower. Each sum adds its taps in the same order either way.
    using Pair = double __attribute__ ((vector_size (16)));
    constexpr size_t group = 8, pairs = group / 2;
    const auto* from = first - (halfMidpointTaps - 1);
    size_t k = 0;

    for (; k + group <= count; k += group)
    {
        Pair sums[pairs] = {};

        for (size_t j = 0; j < midpoint.size(); ++j)
        {
            const Pair tap = { midpoint[j], midpoint[j] };

            for (size_t p = 0; p < pairs; ++p)
            {
                Pair near;
                std::memcpy (&near, from + k + j + 2 * p, sizeof (near));
                sums[p] += tap * near;
            }
        }

        std::memcpy (midpoints + k, sums, sizeof (sums));
    }

    for (; k < count; ++k)
    {
        double sum = 0.0;

        for (size_t j = 0; j < midpoint.size(); ++j)
            sum += midpoint[j] * from[k + j];

        midpoints[k] = sum;
    }
}

void ReconstructedPeakMeter::scanFinely (const double* points, size_t from, size_t to)
{
    // The 4x points from `reach` 2x points before the group to as many after it: each 2x point,
    // then the midpoint after it. They are levels the signal reaches, so they raise the bar.
    constexpr auto reach = static_cast<size_t> (halfTaps / 2);
    constexpr auto most = coarseGroup + 2 * reach + 1;
    std::array<double, most> midpoints {};
    std::array<double, 2 * most> fourTimes {};
    const auto base = from - reach;
    const auto count = to - from + 2 * reach + 1;
    midpointsAfter (points + base, count, midpoints.data());

    for (size_t i = 0; i < count; ++i)
    {
        fourTimes[2 * i] = points[base + i];
        fourTimes[2 * i + 1] = midpoints[i];
    }

    peak = largestMagnitude (midpoints.data(), count, peak);

    // Interval [n, n + 1] of the 4x points is looked into with fine points from n − 1/4 to
    // n + 5/4, where one of its ends comes within reach of the bar by the 4x bound.
    const auto threshold = candidateFraction * peak;

    for (auto n = 2 * reach; n < 2 * (reach + to - from); ++n)
    {
        if (std::max (std::abs (fourTimes[n]), std::abs (fourTimes[n + 1])) <= threshold)
            continue;

        const double fine[7] = { interpolate (&fourTimes[n - 1], 3), fourTimes[n], interpolate (&fourTimes[n], 1),
                                 interpolate (&fourTimes[n], 2), interpolate (&fourTimes[n], 3), fourTimes[n + 1],
                                 interpolate (&fourTimes[n + 1], 1) };

        for (int i = 1; i < 6; ++i)
        {
            const auto before = std::abs (fine[i - 1]), middle = std::abs (fine[i]), after = std::abs (fine[i + 1]);
            peak = std::max (peak, middle);

            if (middle >= before && middle >= after)
                peak = std::max (peak, parabolaPeak (before, middle, after));
        }
    }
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
