#pragma once

#include "osk_base_processor/BaseDsp.h"
#include "plugin/dsp/ChainMeters.h"
#include "plugin/dsp/Compressor.h"
#include "plugin/dsp/Expander.h"
#include "plugin/dsp/LookaheadLimiter.h"
#include "plugin/dsp/MidSideEqualiser.h"
#include "plugin/dsp/PowerMix.h"
#include "plugin/dsp/StageChunk.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>

namespace OSK
{
/** The Kelvane engine: expander, two-channel equaliser, compressor and look-ahead limiter, in
    double precision with a fixed latency of 2689 samples. It conducts the stages (plugin/dsp)
    over chunks of up to 256 samples and keeps what they share: the working values and the
    parameter mapping.

    Nearly every quantity the audio path uses is a working value: a target set when a parameter
    changes and a current value that glides toward it with a 50 ms one-pole once per sample, so
    that no change clicks. Each stage reads and glides its own slice of the table. The audio side
    (preparation, the chunk loop, bypass) lives in KelvaneDsp.cpp and KelvaneDspChain.cpp, the
    parameter side (the mapping rows, the setters and the defaults) in KelvaneDspParameters.cpp
    and KelvaneDspEqualiserMapping.cpp. */
class KelvaneDsp : public BaseDsp
{
public:
    static constexpr int numChannels = 2;
    static constexpr int equaliserLatency = MidSideEqualiser::latency;
    static constexpr int limiterLatency = LookaheadLimiter::latency;
    static constexpr int totalLatency = equaliserLatency + limiterLatency; ///< at every rate and mode
    static constexpr int maxFirLength = FirPath::maxFirLength;
    static constexpr int maxLookahead = LookaheadLimiter::maxLookahead;
    static constexpr int maxParameterIndex = 64;

    /** Indices of the 73 working values; the equaliser addresses its coefficient block by position. */
    enum WorkingValue : int
    {
        power = 0,
        eqMode = 1,
        inMatrix = 2,    ///< four values: first = w2·in0 + w3·in1, second = w4·in0 + w5·in1
        outMatrix = 6,   ///< four values: out0 = w6·eq0 + w7·eq1, out1 = w8·eq0 + w9·eq1
        midBiquads = 10, ///< five sections of five coefficients, first equaliser channel
        sideBiquads = 35,
        midGain = 60,
        sideGain,
        expanderRatio,
        expanderThreshold,
        expanderBypass,
        compressorThreshold,
        compressorSlope,
        compressorMakeup,
        compressorBypass,
        limiterInputGain,
        limiterCeiling,
        limiterOutputGain,
        limiterBypass,
        numWorkingValues
    };

    using WorkingValues = std::array<double, numWorkingValues>;

    /** The equaliser's sizes for a sample rate: FIR length N, DFT size M and centre tap D. */
    using EqualiserSizes = MidSideEqualiser::Sizes;

    [[nodiscard]] static EqualiserSizes equaliserSizesFor (double sampleRate) noexcept { return MidSideEqualiser::sizesFor (sampleRate); }

    /** The limiter's look-ahead L in samples: 3 ms, at most 1152. */
    [[nodiscard]] static int lookaheadFor (double sampleRate) noexcept { return LookaheadLimiter::lookaheadFor (sampleRate); }

    explicit KelvaneDsp (BaseProcessor& owner);
    ~KelvaneDsp() override;

    //==============================================================================
    void prepareToPlay (double newSampleRate, int maximumBlockSize, int numIns, int numOuts) override;
    void releaseResources() override;
    void parameterChanged (int index, float value) override;
    void processFloat (int numSamples, const float* const* inputs, float* const* outputs) noexcept override;
    void processDouble (int numSamples, const double* const* inputs, double* const* outputs) noexcept override;
    void processBypassedFloat (int numSamples, const float* const* inputs, float* const* outputs) noexcept override;
    void processBypassedDouble (int numSamples, const double* const* inputs, double* const* outputs) noexcept override;
    [[nodiscard]] double getMeterValue (int meterIndex) const noexcept override;
    [[nodiscard]] double getHostMeterValue (int hostMeterIndex) const noexcept override;

    //==============================================================================
    /** Designs one equaliser band from the normalised value of its gain parameter and refreshes
        the channel's spectrum (audio thread, between blocks; preparation). */
    void setEqualiserBand (int channel, int band, bool bypassed, float value);

