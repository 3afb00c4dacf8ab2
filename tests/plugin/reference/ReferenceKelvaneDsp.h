#pragma once

// The engine's audio side written the straightforward way, with state of its own: every working value smoothed every
// sample, the equaliser's kernels synthesised one inverse-DFT tap per sample from a complex
// spectrum, the FIR as a direct sum, the limiter scanning its whole look-ahead window and peak
// history every sample, decibels through log10 and pow. It reuses the engine's parameter side
// (the same targets and coefficients, read through the engine's public interface), so a fast engine and this one, fed the same parameter
// changes and the same audio, must give the same output to within rounding.

#include "osk_dsp/CircularBuffer.h"
#include "plugin/KelvaneDsp.h"

#include <array>
#include <complex>
#include <memory>
#include <vector>

namespace KelvaneTest
{
class ReferenceKelvaneDsp : public OSK::KelvaneDsp
{
public:
    using OSK::KelvaneDsp::KelvaneDsp;

    void prepareToPlay (double newSampleRate, int maximumBlockSize, int numIns, int numOuts) override;

    /** Takes each band redesign as a spectrum refresh, changed or not, as the engine does. */
    void parameterChanged (int index, float value) override;

    void processFloat (int numSamples, const float* const* inputs, float* const* outputs) noexcept override;
    void processDouble (int numSamples, const double* const* inputs, double* const* outputs) noexcept override;

private:
    template <typename Sample>
    void process (int numSamples, const Sample* const* inputs, Sample* const* outputs) noexcept;

    void takeOverSpectrumRefreshes();
    void updateKernelsOneTap();
    void startAtTargets();
    void equalise (const double* in, double* out);
    void limit (const double* in, double* out);
    double expanderGain (const double* x);
    double compressorGain (const double* z);

    std::array<std::vector<std::complex<double>>, numChannels> referenceSpectra;
    std::array<std::vector<std::complex<double>>, numChannels> referenceSynthesisSpectra;
    std::array<bool, numChannels> referencePending {};
    std::array<bool, numChannels> referenceSynthesising {};
    std::array<int, numChannels> referenceTap {};
    /** The next block is the first since preparation: it starts at the targets. */
    bool referenceStarting = false;
    /** A band of the channel was designed again since the last block. */
    std::array<bool, numChannels> refreshRequested {};
    /** Every spectrum is made afresh at the next block, as after a preparation. */
    bool refreshAllSpectra = true;

    WorkingValues current {};
    std::array<std::vector<double>, numChannels> activeKernel, nextKernel;
    std::array<std::array<double, 10>, numChannels> filterState {};
    double expanderEnvelope = 0.0, compressorEnvelope = 0.0, limiterEnvelope = 1.0;
    int firLength = 0, fftSize = 0, firCentre = 0, lookahead = 0;
    std::unique_ptr<OSK::DSP::CircularBuffer> preDelay, firHistory, limiterLookahead, limiterPeakHistory, limiterPostDelay, dryDelay;
};

} // namespace KelvaneTest
