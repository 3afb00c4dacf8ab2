#include "plugin/dsp/MidSideEqualiser.h"

#include "osk_dsp/TwoChannelCascade.h"
#include "plugin/dsp/EqualiserBandDesign.h"

#include <algorithm>
#include <cmath>

namespace OSK
{
namespace
{
    constexpr size_t sectionsPerChannel = 5;
    constexpr size_t coefficientsPerChannel = 25;
} // namespace

MidSideEqualiser::Sizes MidSideEqualiser::sizesFor (double sampleRate) noexcept
{
    if (sampleRate > 100000.0)
        return { 3073, 4096, 1536 };

    if (sampleRate > 50000.0)
        return { 1537, 2048, 768 };

    return { 769, 1024, 384 };
}

MidSideEqualiser::MidSideEqualiser()
    : preDelay (std::make_unique<DSP::CircularBuffer>()), firHistory (std::make_unique<DSP::CircularBuffer>())
{
}

MidSideEqualiser::~MidSideEqualiser() = default;

void MidSideEqualiser::prepare (double sampleRate, int numChannels)
{
    rate = sampleRate;
    const auto sizes = sizesFor (sampleRate);
    const int preDelayLength = latency - sizes.centre;
    firHistory = DSP::CircularBuffer::realloc (firHistory, numChannels, sizes.firLength);
    preDelay = DSP::CircularBuffer::realloc (preDelay, numChannels, preDelayLength);
    fir.prepare (sizes.firLength, sizes.fftSize, sizes.centre, sampleRate, preDelayLength);
}

void MidSideEqualiser::reset() noexcept
{
    firHistory->clear();
    preDelay->clear();

    for (auto& state : filterState)
        state.fill (0.0);

    fir.reset();
}

void MidSideEqualiser::setBand (double* targets, int channel, int band, bool bypassed, float value) noexcept
{
    double* section = targets + firstSections + coefficientsPerChannel * static_cast<size_t> (channel) + 5 * static_cast<size_t> (band);
    designEqualiserBand (section, band, rate, static_cast<double> (value), bypassed);

    // Before the first preparation there is no rate to design for; preparation designs again.
    if (rate > 0.0)
        fir.refreshSection (channel, band, section);
}

void MidSideEqualiser::setGain (double* targets, int channel, bool bypassed, float value) noexcept
{
    const float decibels = 60.0f * value - 30.0f;
    targets[firstGain + static_cast<size_t> (channel)] = bypassed ? 1.0 : std::pow (10.0, static_cast<double> (decibels) / 20.0);
}

void MidSideEqualiser::setMatrices (double* targets, bool midSide, bool firstSolo, bool secondSolo) noexcept
{
    const double b = midSide ? inverseSqrtTwo : 1.0;
    const double a = midSide ? inverseSqrtTwo : 0.0;
    const double n = midSide ? -inverseSqrtTwo : 1.0;

    targets[inMatrix + 0] = b;
    targets[inMatrix + 1] = a;
    targets[inMatrix + 2] = a;
    targets[inMatrix + 3] = n;

    // A solo puts one equaliser channel on both outputs; both solos are as good as none.
    std::array<double, 4> out { b, a, a, n };

    if (firstSolo && ! secondSolo)
        out = { b, 0.0, b, 0.0 };
    else if (secondSolo && ! firstSolo)
        out = { 0.0, b, 0.0, b };

    for (size_t k = 0; k < 4; ++k)
        targets[outMatrix + k] = out[k];
}

bool MidSideEqualiser::firActiveAt (double modeWeight, const Values& values) noexcept
{
    // The convolution only runs while FIR mode is targeted or its crossfade weight still counts.
    return values.targetOf (mode) == 1.0 || modeWeight > 0.000001;
}

void MidSideEqualiser::processSample (const double* in, double* out, const Values& values) noexcept
{
    std::array<double, 2> firSample {};

    for (int c = 0; c < 2; ++c)
    {
        const double delayed = preDelay->pushAndRead (c, in[c]);
        firHistory->writeAtHead (c, delayed);
        firSample[static_cast<size_t> (c)] = delayed;
    }

    // When the convolution starts again, the convolvers catch up from the history, which is fed
    // in both modes, so the first FIR output is already complete.
    fir.processSample (in, firSample.data(), firActiveAt (values[mode], values), *firHistory);

    for (int c = 0; c < 2; ++c)
    {
        // The IIR path reads its input from the centre of the FIR history, so both paths share
        // one delay and switching modes never changes timing.
        double x = firHistory->readBack (c, fir.getCentre());
        const double* coefficients = values.currentData() + firstSections + coefficientsPerChannel * static_cast<size_t> (c);
        auto& state = filterState[static_cast<size_t> (c)];

        for (size_t section = 0; section < sectionsPerChannel; ++section)
        {
            const double* k = coefficients + 5 * section;
            double& s1 = state[2 * section];
            double& s2 = state[2 * section + 1];

            // Transposed direct form II; k holds b0, b1, a1, b2, a2.
            const double y = k[0] * x + s1;
            s1 = k[1] * x - k[2] * y + s2;
            s2 = k[3] * x - k[4] * y;
            x = y;
        }

        const double iir = x;
        const double mix = (firSample[static_cast<size_t> (c)] - iir) * values[mode] + iir;
        out[c] = mix * values[firstGain + static_cast<size_t> (c)];
    }

    firHistory->advance();
}

void MidSideEqualiser::process (double* y0, double* y1, int numSamples, Values& values, bool atRestButMode) noexcept
{
    if (values.isAtRest())
    {
        processSteadyChunk (y0, y1, numSamples, values, nullptr);
        return;
    }

    // Gliding values leave the chunk whole as long as the FIR path is on or off for all of it.
    if (glideModeOverChunk (numSamples, values))
    {
        if (atRestButMode)
            processSteadyChunk (y0, y1, numSamples, values, modeWeights.data());
        else
            processGlidingChunk (y0, y1, numSamples, values, modeWeights.data());

        return;
    }

    processSampleBySample (y0, y1, numSamples, values);
}

void MidSideEqualiser::processSampleBySample (double* y0, double* y1, int numSamples, Values& values) noexcept
{
    const auto& w = values;

    for (size_t i = 0; i < static_cast<size_t> (numSamples); ++i)
    {
        updateKernels();
        values.glide();

        const double m[] = { w[inMatrix] * y0[i] + w[inMatrix + 1] * y1[i], w[inMatrix + 2] * y0[i] + w[inMatrix + 3] * y1[i] };
        double e[2];
        processSample (m, e, values);

        y0[i] = w[outMatrix] * e[0] + w[outMatrix + 1] * e[1];
        y1[i] = w[outMatrix + 2] * e[0] + w[outMatrix + 3] * e[1];
    }
}

bool MidSideEqualiser::glideModeOverChunk (int numSamples, Values& values) noexcept
{
    // The weight of every sample, as the per-sample glide would give it. The chunk runs at once
    // only if the FIR path is on or off for all of it: the glide is monotonic, so its two ends
    // tell. Otherwise the glide is left for the per-sample path to redo.
    double weight = values[mode];
    const double target = values.targetOf (mode);
    const double smoothing = values.getSmoothing();

    for (size_t i = 0; i < static_cast<size_t> (numSamples); ++i)
    {
        weight += (target - weight) * smoothing;
        modeWeights[i] = weight;
    }

    if (numSamples == 0 || firActiveAt (modeWeights[0], values) != firActiveAt (weight, values))
        return false;

    values.currentData()[mode] = weight;
    return true;
}

void MidSideEqualiser::feedPaths (int numSamples, bool firActive, bool idleFirTakesInput) noexcept
{
    // From the matrixed input: the FIR path's output (or, resting, the pre-delayed input) and the
    // IIR path's input, with every delay line and convolver moved on as processSample moves them
    // sample by sample.
    const auto n = static_cast<size_t> (numSamples);
    const std::array<double*, 2> delayed { matrixed[0].data(), matrixed[1].data() };
    const std::array<double*, 2> firOutputs { firOut[0].data(), firOut[1].data() };
    const std::array<double*, 2> iirInputs { iirOut[0].data(), iirOut[1].data() };

    fir.beforePreDelay (firActive, delayed.data(), firOutputs.data(), numSamples);

    for (int c = 0; c < 2; ++c)
        preDelay->pushAndReadBlock (c, delayed[static_cast<size_t> (c)], delayed[static_cast<size_t> (c)], numSamples);

    fir.afterPreDelay (firActive, delayed.data(), firOutputs.data(), numSamples, *firHistory);

    // At rest the FIR path stands for the pre-delayed input, as processSample has it.
    if (! firActive && idleFirTakesInput)
        for (size_t c = 0; c < 2; ++c)
            std::copy (delayed[c], delayed[c] + n, firOutputs[c]);

    for (int c = 0; c < 2; ++c)
        firHistory->writeReadBackBlock (c, delayed[static_cast<size_t> (c)], iirInputs[static_cast<size_t> (c)], fir.getCentre(), numSamples);
}

void MidSideEqualiser::processSteadyChunk (double* y0, double* y1, int numSamples, Values& values, const double* weights) noexcept
{
    // The same steps as processSample with the matrices, sample for sample and in the same
    // order, while no value but the mode's glides: each step then runs over the chunk at once.
    const auto n = static_cast<size_t> (numSamples);
    const auto& w = values;
    auto& p0 = matrixed[0];
    auto& p1 = matrixed[1];
    auto& f = firOut;
    auto& r = iirOut;

    for (size_t i = 0; i < n; ++i)
    {
        p0[i] = w[inMatrix] * y0[i] + w[inMatrix + 1] * y1[i];
        p1[i] = w[inMatrix + 2] * y0[i] + w[inMatrix + 3] * y1[i];
    }

    const bool firActive = firActiveAt (w[mode], values);

    // Settled in IIR mode the FIR path has no weight at all: the mix below would only give the
    // IIR path back (up to the sign of a zero), so it is skipped.
    const bool iirOnly = ! firActive && weights == nullptr && w[mode] == 0.0;

    feedPaths (numSamples, firActive, ! iirOnly);

    // Both channels through their five sections at once, sample by sample.
    const double* k0 = values.currentData() + firstSections;
    DSP::TwoChannelCascade::run (k0, k0 + coefficientsPerChannel, filterState[0].data(), filterState[1].data(), r[0].data(),
                                 r[1].data(), n);

    for (size_t c = 0; c < 2; ++c)
    {
        const double gain = w[firstGain + c];

        if (iirOnly)
            for (size_t i = 0; i < n; ++i)
                f[c][i] = r[c][i] * gain;
        else if (weights != nullptr)
            for (size_t i = 0; i < n; ++i)
                f[c][i] = ((f[c][i] - r[c][i]) * weights[i] + r[c][i]) * gain;
        else
            for (size_t i = 0; i < n; ++i)
                f[c][i] = ((f[c][i] - r[c][i]) * w[mode] + r[c][i]) * gain;
    }

    for (size_t i = 0; i < n; ++i)
    {
        const double e0 = f[0][i], e1 = f[1][i];
        y0[i] = w[outMatrix] * e0 + w[outMatrix + 1] * e1;
        y1[i] = w[outMatrix + 2] * e0 + w[outMatrix + 3] * e1;
    }
}

void MidSideEqualiser::processGlidingChunk (double* y0, double* y1, int numSamples, Values& values, const double* weights) noexcept
{
    // The glide of each value is its own recurrence, so each is worked out for the whole chunk
    // first (the filter coefficients inside the cascade, sample by sample), and every sample then
    // uses the values it would have had one sample at a time.
    const auto n = static_cast<size_t> (numSamples);
    auto& p0 = matrixed[0];
    auto& p1 = matrixed[1];
    auto& f = firOut;
    auto& r = iirOut;

    // The matrices' and gains' values of every sample: 0..3 the input matrix, 4..7 the output
    // matrix, 8 and 9 the channel gains.
    auto& v = glidedValues;
    constexpr std::array<size_t, 10> glided { inMatrix, inMatrix + 1, inMatrix + 2, inMatrix + 3, outMatrix, outMatrix + 1,
                                              outMatrix + 2, outMatrix + 3, firstGain, secondGain };

    // All ten glide side by side, so their recurrences overlap instead of following each other.
    std::array<double, 10> value {}, target {};
    const double smoothing = values.getSmoothing();
    double* current = values.currentData();
    const double* targets = values.targetData();

    for (size_t j = 0; j < glided.size(); ++j)
    {
        value[j] = current[glided[j]];
        target[j] = targets[glided[j]];
    }

    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < glided.size(); ++j)
        {
            value[j] += (target[j] - value[j]) * smoothing;
            v[j][i] = value[j];
        }

    for (size_t j = 0; j < glided.size(); ++j)
        current[glided[j]] = value[j];

    for (size_t i = 0; i < n; ++i)
    {
        p0[i] = v[0][i] * y0[i] + v[1][i] * y1[i];
        p1[i] = v[2][i] * y0[i] + v[3][i] * y1[i];
    }

    feedPaths (numSamples, firActiveAt (current[mode], values), true);

    DSP::TwoChannelCascade::runGliding (current + firstSections, current + secondSections, targets + firstSections,
                                        targets + secondSections, smoothing, filterState[0].data(), filterState[1].data(),
                                        r[0].data(), r[1].data(), n);

    for (size_t c = 0; c < 2; ++c)
    {
        const double* gain = v[8 + c].data();

        for (size_t i = 0; i < n; ++i)
            f[c][i] = ((f[c][i] - r[c][i]) * weights[i] + r[c][i]) * gain[i];
    }

    for (size_t i = 0; i < n; ++i)
    {
        const double e0 = f[0][i], e1 = f[1][i];
        y0[i] = v[4][i] * e0 + v[5][i] * e1;
        y1[i] = v[6][i] * e0 + v[7][i] * e1;
    }
}

} // namespace OSK
