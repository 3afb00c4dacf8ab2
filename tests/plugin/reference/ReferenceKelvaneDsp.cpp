/*
 * Runs the reference chain sample by sample. On each block, band redesigns first become new
 * complex spectra. On the first block after preparation, the working values jump to their targets
 * and each pending kernel is built whole. After that, each sample advances kernel synthesis by one
 * tap, smooths the working values, and passes the audio through expander gain, an input matrix,
 * the equaliser, an output matrix, compressor gain and the limiter, then crossfades with a delayed
 * dry copy. prepareToPlay creates and sizes the delay lines, so it must run before any processing.
 */
#include "ReferenceKelvaneDsp.h"

#include "plugin/KelvaneParameters.h"
#include "support/BiquadSpectrum.h"

#include <algorithm>
#include <cmath>

namespace KelvaneTest
{
namespace
{
    // A level floor of 2^-52, about -313 dB, so log10 never sees zero and a silent envelope reads
    // as a finite, very low level.
    constexpr double floor52 = 2.220446049250313e-16;

    // Soft knee 2·ln(1+e^(δ/2)): near 0 for large negative δ, near δ for large positive δ, and
    // 2·ln 2 ≈ 1.39 dB at δ = 0.
    double knee (double delta) { return 2.0 * std::log (1.0 + std::exp (delta / 2.0)); }

