// The equaliser's audio side: preparation, kernel synthesis and the per-sample processing of
// both channels in IIR and linear-phase FIR mode.

#include "plugin/KelvaneDsp.h"

#include "osk_dsp/TwoChannelCascade.h"

#include <algorithm>
#include <cmath>

namespace OSK
{
namespace
{
    constexpr double pi = 3.14159265358979323846;

    // The Dolph–Chebyshev window's side lobes sit 72 dB down: r = 10^(72/20), κ = 2 / r.
    constexpr double windowRipple = 3981.0717055349733;
    constexpr double windowScale = 0.0005023772863019159;

    constexpr size_t sectionsPerChannel = 5;
    constexpr int coefficientsPerChannel = 25;
} // namespace

void KelvaneDsp::prepareEqualiser()
{
    for (auto& magnitudes : cascadeMagnitudes)
        magnitudes.prepare (fftSize, sampleRate);

    kernelSynthesiser.prepare (fftSize, firLength, firCentre);

    // The convolution may be late by as much as the pre-delay: with a block of slack it runs a
    // block at a time on the input before the pre-delay.
    const int preDelay = equaliserLatency - firCentre;
    const int delayedBlockSize = DSP::DelayedConvolver::chooseBlockSize (firLength, preDelay);
    firIsDelayed = delayedBlockSize > 0;

    for (size_t c = 0; c < numChannels; ++c)
    {
        if (firIsDelayed)
            delayedConvolvers[c].prepare (firLength, preDelay, delayedBlockSize);
        else
            convolvers[c].prepare (firLength);
    }

    // A unit impulse at the centre tap is the FIR version of a flat setting.
    for (auto* kernels : { &activeKernel, &nextKernel })
        for (auto& kernel : *kernels)
        {
            kernel.fill (0.0);
            kernel[static_cast<size_t> (firCentre)] = 1.0;
        }

    computeKernelWindow();
}

void KelvaneDsp::computeKernelWindow()
{
    const int n = firLength;
    const int centre = firCentre;
    const double beta = std::cosh (std::acosh (windowRipple) / (n - 1));

    // Chebyshev polynomial values at the window's frequency samples.
    std::vector<double> chebyshev (static_cast<size_t> (centre + 1), 0.0);
    double chebyshevSum = 0.0;

    for (int k = 1; k <= centre; ++k)
    {
        const double x = beta * std::cos (pi * k / n);
        const double t = std::abs (x) <= 1.0 ? std::cos ((n - 1) * std::acos (x)) : std::cosh ((n - 1) * std::acosh (x));
        chebyshev[static_cast<size_t> (k)] = t;
        chebyshevSum += t;
    }

    // cos (2π·k·m / n) depends only on k·m modulo n: one table of n cosines serves every term.
    std::vector<double> cosines (static_cast<size_t> (n));

    for (int j = 0; j < n; ++j)
        cosines[static_cast<size_t> (j)] = std::cos (2.0 * pi * j / n);

    const double norm = 1.0 + windowScale * chebyshevSum;

    // The window is symmetric about the centre: compute one half, mirror the other.
    for (int m = 0; m <= centre; ++m)
    {
        double sum = 0.0;

        for (int k = 1; k <= centre; ++k)
            sum += chebyshev[static_cast<size_t> (k)] * cosines[static_cast<size_t> ((k * m) % n)];

        const double value = (1.0 + windowScale * sum) / norm;
        kernelWindow[static_cast<size_t> (centre + m)] = value;
        kernelWindow[static_cast<size_t> (centre - m)] = value;
    }
}

void KelvaneDsp::resetEqualiserState() noexcept
{
    // Both kernels are synthesised again from the current spectra; until then the active ones
    // stay as they are.
    for (int c = 0; c < numChannels; ++c)
    {
        const auto slot = static_cast<size_t> (c);
        eqFilterState[slot].fill (0.0);
        kernelUpdatePending[slot] = true;
        kernelSynthesising[slot] = false;
        kernelTapCounter[slot] = 0;
        if (firIsDelayed)
        {
            delayedConvolvers[slot].reset();
            delayedConvolvers[slot].setKernel (activeKernel[slot].data(), firLength);
        }
        else
        {
            convolvers[slot].reset();
            convolvers[slot].setKernel (activeKernel[slot].data(), firLength);
        }
    }

    convolversRunning = false;
}

void KelvaneDsp::processFIRUpdate() noexcept
{
    for (int c = 0; c < numChannels; ++c)
        updateKernel (c);
}

void KelvaneDsp::updateKernel (int c) noexcept
{
    const auto slot = static_cast<size_t> (c);

    if (! kernelSynthesising[slot])
    {
        if (! kernelUpdatePending[slot])
            return;

        // The whole kernel comes from the magnitudes as they are now; refreshes during the
        // next N samples wait for the next kernel, so no kernel mixes two responses.
        kernelSynthesiser.synthesise (cascadeMagnitudes[slot].getMagnitudes(), kernelWindow.data(), nextKernel[slot].data());
        if (firIsDelayed)
            delayedConvolvers[slot].beginKernel (nextKernel[slot].data(), firLength);
        else
            convolvers[slot].beginKernel (nextKernel[slot].data(), firLength);

        kernelUpdatePending[slot] = false;
        kernelSynthesising[slot] = true;
        kernelTapCounter[slot] = 0;
    }

    // A kernel still takes over N samples after its synthesis started, as when it was built
    // one tap per sample. Only this thread touches the kernels and the counter. Meanwhile the
    // convolver works out the new kernel's spectra a block at a time, so no single audio block
    // carries that work.
    const int n = kernelTapCounter[slot];
    if (firIsDelayed)
        delayedConvolvers[slot].prepareKernelStep();
    else
        convolvers[slot].prepareKernelStep();

    kernelTapCounter[slot] = std::min (n + 1, firLength);

    if (n + 1 >= firLength)
    {
        // The whole kernel switches at once: a half-new kernel would not be linear-phase.
        std::copy (nextKernel[slot].begin(), nextKernel[slot].begin() + firLength, activeKernel[slot].begin());
        if (firIsDelayed)
            delayedConvolvers[slot].commitKernel();
        else
            convolvers[slot].commitKernel();

        kernelSynthesising[slot] = false;
        kernelTapCounter[slot] = 0;
    }
}

void KelvaneDsp::installKernelsNow() noexcept
{
    for (int c = 0; c < numChannels; ++c)
    {
        const auto slot = static_cast<size_t> (c);
        kernelSynthesiser.synthesise (cascadeMagnitudes[slot].getMagnitudes(), kernelWindow.data(), activeKernel[slot].data());

        if (firIsDelayed)
            delayedConvolvers[slot].setKernel (activeKernel[slot].data(), firLength);
        else
            convolvers[slot].setKernel (activeKernel[slot].data(), firLength);

        kernelUpdatePending[slot] = false;
        kernelSynthesising[slot] = false;
        kernelTapCounter[slot] = 0;
    }
}

void KelvaneDsp::processEQ (const double* in, double* out) noexcept
{
    std::array<double, numChannels> fir {};

    for (int c = 0; c < numChannels; ++c)
    {
        const double delayed = eqPreDelay->pushAndRead (c, in[c]);
        firHistory->writeAtHead (c, delayed);
        fir[static_cast<size_t> (c)] = delayed;
    }

    // The convolution only runs while FIR mode is targeted or its crossfade weight still counts.
    // When it starts again, the convolvers catch up from the history, which is fed in both
    // modes, so the first FIR output is already complete.
    const bool active = firPathActive();

    for (int c = 0; c < numChannels; ++c)
    {
        const auto slot = static_cast<size_t> (c);

        if (firIsDelayed)
        {
            // These take the input before the pre-delay and keep it even while they rest.
            if (active)
                fir[slot] = delayedConvolvers[slot].process (in[c]);
            else
                delayedConvolvers[slot].skip (in[c]);
        }
        else if (active)
        {
            if (! convolversRunning)
                convolvers[slot].restartFromHistory (firHistory->window (c), firLength - 1);

            fir[slot] = convolvers[slot].process (fir[slot]);
        }
    }

    convolversRunning = active;

    for (int c = 0; c < numChannels; ++c)
    {
        // The IIR path reads its input from the centre of the FIR history, so both paths share
        // one delay and switching modes never changes timing.
        double x = firHistory->readBack (c, firCentre);
        const double* coefficients = currentValues.data() + midBiquads + coefficientsPerChannel * c;
        auto& state = eqFilterState[static_cast<size_t> (c)];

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
        const double mix = (fir[static_cast<size_t> (c)] - iir) * currentValues[eqMode] + iir;
        out[c] = mix * currentValues[static_cast<size_t> (midGain + c)];
    }

    firHistory->advance();
}

void KelvaneDsp::runIirSections (double* channel0, double* channel1, int numSamples) noexcept
{
    // Both channels through their five sections at once, sample by sample.
    const double* k0 = currentValues.data() + midBiquads;
    DSP::TwoChannelCascade::run (k0, k0 + coefficientsPerChannel, eqFilterState[0].data(), eqFilterState[1].data(), channel0, channel1,
                                 static_cast<size_t> (numSamples));
}

bool KelvaneDsp::firPathActive() const noexcept
{
    return firPathActiveAt (currentValues[eqMode]);
}

bool KelvaneDsp::firPathActiveAt (double modeWeight) const noexcept
{
    return targetValues[eqMode] == 1.0 || modeWeight > 0.000001;
}

void KelvaneDsp::convolveDelayedChunk (bool active, const double* const* inputs, double* const* outputs, int numSamples) noexcept
{
    const auto n = static_cast<size_t> (numSamples);

    // Kernels only start between blocks (band changes arrive there), so while none is pending
    // or on its way in, the maintenance has nothing to do for the whole chunk, and the
    // convolvers take the chunk in one go.
    const bool kernelsIdle = ! kernelSynthesising[0] && ! kernelSynthesising[1]
                          && ! kernelUpdatePending[0] && ! kernelUpdatePending[1];

    if (kernelsIdle)
    {
        for (size_t c = 0; c < numChannels; ++c)
        {
            if (active)
                delayedConvolvers[c].process (inputs[c], outputs[c], numSamples);
            else
                delayedConvolvers[c].skip (inputs[c], numSamples);
        }
    }
    else
    {
        // Otherwise the maintenance runs sample by sample, so a kernel takes over at its exact sample.
        for (size_t i = 0; i < n; ++i)
        {
            processFIRUpdate();

            for (size_t c = 0; c < numChannels; ++c)
            {
                if (active)
                    outputs[c][i] = delayedConvolvers[c].process (inputs[c][i]);
                else
                    delayedConvolvers[c].skip (inputs[c][i]);
            }
        }
    }

    convolversRunning = active;
}

void KelvaneDsp::convolveChunk (bool active, const double* const* delayed, double* const* outputs, int numSamples) noexcept
{
    const auto n = static_cast<size_t> (numSamples);

    if (active)
    {
        if (! convolversRunning)
            for (int c = 0; c < numChannels; ++c)
                convolvers[static_cast<size_t> (c)].restartFromHistory (firHistory->windowBeforeHead (c) + 1, firLength - 1);

        convolversRunning = true;

        for (size_t i = 0; i < n; ++i)
        {
            processFIRUpdate();
            outputs[0][i] = convolvers[0].process (delayed[0][i]);
            outputs[1][i] = convolvers[1].process (delayed[1][i]);
        }
    }
    else
    {
        convolversRunning = false;

        for (size_t i = 0; i < n; ++i)
            processFIRUpdate();
    }
}

void KelvaneDsp::feedEqualiserPaths (int numSamples, bool firActive, bool idleFirTakesInput) noexcept
{
    // From the matrixed input in equaliser[0..1]: the FIR path's output (or, resting, the
    // pre-delayed input) in equaliser[2..3] and the IIR path's input in equaliser[4..5], with
    // every delay line and convolver moved on as processEQ moves them sample by sample.
    const auto n = static_cast<size_t> (numSamples);
    const std::array<double*, numChannels> delayed { chunk.equaliser[0].data(), chunk.equaliser[1].data() };
    const std::array<double*, numChannels> fir { chunk.equaliser[2].data(), chunk.equaliser[3].data() };
    const std::array<double*, numChannels> iir { chunk.equaliser[4].data(), chunk.equaliser[5].data() };

    if (firIsDelayed)
        convolveDelayedChunk (firActive, delayed.data(), fir.data(), numSamples);

    for (int c = 0; c < numChannels; ++c)
        eqPreDelay->pushAndReadBlock (c, delayed[static_cast<size_t> (c)], delayed[static_cast<size_t> (c)], numSamples);

    if (! firIsDelayed)
        convolveChunk (firActive, delayed.data(), fir.data(), numSamples);

    // At rest the FIR path stands for the pre-delayed input, as processEQ has it.
    if (! firActive && idleFirTakesInput)
        for (size_t c = 0; c < numChannels; ++c)
            std::copy (delayed[c], delayed[c] + n, fir[c]);

    for (int c = 0; c < numChannels; ++c)
        firHistory->writeReadBackBlock (c, delayed[static_cast<size_t> (c)], iir[static_cast<size_t> (c)], firCentre, numSamples);
}

void KelvaneDsp::equaliseSteadyChunk (int numSamples, const double* modeWeights) noexcept
{
    // The same steps as processEQ with the matrices, sample for sample and in the same order,
    // while no equaliser value glides: each step then runs over the chunk at once.
    const auto n = static_cast<size_t> (numSamples);
    const auto& w = currentValues;
    auto& y0 = chunk.signal[0];
    auto& y1 = chunk.signal[1];
    auto& p0 = chunk.equaliser[0];
    auto& p1 = chunk.equaliser[1];
    const std::array<double*, numChannels> fir { chunk.equaliser[2].data(), chunk.equaliser[3].data() };
    const std::array<double*, numChannels> iir { chunk.equaliser[4].data(), chunk.equaliser[5].data() };

    for (size_t i = 0; i < n; ++i)
    {
        p0[i] = w[inMatrix] * y0[i] + w[inMatrix + 1] * y1[i];
        p1[i] = w[inMatrix + 2] * y0[i] + w[inMatrix + 3] * y1[i];
    }

    const bool firActive = firPathActive();

    // Settled in IIR mode the FIR path has no weight at all: the mix below would only give the
    // IIR path back (up to the sign of a zero), so it is skipped.
    const bool iirOnly = ! firActive && modeWeights == nullptr && w[eqMode] == 0.0;

    feedEqualiserPaths (numSamples, firActive, ! iirOnly);
    runIirSections (iir[0], iir[1], numSamples);

    for (size_t c = 0; c < numChannels; ++c)
    {
        const double gain = w[midGain + c];

        if (iirOnly)
            for (size_t i = 0; i < n; ++i)
                fir[c][i] = iir[c][i] * gain;
        else if (modeWeights != nullptr)
            for (size_t i = 0; i < n; ++i)
                fir[c][i] = ((fir[c][i] - iir[c][i]) * modeWeights[i] + iir[c][i]) * gain;
        else
            for (size_t i = 0; i < n; ++i)
                fir[c][i] = ((fir[c][i] - iir[c][i]) * w[eqMode] + iir[c][i]) * gain;
    }

    for (size_t i = 0; i < n; ++i)
    {
        const double e0 = fir[0][i], e1 = fir[1][i];
        y0[i] = w[outMatrix] * e0 + w[outMatrix + 1] * e1;
        y1[i] = w[outMatrix + 2] * e0 + w[outMatrix + 3] * e1;
    }
}

void KelvaneDsp::equaliseGlidingChunk (int numSamples, const double* modeWeights) noexcept
{
    // As equaliseSteadyChunk while every equaliser value glides: the glide of each value is its
    // own recurrence, so each is worked out for the whole chunk first (the filter coefficients
    // inside the cascade, sample by sample), and every sample then uses the values it would have
    // had one sample at a time.
    const auto n = static_cast<size_t> (numSamples);
    auto& y0 = chunk.signal[0];
    auto& y1 = chunk.signal[1];
    auto& p0 = chunk.equaliser[0];
    auto& p1 = chunk.equaliser[1];
    const std::array<double*, numChannels> fir { chunk.equaliser[2].data(), chunk.equaliser[3].data() };
    const std::array<double*, numChannels> iir { chunk.equaliser[4].data(), chunk.equaliser[5].data() };

    // The matrices' and gains' values of every sample: 0..3 the input matrix, 4..7 the output
    // matrix, 8 and 9 the channel gains.
    auto& v = chunk.equaliserValues;
    const std::array<int, 10> glided { inMatrix, inMatrix + 1, inMatrix + 2, inMatrix + 3, outMatrix, outMatrix + 1,
                                       outMatrix + 2, outMatrix + 3, midGain, sideGain };

    // All ten glide side by side, so their recurrences overlap instead of following each other.
    std::array<double, 10> value {}, target {};
    const double smoothing = smoothingCoefficient;

    for (size_t j = 0; j < glided.size(); ++j)
    {
        value[j] = currentValues[static_cast<size_t> (glided[j])];
        target[j] = targetValues[static_cast<size_t> (glided[j])];
    }

    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < glided.size(); ++j)
        {
            value[j] += (target[j] - value[j]) * smoothing;
            v[j][i] = value[j];
        }

