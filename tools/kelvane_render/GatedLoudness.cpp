/*
 * Each channel is K-weighted through two biquad sections, and its squared output is summed into
 * 100 ms steps. Integrated loudness and loudness range are computed on demand from the stored step
 * powers, so both readings can be taken at any point without disturbing further input. addFrames
 * splits each call at step boundaries: a step that is only partly filled carries over, in
 * stepPower and filledInStep, to the next call. restart clears the filter state and the steps but
 * keeps the coefficients the constructor designed. The two readings differ only in block length,
 * hop and relative gate, and share the gating and windowing helpers.
 */
#include "GatedLoudness.h"

#include "LargestMagnitude.h"

#include <algorithm>
#include <cmath>

namespace KelvaneRender
{
namespace
{
    /** The analogue filters behind BS.1770's K-weighting, whose bilinear transforms at 48 kHz
        give the standard's coefficients: a high shelf of about +4 dB above 1.7 kHz, and a
        second-order high-pass at 38 Hz. */
    constexpr double shelfFrequency = 1681.974450955533;
    constexpr double shelfGainDb = 3.999843853973347;
    constexpr double shelfQ = 0.7071752369554196;
    constexpr double shelfBandGainExponent = 0.4996667741545416;
    constexpr double highPassFrequency = 38.13547087602444;
    constexpr double highPassQ = 0.5003270373238773;

    constexpr double absoluteGateLufs = -70.0;
    constexpr double integratedGateLu = -10.0;
    constexpr double rangeGateLu = -20.0;

    constexpr int stepsPerBlock = 4;   ///< 400 ms, every step
    constexpr int stepsPerWindow = 30; ///< 3 s, every 10 steps
    constexpr int stepsBetweenWindows = 10;

    /** States smaller than this are flushed to zero, so that the filters' ring-out into silence
        never reaches the slow subnormal numbers; its power would be below 1e-300. */
    constexpr double negligibleState = 1.0e-150;

    // Zero power gives log10(0), minus infinity. The callers only pass powers that have already
    // passed the absolute gate, so they stay finite.
    double powerToLufs (double power) noexcept
    {
        return -0.691 + 10.0 * std::log10 (power);
    }

    double lufsToPower (double lufs) noexcept
    {
        return std::pow (10.0, (lufs + 0.691) / 10.0);
    }

    /** The powers that pass an absolute gate and then a gate relative to their own mean. */
    std::vector<double> gated (const std::vector<double>& powers, double relativeGateLu)
    {
        const auto absoluteGate = lufsToPower (absoluteGateLufs);
        double sum = 0.0;
        size_t count = 0;

        for (const auto p : powers)
            if (p >= absoluteGate)
            {
                sum += p;
                ++count;
            }

        std::vector<double> kept;

        // With no block above −70 LUFS, an empty list comes back; integratedLufs turns that into
        // minus infinity and loudnessRangeLu into 0.
        if (count == 0)
            return kept;

        // The relative gate is the mean of the blocks that passed the absolute gate, scaled down
        // by the gate in LU: for integrated loudness that is −10 LU, a factor of 0.1. The max
        // keeps it from falling below the absolute gate.
        const auto relativeGate = std::max (absoluteGate, sum / static_cast<double> (count) * std::pow (10.0, relativeGateLu / 10.0));

        for (const auto p : powers)
            if (p >= relativeGate)
                kept.push_back (p);

        return kept;
    }

    /** The mean power of each window of `length` steps, one every `hop` steps. */
    std::vector<double> windowPowers (const std::vector<double>& steps, int length, int hop, int stepLength)
    {
        std::vector<double> powers;
        // Each step holds a sum of squares, so dividing by the number of samples in a window gives
        // mean power: at 48 kHz a 400 ms block divides by 4 × 4800.
        const auto norm = 1.0 / (static_cast<double> (length) * stepLength);

        // Windows end on whole steps. With 50 steps, 3 s windows every 10 steps end at 30, 40 and
        // 50; with length 4 and hop 1, 10 steps give 7 blocks. Fewer steps than one window give no
        // windows.
        for (size_t end = static_cast<size_t> (length); end <= steps.size(); end += static_cast<size_t> (hop))
        {
            double sum = 0.0;

            for (auto k = end - static_cast<size_t> (length); k < end; ++k)
                sum += steps[k];

            powers.push_back (sum * norm);
        }

        return powers;
    }
} // namespace

// stepLength is rounded to whole samples, for example 4410 at 44.1 kHz. Every complete step
// therefore has exactly that many samples.
GatedLoudnessMeter::GatedLoudnessMeter (int channels, double sampleRate, double channelWeight)
    : numChannels (channels)
    , weight (channelWeight)
    , stepLength (static_cast<int> (std::lround (sampleRate / 10.0)))
{
    jassert (numChannels == 1 || numChannels == 2);
    constexpr auto pi = juce::MathConstants<double>::pi;

    {
        // k is the prewarped bilinear-transform frequency, so each filter's corner lands where
        // intended at any sample rate.
        const auto k = std::tan (pi * shelfFrequency / sampleRate);
        const auto vh = std::pow (10.0, shelfGainDb / 20.0);
        const auto vb = std::pow (vh, shelfBandGainExponent);
        const auto a0 = 1.0 + k / shelfQ + k * k;
        sections[0] = { (vh + vb * k / shelfQ + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / shelfQ + k * k) / a0,
                        2.0 * (k * k - 1.0) / a0, (1.0 - k / shelfQ + k * k) / a0 };
    }

    {
        // The standard's high-pass keeps its numerator 1, −2, 1 unnormalised.
        const auto k = std::tan (pi * highPassFrequency / sampleRate);
        const auto a0 = 1.0 + k / highPassQ + k * k;
        sections[1] = { 1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / highPassQ + k * k) / a0 };
    }

