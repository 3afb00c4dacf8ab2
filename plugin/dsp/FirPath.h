#pragma once

#include "osk_dsp/CascadeMagnitude.h"
#include "osk_dsp/CircularBuffer.h"
#include "osk_dsp/DelayedConvolver.h"
#include "osk_dsp/KernelSynthesiser.h"
#include "osk_dsp/PartitionedConvolver.h"

#include <juce_core/juce_core.h>

#include <array>

namespace OSK
{
/** The equaliser's linear-phase path: per channel, the magnitude response of its five sections,
    a windowed kernel synthesised from it, and the convolution with that kernel. Where the
    equaliser's pre-delay leaves a block's slack (up to 96 kHz) it convolves the input before the
    pre-delay by whole blocks, with no per-sample work; otherwise (192 kHz) it convolves the
    pre-delayed input with no added latency. The equaliser calls both `beforePreDelay` and
    `afterPreDelay`; whichever does not apply does nothing.

    A band's new section marks the channel's kernel pending; the next kernel maintenance takes
    the channel's sections as they are then, and the kernel made from them takes over whole N
    samples later. The work in between is spread over those N samples in steps, so that no audio
    block carries much of it: the response of each changed section, their product, the inverse
    transform and the window, spaced over a first stretch, then the transforms of the new
    kernel's blocks for the convolver, closer together over a second. Channel 0 starts an eighth
    of the way in and channel 1 half of N after it, so that two channels refreshed together never
    work in the same block. Only the installation itself stays at the kernel's last sample.

    The sections, the spectra, the kernels and their flags belong to the audio thread: parameter
    changes reach the engine there, between blocks, and preparation never overlaps processing,
    so the hand-over needs no lock. */
class FirPath
{
public:
    static constexpr int maxFirLength = 3073;

    /** Sizes the spectra, the synthesis and the convolvers: kernel length N, DFT size M, centre
        tap D, and the pre-delay the equaliser puts before the path's history (before playback). */
    void prepare (int firLength, int fftSize, int centre, double sampleRate, int preDelay);

    /** Empties the convolvers (their kernels stay) and marks both kernels for synthesis from
        the current spectra (audio thread, or before playback). */
    void reset() noexcept;

    /** Takes a band's new section (five coefficients) for a channel's next kernel and marks that
        kernel pending. */
    void refreshSection (int channel, int band, const double* section) noexcept;

    /** Kernel maintenance for one sample, per channel: takes a pending kernel's sections, runs
        the piece of work due at this sample, or installs a finished kernel. Never waits (audio
        thread). */
    void updateKernels() noexcept;

    /** Synthesises each channel's kernel from its spectrum and installs it at once, so that no
        synthesis is pending (audio thread, only where the path starts from silence). */
    void installKernelsNow() noexcept;

    /** One sample of both channels: `undelayed` is the input before the pre-delay, `fir` holds
        the pre-delayed input and receives the path's output while `active`; `history` is the
        equaliser's FIR history with this sample written at its head (audio thread). */
    void processSample (const double* undelayed, double* fir, bool active, const DSP::CircularBuffer& history) noexcept;

    /** A chunk's convolution from the input before the pre-delay, with the kernel maintenance of
        every sample, where the path works that way; outputs are left alone while it rests. */
    void beforePreDelay (bool active, const double* const* inputs, double* const* outputs, int numSamples) noexcept;

    /** A chunk's convolution from the pre-delayed input, with the kernel maintenance of every
        sample, where the path works that way; `history` holds the inputs before the chunk. */
    void afterPreDelay (bool active, const double* const* delayed, double* const* outputs, int numSamples,
                        const DSP::CircularBuffer& history) noexcept;

    [[nodiscard]] int getFirLength() const noexcept { return firLength; }
    [[nodiscard]] int getFftSize() const noexcept { return fftSize; }
    [[nodiscard]] int getCentre() const noexcept { return centre; }

    /** The path convolves the input before the pre-delay by whole blocks. */
    [[nodiscard]] bool convolvesBeforePreDelay() const noexcept { return firIsDelayed; }