    // Non-finite input becomes 0 and finite input is clamped to ±1e6 before it reaches the
    // envelopes or the filter state.
    double sanitised (double x) { return std::isfinite (x) ? std::clamp (x, -1.0e6, 1.0e6) : 0.0; }
} // namespace

void ReferenceKelvaneDsp::prepareToPlay (double newSampleRate, int maximumBlockSize, int numIns, int numOuts)
{
    // The engine prepares first, so the FIR and limiter sizes read next match this rate.
    OSK::KelvaneDsp::prepareToPlay (newSampleRate, maximumBlockSize, numIns, numOuts);

    const auto& fir = getEqualiser().getFirPath();
    firLength = fir.getFirLength();
    fftSize = fir.getFftSize();
    firCentre = fir.getCentre();
    lookahead = getLimiter().getLookahead();

    using OSK::DSP::CircularBuffer;
    // Creates the line if it is absent, resizes it and clears it, so each preparation starts from
    // silence.
    const auto line = [] (std::unique_ptr<CircularBuffer>& l, int channels, int length)
    {
        if (l == nullptr)
            l = std::make_unique<CircularBuffer>();

        l = CircularBuffer::realloc (l, channels, length);
        l->clear();
    };

    // The pre-delay and the FIR's centre tap together make up equaliserLatency.
    line (preDelay, numChannels, equaliserLatency - firCentre);
    line (firHistory, numChannels, firLength);
    line (limiterLookahead, numChannels, lookahead);
    line (limiterPeakHistory, 1, lookahead);
    line (limiterPostDelay, numChannels, limiterLatency + 1 - lookahead);
    // The dry copy is delayed by the whole chain's latency, so it lines up with the processed
    // signal at the final crossfade.
    line (dryDelay, numChannels, totalLatency);

    for (size_t c = 0; c < numChannels; ++c)
    {
        // Flat: a unit impulse at the centre tap, until the first synthesis.
        activeKernel[c].assign (static_cast<size_t> (firLength), 0.0);
        activeKernel[c][static_cast<size_t> (firCentre)] = 1.0;
        nextKernel[c] = activeKernel[c];
        filterState[c].fill (0.0);
    }

    expanderEnvelope = compressorEnvelope = 0.0;
    // Forces a new spectrum for every channel on the first block, and referenceStarting makes that
    // block start at the targets.
    refreshAllSpectra = true;
    referencePending.fill (false);
    referenceSynthesising.fill (false);
    referenceTap.fill (0);
    referenceStarting = true;
}

void ReferenceKelvaneDsp::parameterChanged (int index, float value)
{
    OSK::KelvaneDsp::parameterChanged (index, value);

    // The rows that design a band: its gain, its bypass and the channel's bypass. Each of them
    // refreshes the channel's spectrum, and the engine then synthesises a kernel, even when the
    // sections come out as they were.
    if (index < OSK::MHiShlf || index > OSK::SideSolo)
        return;

    // Each channel covers 14 rows from MHiShlf on, the second channel starting at SHiShlf.
    const int channel = index < OSK::SHiShlf ? 0 : 1;
    const int offset = index - (OSK::MHiShlf + 14 * channel);

    // Offsets 0–4, 6–10 and 12 ask for a refresh; offsets 5, 11 and 13 do not, so MHiShlf + 11
    // leaves channel 0's spectrum as it is.
    if (offset < 5 || (offset >= 6 && offset <= 10) || offset == 12)
        refreshRequested[static_cast<size_t> (channel)] = true;
}

void ReferenceKelvaneDsp::startAtTargets()
{
    // The first block after preparation starts with the values the host has pushed: no glide,
    // and each kernel complete from its spectrum.
    current = getTargetValues();
    // The envelope starts at the ceiling, so the limiter's gain h / envelope starts at exactly 1.
    limiterEnvelope = getTargetValues()[limiterCeiling];

    const double* window = getEqualiser().getFirPath().getKernelWindow();

    for (int c = 0; c < numChannels; ++c)
    {
        const auto slot = static_cast<size_t> (c);

        if (! referencePending[slot])
            continue;

        // Builds the whole windowed kernel at once, not one tap per sample.
        for (int n = 0; n < firLength; ++n)
            activeKernel[slot][static_cast<size_t> (n)] = OSK::DSP::idft (referenceSpectra[slot], n) * window[n];

        // Clearing both flags keeps updateKernelsOneTap from building this same spectrum again tap
        // by tap.
        referencePending[slot] = false;
        referenceSynthesising[slot] = false;
    }
}

void ReferenceKelvaneDsp::takeOverSpectrumRefreshes()
{
    // A channel whose bands were designed again gets a new spectrum: the reference makes its own
    // complex spectrum from the same section targets.
    for (int c = 0; c < numChannels; ++c)
    {
        const auto slot = static_cast<size_t> (c);
        // Each channel's five sections take 25 working values, starting at midBiquads.
        const double* sections = getTargetValues().data() + midBiquads + 25 * c;

        if (! refreshAllSpectra && ! refreshRequested[slot])
            continue;

        refreshRequested[slot] = false;
        referenceSpectra[slot].resize (static_cast<size_t> (fftSize));
        OSK::DSP::biquadCascadeToSpectrum (sections, 5, referenceSpectra[slot], sampleRate,
                                           static_cast<double> (firCentre));
        // A pending spectrum is built into a kernel by startAtTargets on a starting block, or tap
        // by tap otherwise.
        referencePending[slot] = true;
    }

    refreshAllSpectra = false;
}

void ReferenceKelvaneDsp::updateKernelsOneTap()
{
    for (int c = 0; c < numChannels; ++c)
    {
        const auto slot = static_cast<size_t> (c);

        if (! referenceSynthesising[slot])
        {
            if (! referencePending[slot])
                continue;

            // Synthesis works from a copy, so a refresh arriving mid-synthesis waits as pending
            // instead of mixing into the half-built kernel.
            referenceSynthesisSpectra[slot] = referenceSpectra[slot];
            referencePending[slot] = false;
            referenceSynthesising[slot] = true;
            referenceTap[slot] = 0;
        }

        const int n = referenceTap[slot];
        nextKernel[slot][static_cast<size_t> (n)] = OSK::DSP::idft (referenceSynthesisSpectra[slot], n) * getEqualiser().getFirPath().getKernelWindow()[n];
        referenceTap[slot] = n + 1;

        // Only once every tap is built does the new kernel replace the active one, all at once: a
        // kernel of N taps is heard N samples after synthesis starts.
        if (n + 1 >= firLength)
        {
            std::copy (nextKernel[slot].begin(), nextKernel[slot].begin() + firLength, activeKernel[slot].begin());
            referenceSynthesising[slot] = false;
        }
    }
}

void ReferenceKelvaneDsp::equalise (const double* in, double* out)
{
    double fir[2];

    for (int c = 0; c < numChannels; ++c)
    {
        const double delayed = preDelay->pushAndRead (c, in[c]);
        firHistory->writeAtHead (c, delayed);
        fir[c] = delayed;
    }

    // The direct sum runs while FIR mode is targeted or current[eqMode] is still above 1e-6 from a
    // glide; otherwise fir[c] stays the delayed sample, weighted by at most 1e-6.
    if (getTargetValues()[eqMode] == 1.0 || current[eqMode] > 0.000001)
        for (int c = 0; c < numChannels; ++c)
        {
            double sum = 0.0;

            for (int i = 0; i < firLength; ++i)
                sum += activeKernel[static_cast<size_t> (c)][static_cast<size_t> (i)] * firHistory->readBack (c, i);

            fir[c] = sum;
        }

    for (int c = 0; c < numChannels; ++c)
    {
        // The IIR path reads the history at the centre tap, the same delay as the flat kernel.
        double x = firHistory->readBack (c, firCentre);
        auto& state = filterState[static_cast<size_t> (c)];

        for (int s = 0; s < 5; ++s)
        {
            const double* k = current.data() + midBiquads + 25 * c + 5 * s;
            // Each section is transposed direct form II: k[0], k[1] and k[3] weight the input,
            // k[2] and k[4] the output, and two state values carry the rest to the next sample.
            const double y = k[0] * x + state[static_cast<size_t> (2 * s)];
            state[static_cast<size_t> (2 * s)] = k[1] * x - k[2] * y + state[static_cast<size_t> (2 * s + 1)];
            state[static_cast<size_t> (2 * s + 1)] = k[3] * x - k[4] * y;
            x = y;
        }

        // eqMode crossfades from IIR (0) to FIR (1): at 0.25 it gives 0.75 of the IIR path plus
        // 0.25 of the FIR, then applies the channel's gain.
        out[c] = ((fir[c] - x) * current[eqMode] + x) * current[static_cast<size_t> (midGain + c)];
    }

    // Advanced only after every read of this sample.
    firHistory->advance();
}

void ReferenceKelvaneDsp::limit (const double* in, double* out)
{
    const double h = current[limiterCeiling];
    // Bypass is read from the target, so drive and output gain switch at once while the gain blend
    // below glides.
    const bool bypassed = getTargetValues()[limiterBypass] > 0.5;
    const double drive = bypassed ? 1.0 : current[limiterInputGain];
    const int length = lookahead;

    for (int c = 0; c < numChannels; ++c)
        limiterLookahead->writeAtHead (c, in[c] * drive);

    // Starting each peak at the ceiling h keeps the average at least h, and the envelope at least
    // the average, so the gain h / envelope never exceeds 1.
    double m = h;

    for (int c = 0; c < numChannels; ++c)
        for (int k = 0; k < length; ++k)
            m = std::max (m, std::abs (limiterLookahead->readBack (c, k)));

    limiterPeakHistory->writeAtHead (0, m);
    double sum = 0.0;

    for (int k = 0; k < length; ++k)
        sum += limiterPeakHistory->readBack (0, k);

    limiterPeakHistory->advance();
    const double average = sum / length;
    // The envelope rises at once to the average and falls from it by the release coefficient.
    limiterEnvelope = std::max (average, limiterEnvelope + (average - limiterEnvelope) * getLimiter().getRelease());

    const double gain = h / limiterEnvelope;
    const double blended = gain + (1.0 - gain) * current[limiterBypass];
    const double outputGain = bypassed ? 1.0 : current[limiterOutputGain];
    limiterLookahead->advance();

    // The delayed look-ahead sample is gained, then delayed again through the post-delay to the
    // limiter's full latency.
    for (int c = 0; c < numChannels; ++c)
        out[c] = limiterPostDelay->pushAndRead (c, limiterLookahead->readOldest (c) * blended * outputGain);
}

double ReferenceKelvaneDsp::expanderGain (const double* x)
{
    const double p = std::max (std::abs (x[0]), std::abs (x[1]));
    // A one-pole envelope of the louder channel, with the attack coefficient when rising and the
    // release coefficient when falling.
    expanderEnvelope += (p - expanderEnvelope) * (p > expanderEnvelope ? getExpander().getAttack() : getExpander().getRelease());
    const double level = 20.0 * std::log10 (std::max (expanderEnvelope, floor52));
    // Far below the threshold the knee tracks the shortfall, so the gain drops by ratio dB per dB;
    // far above it the knee and the gain reduction go towards 0.
    const double gain = std::pow (10.0, -current[expanderRatio] * knee (current[expanderThreshold] - level) / 20.0);
    return gain + (1.0 - gain) * current[expanderBypass];
}

double ReferenceKelvaneDsp::compressorGain (const double* z)
{
    const double p = std::max (std::abs (z[0]), std::abs (z[1]));
    compressorEnvelope += (p - compressorEnvelope) * (p > compressorEnvelope ? getCompressor().getAttack() : getCompressor().getRelease());
    const double level = 20.0 * std::log10 (std::max (compressorEnvelope, floor52));
    // Far above the threshold the gain in dB approaches the slope times the overshoot: with a
    // slope s and 10 dB over, about 10·s dB.
    const double gain = std::pow (10.0, current[compressorSlope] * knee (level - current[compressorThreshold]) / 20.0);
    const double g = gain * current[compressorMakeup];
    // Makeup is applied before the bypass blend, so a bypass of 1 gives exactly unity.
    return g + (1.0 - g) * current[compressorBypass];
}

template <typename Sample>
void ReferenceKelvaneDsp::process (int numSamples, const Sample* const* inputs, Sample* const* outputs) noexcept
{
    // Refreshes come first, so on a starting block startAtTargets builds kernels from this block's
    // spectra.
    takeOverSpectrumRefreshes();

    if (referenceStarting)
    {
        startAtTargets();
        referenceStarting = false;
    }

    const auto& w = current;
    const auto& targets = getTargetValues();
    const double smoothing = getSmoothingCoefficient();

    for (int i = 0; i < numSamples; ++i)
    {
        updateKernelsOneTap();

        // All working values glide by the same coefficient; after startAtTargets they already sit
        // at their targets.
        for (size_t k = 0; k < numWorkingValues; ++k)
            current[k] += (targets[k] - current[k]) * smoothing;

        const double x[] = { sanitised (static_cast<double> (inputs[0][i])), sanitised (static_cast<double> (inputs[1][i])) };
        const double d[] = { dryDelay->pushAndRead (0, x[0]), dryDelay->pushAndRead (1, x[1]) };

        const double ge = expanderGain (x);
        const double y[] = { x[0] * ge, x[1] * ge };
        // Working values 2–5 form the input matrix and 6–9 the output matrix around the equaliser.
        const double m[] = { w[2] * y[0] + w[3] * y[1], w[4] * y[0] + w[5] * y[1] };
        double e[2];
        equalise (m, e);
        const double z[] = { w[6] * e[0] + w[7] * e[1], w[8] * e[0] + w[9] * e[1] };
        const double gc = compressorGain (z);
        const double u[] = { z[0] * gc, z[1] * gc };
        double l[2];
        limit (u, l);

        for (int c = 0; c < numChannels; ++c)
            outputs[c][i] = static_cast<Sample> (d[c] + (l[c] - d[c]) * w[0]);
    }
}

void ReferenceKelvaneDsp::processFloat (int numSamples, const float* const* inputs, float* const* outputs) noexcept
{
    // Float samples are widened to double on input and narrowed back on output; all processing is
    // in double.
    process (numSamples, inputs, outputs);
}

void ReferenceKelvaneDsp::processDouble (int numSamples, const double* const* inputs, double* const* outputs) noexcept
{
    process (numSamples, inputs, outputs);
}

} // namespace KelvaneTest
