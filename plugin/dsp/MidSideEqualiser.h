#pragma once

#include "osk_dsp/CircularBuffer.h"
#include "plugin/dsp/FirPath.h"
#include "plugin/dsp/StageChunk.h"
#include "plugin/dsp/WorkingValueSlice.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace OSK
{
/** The two-channel equaliser: an input matrix (left/right or mid/side), per channel five biquad
    sections (the IIR path) and the linear-phase FIR path, crossfaded by the mode's weight, a
    channel gain, and the output matrix, which also carries the solos. Both paths are late by
    `latency` samples in either mode: the input goes through a pre-delay and then the FIR
    history, and the IIR path reads from that history's centre tap.

    Its working values, addressed from 0 (the engine's table holds them from "eqMode" on): the
    mode's weight (1 = FIR), the input and output matrices (four each), the two channels' five
    sections of five coefficients, and the two channel gains. */
class MidSideEqualiser
{
public:
    static constexpr int latency = 1537;

    enum Value : size_t
    {
        mode = 0,
        inMatrix = 1,   ///< first = v1·in0 + v2·in1, second = v3·in0 + v4·in1
        outMatrix = 5,  ///< out0 = v5·eq0 + v6·eq1, out1 = v7·eq0 + v8·eq1
        firstSections = 9,
        secondSections = 34,
        firstGain = 59,
        secondGain = 60,
        numValues
    };

    using Values = WorkingValueSlice<numValues>;

    /** The sizes for a sample rate: FIR length N, DFT size M and centre tap D. */
    struct Sizes
    {
        int firLength;
        int fftSize;
        int centre;
    };

    [[nodiscard]] static Sizes sizesFor (double sampleRate) noexcept;

    MidSideEqualiser();
    ~MidSideEqualiser();

    /** Sizes the lines, spectra and convolvers for a rate and a number of channels (before playback). */
    void prepare (double sampleRate, int numChannels);

    /** Empties the lines and the filters, and marks both kernels for synthesis (audio thread, or
        before playback). */
    void reset() noexcept;

    /** Designs one band into the targets for the normalised value of its gain parameter, and
        refreshes the channel's spectrum once there is a rate (audio thread, between blocks). */
    void setBand (double* targets, int channel, int band, bool bypassed, float value) noexcept;

    /** Sets one channel's gain target from the normalised value of its gain parameter. */
    static void setGain (double* targets, int channel, bool bypassed, float value) noexcept;

    /** Sets the matrices' targets for left/right or mid/side and the two solos. */
    static void setMatrices (double* targets, bool midSide, bool firstSolo, bool secondSolo) noexcept;

    /** Kernel maintenance for one sample (audio thread). */
    void updateKernels() noexcept { fir.updateKernels(); }

    /** Puts each channel's kernel, synthesised from its spectrum, in place at once (audio thread). */
    void installKernelsNow() noexcept { fir.installKernelsNow(); }

    /** Both channels for one sample between the matrices: in[0], in[1] after the input matrix,
        out delayed by `latency` samples (audio thread). */
    void processSample (const double* in, double* out, const Values& values) noexcept;

    /** Equalises a chunk of both channels in place, matrices included (audio thread).
        `atRestButMode`: every value but the mode's weight is at rest this block. */
    void process (double* y0, double* y1, int numSamples, Values& values, bool atRestButMode) noexcept;

    [[nodiscard]] const FirPath& getFirPath() const noexcept { return fir; }
    [[nodiscard]] const DSP::CircularBuffer& getFirHistory() const noexcept { return *firHistory; }
    [[nodiscard]] const DSP::CircularBuffer& getPreDelay() const noexcept { return *preDelay; }

private:
    [[nodiscard]] static bool firActiveAt (double modeWeight, const Values& values) noexcept;
    /** The mode weight of every sample of the chunk; true if the FIR path is on or off for all of
        them (the glide then stands where the chunk leaves it). */
    [[nodiscard]] bool glideModeOverChunk (int numSamples, Values& values) noexcept;
    /** The chunk while the filters and matrices are at rest; `modeWeights` holds the mode
        crossfade's weight for every sample while it glides, else nullptr. */
    void processSteadyChunk (double* y0, double* y1, int numSamples, Values& values, const double* modeWeights) noexcept;
    /** The chunk while all the values glide; `modeWeights` holds the mode crossfade's weight of
        every sample, and the FIR path is on or off for all of them. */
    void processGlidingChunk (double* y0, double* y1, int numSamples, Values& values, const double* modeWeights) noexcept;
    /** Sample by sample, where the FIR path switches on or off within the chunk. */
    void processSampleBySample (double* y0, double* y1, int numSamples, Values& values) noexcept;
    /** Runs the FIR path, the pre-delay and the FIR history over the chunk's matrixed input; a
        resting FIR path's output is the pre-delayed input if `idleFirTakesInput`. */
    void feedPaths (int numSamples, bool firActive, bool idleFirTakesInput) noexcept;

    double rate = 0.0;
    FirPath fir;
    /** Every input sample passes the pre-delay and then the FIR history, whose centre feeds the IIR path. */
    std::unique_ptr<DSP::CircularBuffer> preDelay;
    std::unique_ptr<DSP::CircularBuffer> firHistory;
    /** The IIR path's state: s1 and s2 of each of the five sections, per channel. */
    std::array<std::array<double, 10>, 2> filterState {};

    /** The chunk on its way: the matrixed (then pre-delayed) input, the FIR path's output and
        the IIR path's, per channel. */
    StereoChunk matrixed {};
    StereoChunk firOut {};
    StereoChunk iirOut {};
    ChunkArray modeWeights {};
    /** The matrices' and gains' values of every sample while they glide. */
    std::array<ChunkArray, 10> glidedValues {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidSideEqualiser)
};

} // namespace OSK
