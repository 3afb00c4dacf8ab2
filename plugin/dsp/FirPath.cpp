#include "plugin/dsp/FirPath.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace OSK
{
namespace
{
    constexpr double pi = 3.14159265358979323846;

    // The Dolph–Chebyshev window's side lobes sit 72 dB down: r = 10^(72/20), κ = 2 / r.
    constexpr double windowRipple = 3981.0717055349733;
    constexpr double windowScale = 0.0005023772863019159;
} // namespace

void FirPath::prepare (int newFirLength, int newFftSize, int newCentre, double sampleRate, int preDelay)
{
    firLength = newFirLength;
    fftSize = newFftSize;
    centre = newCentre;

    for (auto& magnitudes : cascadeMagnitudes)
        magnitudes.prepare (fftSize, sampleRate);

    for (auto& synthesiser : kernelSynthesisers)
        synthesiser.prepare (fftSize, firLength, centre);

    for (auto& refreshed : sectionRefreshed)
        refreshed.fill (false);

    // The convolution may be late by as much as the pre-delay: with a block of slack it runs a
    // block at a time on the input before the pre-delay.
    const int delayedBlockSize = DSP::DelayedConvolver::chooseBlockSize (firLength, preDelay);
    firIsDelayed = delayedBlockSize > 0;

    for (size_t c = 0; c < 2; ++c)
    {
        if (firIsDelayed)
            delayedConvolvers[c].prepare (firLength, preDelay, delayedBlockSize);
        else
            convolvers[c].prepare (firLength);
    }

    const int convolverBlock = firIsDelayed ? delayedConvolvers[0].getBlockSize() : convolvers[0].getBlockSize();
    const int kernelBlocks = firLength > convolverBlock ? (firLength - 1) / convolverBlock + 1 : 1;
    // The steps before the transforms cost several microseconds each and get the first half of
    // the span; the transforms of the convolver's short blocks share the second.
    const int halfSpan = 3 * firLength / 16;
    heavyStepSpacing = std::max (1, halfSpan / stepsBeforeTransforms);
    transformStepSpacing = std::max (1, halfSpan / kernelBlocks);

    // A unit impulse at the centre tap is the FIR version of a flat setting.
    for (auto* kernels : { &activeKernel, &nextKernel })
        for (auto& kernel : *kernels)
        {
            kernel.fill (0.0);
            kernel[static_cast<size_t> (centre)] = 1.0;
        }

    computeKernelWindow();
}

void FirPath::computeKernelWindow()
{
    const int n = firLength;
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

void FirPath::setKernel (size_t channel, const double* kernel) noexcept
{
    if (firIsDelayed)
        delayedConvolvers[channel].setKernel (kernel, firLength);
    else
        convolvers[channel].setKernel (kernel, firLength);
}

void FirPath::reset() noexcept
{
    // Both kernels are synthesised again from the current spectra; until then the active ones
    // stay as they are.
    for (size_t c = 0; c < 2; ++c)
    {
        kernelUpdatePending[c] = true;
        kernelSynthesising[c] = false;
        kernelTapCounter[c] = 0;

        if (firIsDelayed)
            delayedConvolvers[c].reset();
        else
            convolvers[c].reset();

        setKernel (c, activeKernel[c].data());
    }

    convolversRunning = false;
}

void FirPath::refreshSection (int channel, int band, const double* section) noexcept
{
    // Only the newest section of each band counts, and only when a kernel starts: under
    // automation a band changes many times during one kernel's N samples.
    const auto slot = static_cast<size_t> (channel);
    const auto b = static_cast<size_t> (band);
    std::copy (section, section + 5, refreshedSections[slot][b].begin());
    sectionRefreshed[slot][b] = true;
    kernelUpdatePending[slot] = true;
}

void FirPath::takeRefreshedSections (size_t slot) noexcept
{
    // A copy of five coefficients per band; the magnitude response is worked out from them at
    // the channel's first step on the kernel.
    for (size_t b = 0; b < sectionRefreshed[slot].size(); ++b)
    {
        if (sectionRefreshed[slot][b])
        {
            cascadeMagnitudes[slot].setSection (static_cast<int> (b), refreshedSections[slot][b].data());
            sectionRefreshed[slot][b] = false;
        }
    }
}

void FirPath::updateKernels() noexcept
{
    updateKernel (0);
    updateKernel (1);
}

void FirPath::updateKernel (int c) noexcept
{
    const auto slot = static_cast<size_t> (c);

    if (! kernelSynthesising[slot])
    {
        if (! kernelUpdatePending[slot])
            return;

        // The whole kernel comes from the sections as they are now; refreshes during the
        // next N samples wait for the next kernel, so no kernel mixes two responses.
        takeRefreshedSections (slot);
        kernelUpdatePending[slot] = false;
        kernelSynthesising[slot] = true;
        kernelTapCounter[slot] = 0;
        kernelStep[slot] = 0;
        nextKernelStepTap[slot] = firstKernelStepTap (slot);
    }

    // A kernel takes over N samples after its sections were taken, whatever the block sizes.
    const int n = kernelTapCounter[slot];

    if (n == nextKernelStepTap[slot])
        runKernelStep (slot);

    kernelTapCounter[slot] = std::min (n + 1, firLength);

    if (n + 1 >= firLength)
    {
        // The whole kernel switches at once: a half-new kernel would not be linear-phase. The
        // commit transforms whatever blocks of it are left.
        std::copy (nextKernel[slot].begin(), nextKernel[slot].begin() + firLength, activeKernel[slot].begin());

        if (firIsDelayed)
            delayedConvolvers[slot].commitKernel();
        else
            convolvers[slot].commitKernel();

        kernelSynthesising[slot] = false;
        kernelTapCounter[slot] = 0;
    }
}

void FirPath::runKernelStep (size_t slot) noexcept
{
    const int step = kernelStep[slot]++;
    auto& magnitudes = cascadeMagnitudes[slot];

    if (step < DSP::CascadeMagnitude::numSections)
    {
        // One changed section's response per step (none if fewer changed), then their product.
        magnitudes.computeNextChangedSection();
    }
    else if (step == DSP::CascadeMagnitude::numSections)
    {
        static_cast<void> (magnitudes.getMagnitudes());
    }
    else if (step == DSP::CascadeMagnitude::numSections + 1)
    {
        kernelSynthesisers[slot].transform (magnitudes.getMagnitudes());
    }
    else if (step == DSP::CascadeMagnitude::numSections + 2)
    {
        kernelSynthesisers[slot].applyWindow (kernelWindow.data(), nextKernel[slot].data());

        if (firIsDelayed)
            delayedConvolvers[slot].beginKernel (nextKernel[slot].data(), firLength);
        else
            convolvers[slot].beginKernel (nextKernel[slot].data(), firLength);
    }
    else if (firIsDelayed)
    {
        delayedConvolvers[slot].prepareKernelStep();
    }
    else
    {
        convolvers[slot].prepareKernelStep();
    }

    nextKernelStepTap[slot] += step + 1 < stepsBeforeTransforms ? heavyStepSpacing : transformStepSpacing;
}

void FirPath::installKernelsNow() noexcept
{
    for (size_t c = 0; c < 2; ++c)
    {
        takeRefreshedSections (c);
        kernelSynthesisers[c].synthesise (cascadeMagnitudes[c].getMagnitudes(), kernelWindow.data(), activeKernel[c].data());
        setKernel (c, activeKernel[c].data());
        kernelUpdatePending[c] = false;
        kernelSynthesising[c] = false;
        kernelTapCounter[c] = 0;
    }
}

void FirPath::processSample (const double* undelayed, double* fir, bool active, const DSP::CircularBuffer& history) noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        const auto slot = static_cast<size_t> (c);

        if (firIsDelayed)
        {
            // These take the input before the pre-delay and keep it even while they rest.
            if (active)
                fir[slot] = delayedConvolvers[slot].process (undelayed[c]);
            else
                delayedConvolvers[slot].skip (undelayed[c]);
        }
        else if (active)
        {
            if (! convolversRunning)
                convolvers[slot].restartFromHistory (history.window (c), firLength - 1);

            fir[slot] = convolvers[slot].process (fir[slot]);
        }
    }

    convolversRunning = active;
}