    [[nodiscard]] const double* getActiveKernel (int channel) const noexcept { return activeKernel[static_cast<size_t> (channel)].data(); }
    [[nodiscard]] const double* getKernelWindow() const noexcept { return kernelWindow.data(); }

    /** A spectrum refresh came in that no kernel has been synthesised from yet. */
    [[nodiscard]] bool isKernelPending (int channel) const noexcept { return kernelUpdatePending[static_cast<size_t> (channel)]; }
    /** A kernel has been synthesised and waits the rest of its N samples to be installed. */
    [[nodiscard]] bool isKernelSynthesising (int channel) const noexcept { return kernelSynthesising[static_cast<size_t> (channel)]; }

    /** Whether neither channel has a kernel pending or on its way in: the maintenance of a sample
        then does nothing. */
    [[nodiscard]] bool kernelsAreIdle() const noexcept
    {
        return ! kernelSynthesising[0] && ! kernelSynthesising[1] && ! kernelUpdatePending[0] && ! kernelUpdatePending[1];
    }

    [[nodiscard]] int getKernelTapCounter (int channel) const noexcept { return kernelTapCounter[static_cast<size_t> (channel)]; }

private:
    void computeKernelWindow();
    void updateKernel (int channel) noexcept;
    void runKernelStep (size_t channel) noexcept;
    void takeRefreshedSections (size_t channel) noexcept;
    void setKernel (size_t channel, const double* kernel) noexcept;

    /** The sample, counted from the start of a kernel's N, of a channel's first step on it. */
    [[nodiscard]] int firstKernelStepTap (size_t channel) const noexcept { return firLength / 8 + (channel == 0 ? 0 : firLength / 2); }

    int firLength = 0;
    int fftSize = 0;
    int centre = 0;

    std::array<std::array<double, maxFirLength>, 2> activeKernel {};
    std::array<std::array<double, maxFirLength>, 2> nextKernel {};
    std::array<bool, 2> kernelUpdatePending {};
    std::array<bool, 2> kernelSynthesising {};
    std::array<int, 2> kernelTapCounter {};
    /** A kernel's steps before the convolver's blocks: one per section, the product of the
        sections, the inverse transform, the window. */
    static constexpr int stepsBeforeTransforms = DSP::CascadeMagnitude::numSections + 3;
    /** Each channel's next step on its kernel, and the sample of the kernel's N at which it runs. */
    std::array<int, 2> kernelStep {};
    std::array<int, 2> nextKernelStepTap {};
    /** Samples between two steps on a kernel, before the transforms and between them: all of
        them fit in the 3N/8 samples after the channel's first step. */
    int heavyStepSpacing = 1;
    int transformStepSpacing = 1;
    /** Each channel's newest sections, and which of them its kernels have not taken yet. */
    std::array<std::array<std::array<double, 5>, DSP::CascadeMagnitude::numSections>, 2> refreshedSections {};
    std::array<std::array<bool, DSP::CascadeMagnitude::numSections>, 2> sectionRefreshed {};
    /** The magnitude responses |H_k| of the two channels' cascades, k = 0 .. M/2, as of the
        sections the newest kernels took. */
    std::array<DSP::CascadeMagnitude, 2> cascadeMagnitudes;
    /** Turn a magnitude response into a windowed linear-phase kernel centred on the centre tap:
        one per channel, as each keeps its channel's response from one step to the next. */
    std::array<DSP::KernelSynthesiser, 2> kernelSynthesisers;
    std::array<double, maxFirLength> kernelWindow {};

    /** With no latency: the pre-delayed input, fed only while the path is active; when it starts
        again it catches up from the equaliser's FIR history, which is fed in both modes. */
    std::array<DSP::PartitionedConvolver, 2> convolvers;
    bool convolversRunning = false;
    /** By whole blocks: the input before the pre-delay, kept even while the path rests. */
    std::array<DSP::DelayedConvolver, 2> delayedConvolvers;
    bool firIsDelayed = false;
};

} // namespace OSK