    /** Sets one equaliser channel's output gain from the normalised value of its gain parameter. */
    void setEqualiserGain (int channel, bool bypassed, float value) noexcept;

    /** Sets the input and output matrices for left/right or mid/side and the two solos. */
    void setSolo (bool midSide, bool firstSolo, bool secondSolo) noexcept;

    /** Kernel maintenance for one sample, before the equaliser runs it: starts, moves on or
        installs each channel's pending kernel. Never waits (audio thread). */
    void processFIRUpdate() noexcept;

    /** Runs both equaliser channels for one sample, without gliding: in[0], in[1] after the
        input matrix, out delayed by 1537 samples in either mode (audio thread). */
    void processEQ (const double* in, double* out) noexcept;

    //==============================================================================
    /** Sets the compressor threshold from its normalised value, and the automatic make-up with it. */
    void setCompressorThresh (float value) noexcept;

    /** Sets the compressor slope from the normalised ratio, and the automatic make-up with it. */
    void setCompressorRatio (float value) noexcept;

    /** Switches the automatic make-up on (the choice index 1) or back to the manual make-up. */
    void setCompressorAutoGain (float value) noexcept;

    /** The limiter for one sample at the current working values, without gliding; out is
        delayed by 1152 samples at every rate (audio thread). */
    void processLimiter (const double* in, double* out) noexcept;

    /** Puts every target and time coefficient at the values the parameter defaults give. */
    void setDefaultParameters();

    /** Puts every working value at its target at once, as a long-finished glide leaves them
        (audio thread, or while stopped; for analysis and tests). */
    void settleWorkingValues() noexcept { currentValues = targetValues; }

    /** An input sample as the chain takes it in. A faulty upstream plug-in can send NaN or
        infinities; one of them in a detector, a filter state or the limiter's history would
        silence the output for good, so it enters as silence. Finite samples are limited to about
        +120 dBFS, far beyond any real signal yet small enough that no square or sum of the chain
        can overflow. */
    [[nodiscard]] static double sanitisedInput (double x) noexcept
    {
        return std::isfinite (x) ? std::clamp (x, -inputLimit, inputLimit) : 0.0;
    }

    /** The largest magnitude an input sample keeps. */
    static constexpr double inputLimit = 1.0e6;

    /** The one-pole coefficient of a time constant in seconds at the current rate (1 before preparation). */
    [[nodiscard]] double timeCoefficient (double seconds) const noexcept;

    //==============================================================================
    /** Where the signal entering the limiter goes or comes from, for an offline renderer that
        plays one file through the chain several times with nothing but the limiter's settings
        changed. That signal does not depend on them, so one pass can keep it and the others can
        start from it, running only the limiter and what follows it (the "Power" mix and the
        output meters); the expander's and compressor's meters then stay where they were. The
        arrays hold one stereo sample for each sample the chain runs, from the block's first on.
        Hosts never set it. */
    struct LimiterInputTap
    {
        enum class Direction
        {
            none,   ///< the whole chain runs
            keep,   ///< the whole chain runs, and what enters the limiter is copied out
            replay  ///< what enters the limiter is read in; the stages before it stand still
        };

        Direction direction = Direction::none;
        std::array<double*, numChannels> samples {};
    };

    /** Sets the tap for the next block; it moves along the arrays as the block runs. */
    void setLimiterInputTap (const LimiterInputTap& tap) noexcept { limiterInputTap = tap; }

    //==============================================================================
    /** What the engine holds, read-only (any thread while stopped; the audio thread while playing). */
    [[nodiscard]] const WorkingValues& getCurrentValues() const noexcept { return currentValues; }
    [[nodiscard]] const WorkingValues& getTargetValues() const noexcept { return targetValues; }
    /** The last raw value received for each parameter index. */
    [[nodiscard]] const std::array<float, maxParameterIndex>& getReceivedValues() const noexcept { return receivedValues; }
    [[nodiscard]] double getSmoothingCoefficient() const noexcept { return smoothingCoefficient; }
    [[nodiscard]] bool isPowerOn() const noexcept { return powerOn.load (std::memory_order_relaxed); }

