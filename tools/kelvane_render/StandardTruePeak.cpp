#include "StandardTruePeak.h"

#include "LargestMagnitude.h"

#include <algorithm>
#include <cmath>

namespace KelvaneRender
{
namespace
{
    /** Samples worked on at a time. */
    constexpr int runLength = 1024;

    int oversamplingFor (double sampleRate) noexcept
    {
        return sampleRate < 96000.0 ? 4 : (sampleRate < 192000.0 ? 2 : 1);
    }
} // namespace

StandardTruePeakMeter::StandardTruePeakMeter (int channels, double sampleRate)
    : numChannels (channels)
    , factor (oversamplingFor (sampleRate))
    , historyLength ((interpolatorTaps + factor - 1) / factor - 1)
{
    jassert (numChannels == 1 || numChannels == 2);

    // Tap j of the interpolator, centred on the middle one and zero-stuffed by the factor: a sinc
    // whose zeros fall on the original samples, under a Hann window over all 49 taps.
    constexpr auto pi = juce::MathConstants<double>::pi;
    phases.resize (static_cast<size_t> (factor));

    for (int j = 0; j < interpolatorTaps; ++j)
    {
        const auto m = j - (interpolatorTaps - 1) / 2.0;
        const auto x = m * pi / factor;
        const auto sinc = std::abs (m) < 1.0e-6 ? 1.0 : std::sin (x) / x;
        const auto window = 0.5 * (1.0 - std::cos (2.0 * pi * j / (interpolatorTaps - 1)));
        phases[static_cast<size_t> (j % factor)].push_back (sinc * window);
    }

    for (size_t p = 1; p < phases.size(); ++p)
    {
        double sum = 0.0;

        for (const auto tap : phases[p])
            sum += std::abs (tap);

        tapMagnitudeSum = std::max (tapMagnitudeSum, sum);
    }

    // A group's sums reach up to seven samples past the run's end: room for them, never read.
    for (auto& w : work)
        w.assign (static_cast<size_t> (historyLength + runLength + 8), 0.0);

}

void StandardTruePeakMeter::restart()
{
    peak = 0.0;

    for (auto& w : work)
        std::fill (w.begin(), w.end(), 0.0);
}

void StandardTruePeakMeter::addFrames (const double* const* channels, int numFrames)
{
    for (int start = 0; start < numFrames; start += runLength)
    {
        const auto count = std::min (runLength, numFrames - start);

        for (int c = 0; c < numChannels; ++c)
            addRun (static_cast<size_t> (c), channels[c] + start, count);
    }
}

void StandardTruePeakMeter::addRun (size_t channel, const double* samples, int count)
{
    auto& w = work[channel];
    const auto history = static_cast<size_t> (historyLength);
    const auto n = static_cast<size_t> (count);
    std::copy (samples, samples + n, w.begin() + static_cast<std::ptrdiff_t> (history));

    // The points of phase 0 are the samples themselves: its taps are the sinc's zeros and a 1.
    // They raise the bar first, so that the other phases need working out in fewer places.
    auto highest = largestMagnitude (samples, n, peak);

    // Each other phase is a short filter over the run, worked out eight points at a time, a tap
    // at a time, their sums held in registers. No point can pass the largest sample magnitude
    // its taps reach times the largest sum of a phase's tap magnitudes: where that stays under
    // the bar, the eight points are passed over.
    constexpr size_t group = 8;
    const auto reach = static_cast<size_t> (historyLength);

    for (size_t k = 0; k < n; k += group)
    {
        const auto points = std::min (group, n - k);
        const auto* newest = w.data() + history + k;
        const auto nearby = largestMagnitude (newest - reach, reach + points);

        if (nearby * tapMagnitudeSum <= highest)
            continue;

        for (size_t p = 1; p < phases.size(); ++p)
        {
            const auto& taps = phases[p];
            double sums[group] = {};

            for (size_t i = 0; i < taps.size(); ++i)
            {
                const auto tap = taps[i];
                const auto* source = newest - i;

                for (size_t q = 0; q < group; ++q)
                    sums[q] += tap * source[q];
            }

            for (size_t q = 0; q < points; ++q)
                highest = std::max (highest, std::abs (sums[q]));
        }
    }

    peak = highest;

    // The last samples stay for the next run to reach back to.
    std::copy (w.begin() + static_cast<std::ptrdiff_t> (n), w.begin() + static_cast<std::ptrdiff_t> (n + history), w.begin());
}

} // namespace KelvaneRender