    for (size_t j = 0; j < glided.size(); ++j)
        currentValues[static_cast<size_t> (glided[j])] = value[j];

    for (size_t i = 0; i < n; ++i)
    {
        p0[i] = v[0][i] * y0[i] + v[1][i] * y1[i];
        p1[i] = v[2][i] * y0[i] + v[3][i] * y1[i];
    }

    feedEqualiserPaths (numSamples, firPathActive(), true);

    DSP::TwoChannelCascade::runGliding (currentValues.data() + midBiquads, currentValues.data() + sideBiquads,
                                        targetValues.data() + midBiquads, targetValues.data() + sideBiquads, smoothingCoefficient,
                                        eqFilterState[0].data(), eqFilterState[1].data(), iir[0], iir[1], n);

    for (size_t c = 0; c < numChannels; ++c)
    {
        const double* gain = v[8 + c].data();

        for (size_t i = 0; i < n; ++i)
            fir[c][i] = ((fir[c][i] - iir[c][i]) * modeWeights[i] + iir[c][i]) * gain[i];
    }

    for (size_t i = 0; i < n; ++i)
    {
        const double e0 = fir[0][i], e1 = fir[1][i];
        y0[i] = v[4][i] * e0 + v[5][i] * e1;
        y1[i] = v[6][i] * e0 + v[7][i] * e1;
    }
}

} // namespace OSK