    [[nodiscard]] const Expander& getExpander() const noexcept { return expander; }
    [[nodiscard]] const MidSideEqualiser& getEqualiser() const noexcept { return equaliser; }
    [[nodiscard]] const Compressor& getCompressor() const noexcept { return compressor; }
    [[nodiscard]] const LookaheadLimiter& getLimiter() const noexcept { return limiter; }
    [[nodiscard]] const PowerMix& getPowerMix() const noexcept { return powerMix; }
    [[nodiscard]] const ChainMeters& getMeters() const noexcept { return meters; }

private:
    [[nodiscard]] bool isPrepared() const noexcept;
    void resetRunningState() noexcept;
    /** Empties every delay line and state of the chain but the dry delay. */
    void resetChainState() noexcept;
    /** Puts every working value at its target, the limiter's envelope where preparation puts
        it, and each channel's kernel, synthesised from its spectrum, in place: the chain starts
        with the settings it holds, not gliding toward them. */
    void startFromTargets() noexcept;
    /** Before the first block after a preparation or a host bypass, which follow the parameter
        push: starts the chain as startFromTargets says, and after a bypass from scratch. */
    void beginBlockAfterPauses() noexcept;

    /** The working values of one stage, smoothed together. */
    struct SmoothingGroup
    {
        int index, first, last;
    };

    static constexpr SmoothingGroup outputGroup { 0, power, power };
    static constexpr SmoothingGroup equaliserGroup { 1, eqMode, sideGain };
    static constexpr SmoothingGroup expanderGroup { 2, expanderRatio, expanderBypass };
    static constexpr SmoothingGroup compressorGroup { 3, compressorThreshold, compressorBypass };
    static constexpr SmoothingGroup limiterGroup { 4, limiterInputGain, limiterBypass };
    static constexpr std::array<SmoothingGroup, 5> smoothingGroups { outputGroup, equaliserGroup, expanderGroup,
                                                                     compressorGroup, limiterGroup };

    /** A stage's slice of the working values for this block. */
    template <size_t numValues>
    [[nodiscard]] WorkingValueSlice<numValues> sliceOf (SmoothingGroup group) noexcept
    {
        static_assert (numValues > 0);
        jassert (group.last - group.first + 1 == static_cast<int> (numValues));
        const auto first = static_cast<size_t> (group.first);
        return { currentValues.data() + first, targetValues.data() + first, smoothingCoefficient,
                 groupAtRest[static_cast<size_t> (group.index)] };
    }

    template <typename Sample>
    void processChain (int numSamples, const Sample* const* inputs, Sample* const* outputs) noexcept;
    /** Every stage over one chunk, in the chain's order, in place in `signal`. */
    void processChunk (int numSamples) noexcept;
    /** The expander, equaliser and compressor over one chunk, or the tap's signal instead. */
    void processStagesBeforeLimiter (int numSamples) noexcept;
    [[nodiscard]] bool smoothingChangesNothing (SmoothingGroup group) const noexcept;
    void seedReceivedValues() noexcept;
    void setAutoMakeup (float thresholdValue, double ratio) noexcept;
    [[nodiscard]] bool equaliserParameterChanged (int index, float value);
    void setEqualiserDefaults();

    template <typename Sample>
    void processBypassed (int numSamples, const Sample* const* inputs, Sample* const* outputs) noexcept;

    std::atomic<bool> powerOn { true };
    std::array<float, maxParameterIndex> receivedValues {};
    double smoothingCoefficient = 1.0;
    WorkingValues currentValues {};
    WorkingValues targetValues {};

    Expander expander;
    MidSideEqualiser equaliser;
    Compressor compressor;
    LookaheadLimiter limiter;
    PowerMix powerMix;
    ChainMeters meters;

    /** The signal as it passes the stages, in place: input, after expander, ... output. */
    StereoChunk signal {};

    LimiterInputTap limiterInputTap;

    /** The next chain block is the first since preparation. */
    bool startPending = false;
    /** The host bypassed the chain since its last block: its lines hold audio from before. */
    bool resumePending = false;
    /** Going into a host bypass, the chain fades out until its weight is below this (−80 dB),
        then only the dry path runs. */
    static constexpr double bypassFadeFloor = 1.0e-4;
    /** Per smoothing group: every value has arrived where the glide leaves it, so this block skips it. */
    std::array<bool, smoothingGroups.size()> groupAtRest {};
    /** Every equaliser value but the mode's crossfade weight is at rest this block. After a
        switch to IIR the weight nears 0 for half a minute without ever settling, so this keeps
        the equaliser running a chunk at a time meanwhile. */
    bool equaliserAtRestButMode = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KelvaneDsp)
};

} // namespace OSK