    restart();
}

void GatedLoudnessMeter::restart()
{
    for (auto& s : state)
        s.fill (0.0);

    filledInStep = 0;
    stepPower = 0.0;
    steps.clear();
    peak = 0.0;
}

template <int channelCount>
void GatedLoudnessMeter::weighRun (const double* const* channels, int offset, int count)
{
    const auto shelf = sections[0];
    const auto highPass = sections[1];
    constexpr auto n = static_cast<size_t> (channelCount);
    // The filter runs on local copies of the state, which are written back once after the run.
    std::array<double, 4> z[n];
    double power[n] {};

    for (size_t c = 0; c < n; ++c)
        z[c] = state[c];

    for (int i = offset; i < offset + count; ++i)
    {
        for (size_t c = 0; c < n; ++c)
        {
            const auto x = channels[c][i];
            const auto shelved = shelf.b0 * x + z[c][0];
            z[c][0] = shelf.b1 * x - shelf.a1 * shelved + z[c][1];
            z[c][1] = shelf.b2 * x - shelf.a2 * shelved;

            const auto weighted = highPass.b0 * shelved + z[c][2];
            z[c][2] = highPass.b1 * shelved - highPass.a1 * weighted + z[c][3];
            z[c][3] = highPass.b2 * shelved - highPass.a2 * weighted;

            power[c] += weighted * weighted;
        }
    }

    for (size_t c = 0; c < n; ++c)
    {
        for (auto& v : z[c])
            v = std::abs (v) < negligibleState ? 0.0 : v;

        state[c] = z[c];
        // Channel powers are summed without the channel weight here; the weight is applied once,
        // when the step closes.
        stepPower += power[c];
    }
}

void GatedLoudnessMeter::addFrames (const double* const* channels, int numFrames)
{
    for (int c = 0; c < numChannels; ++c)
        peak = largestMagnitude (channels[c], static_cast<size_t> (std::max (0, numFrames)), peak);

    for (int done = 0; done < numFrames;)
    {
        // A run never crosses a step boundary. With stepLength 4800, 4000 already filled and 2000
        // new frames, the first run of 800 closes the step and the remaining 1200 start the next.
        const auto count = std::min (numFrames - done, stepLength - filledInStep);

        if (numChannels == 2)
            weighRun<2> (channels, done, count);
        else
            weighRun<1> (channels, done, count);

        done += count;
        filledInStep += count;

        // A step still open when the readings are taken is left out of them.
        if (filledInStep == stepLength)
        {
            steps.push_back (weight * stepPower);
            stepPower = 0.0;
            filledInStep = 0;
        }
    }
}

double GatedLoudnessMeter::integratedLufs() const
{
    const auto kept = gated (windowPowers (steps, stepsPerBlock, 1, stepLength), integratedGateLu);

    if (kept.empty())
        return -std::numeric_limits<double>::infinity();

    double sum = 0.0;

    for (const auto p : kept)
        sum += p;

    return powerToLufs (sum / static_cast<double> (kept.size()));
}

double GatedLoudnessMeter::loudnessRangeLu() const
{
    auto kept = gated (windowPowers (steps, stepsPerWindow, stepsBetweenWindows, stepLength), rangeGateLu);

    if (kept.empty())
        return 0.0;

    std::sort (kept.begin(), kept.end());
    const auto last = static_cast<double> (kept.size() - 1);
    // The indices are rounded to the nearest one: with 21 windows kept, last is 20, so low is
    // index 2 (from 2.5) and high is index 19 (from 19.5).
    const auto low = kept[static_cast<size_t> (last * 0.1 + 0.5)];
    const auto high = kept[static_cast<size_t> (last * 0.95 + 0.5)];
    return powerToLufs (high) - powerToLufs (low);
}

} // namespace KelvaneRender