void FirPath::beforePreDelay (bool active, const double* const* inputs, double* const* outputs, int numSamples) noexcept
{
    if (! firIsDelayed)
        return;

    const auto n = static_cast<size_t> (numSamples);

    // Kernels only start between blocks (band changes arrive there), so while none is pending
    // or on its way in, the maintenance has nothing to do for the whole chunk, and the
    // convolvers take the chunk in one go.
    if (kernelsAreIdle())
    {
        for (size_t c = 0; c < 2; ++c)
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
            updateKernels();

            for (size_t c = 0; c < 2; ++c)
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

void FirPath::afterPreDelay (bool active, const double* const* delayed, double* const* outputs, int numSamples,
                             const DSP::CircularBuffer& history) noexcept
{
    if (firIsDelayed)
        return;

    const auto n = static_cast<size_t> (numSamples);

    if (active)
    {
        if (! convolversRunning)
            for (int c = 0; c < 2; ++c)
                convolvers[static_cast<size_t> (c)].restartFromHistory (history.windowBeforeHead (c) + 1, firLength - 1);

        convolversRunning = true;

        // While no kernel is pending or on its way in, the maintenance of each sample would do
        // nothing (as in beforePreDelay).
        const bool maintain = ! kernelsAreIdle();

        for (size_t i = 0; i < n; ++i)
        {
            if (maintain)
                updateKernels();

            outputs[0][i] = convolvers[0].process (delayed[0][i]);
            outputs[1][i] = convolvers[1].process (delayed[1][i]);
        }
    }
    else
    {
        convolversRunning = false;

        // The IIR path alone plays: the kernels still follow the bands, sample by sample, so
        // that FIR mode finds them current; with none on its way there is nothing to do.
        if (! kernelsAreIdle())
            for (size_t i = 0; i < n; ++i)
                updateKernels();
    }
}

} // namespace OSK
