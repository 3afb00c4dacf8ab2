#pragma once

#include "osk_dsp/CircularBuffer.h"
#include "osk_dsp/SlidingWindowMax.h"
#include "plugin/dsp/StageChunk.h"
#include "plugin/dsp/WorkingValueSlice.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace OSK
{
/** The look-ahead brick-wall limiter: the input is driven, the largest driven sample of either
    channel over the look-ahead window L sets the gain, averaged over the last L window peaks so
    the reduction fades in, and the gain falls back with the release. Its output never exceeds
    the ceiling, and it is late by `latency` samples at every rate. Its working values are the
    drive, the ceiling, the output gain and the bypass weight, in that order. */
class LookaheadLimiter
{
public:
    static constexpr size_t numValues = 4;
    using Values = WorkingValueSlice<numValues>;
    static constexpr int latency = 1152;
    static constexpr int maxLookahead = 1152;

    LookaheadLimiter();
    ~LookaheadLimiter();

    /** The look-ahead L in samples at a rate: 3 ms, at least 1 and at most 1152. */
    [[nodiscard]] static int lookaheadFor (double sampleRate) noexcept;

    /** Sizes the delay lines for a rate and a number of channels (before playback). */
    void prepare (double sampleRate, int numChannels);

    /** Empties the lines and puts the envelope at `ceiling`, where it rests with no reduction
        (audio thread, or before playback). */
    void reset (double ceiling) noexcept;

    /** Starts the envelope at `ceiling` again without touching the lines (audio thread). */
    void restartEnvelope (double ceiling) noexcept;

    /** Limits a chunk of both channels: `glide` takes the working values one sample at a time
        while they move, else their current values serve the whole chunk. `out` may be `in`
        (audio thread). */
    void process (const double* in0, const double* in1, double* out0, double* out1, int numSamples, Values& values,
                  bool glide) noexcept;

    /** The release one-pole coefficient (audio thread, between blocks). */
    void setRelease (double coefficient) noexcept { release = coefficient; }
    [[nodiscard]] double getRelease() const noexcept { return release; }

    [[nodiscard]] double getEnvelope() const noexcept { return envelope; }
    [[nodiscard]] int getLookahead() const noexcept { return lookahead; }

    /** The gain of every sample of the last chunk, bypass blend included (for the meters). */
    [[nodiscard]] const double* getGains() const noexcept { return gain.data(); }

    /** The delay lines, for checking their sizes. */
    [[nodiscard]] const DSP::CircularBuffer& getLookaheadLine() const noexcept { return *lookaheadLine; }
    [[nodiscard]] const DSP::CircularBuffer& getPeakHistory() const noexcept { return *peakHistory; }
    [[nodiscard]] const DSP::CircularBuffer& getPostDelay() const noexcept { return *postDelay; }

private:
    /** Each sample's ceiling, bypass weight, output gain and drive. */
    void takeValues (int numSamples, Values& values, bool glide) noexcept;
    /** Drives the input into `driven` and keeps the largest magnitude of the look-ahead window. */
    void driveAndFindPeaks (const double* in0, const double* in1, int numSamples) noexcept;
    /** The mean of the last L window peaks, for every sample, in `gain`. */
    void averageWindowPeaks (int numSamples) noexcept;
    /** The envelope over the averages in `gain`, in place. */
    void followEnvelope (int numSamples) noexcept;
    /** Delays the driven input by the look-ahead, applies the gain, and adds the post delay. */
    void applyGain (double* out0, double* out1, int numSamples) noexcept;

    std::unique_ptr<DSP::CircularBuffer> lookaheadLine;
    std::unique_ptr<DSP::CircularBuffer> peakHistory;
    std::unique_ptr<DSP::CircularBuffer> postDelay;

    /** The largest driven sample of either channel over the look-ahead window. */
    DSP::SlidingWindowMax windowMax;
    int lookahead = 0;
    double release = 1.0;
    double envelope = 1.0;

    /** The release envelope's current run of up to four steps: the envelope before it, the run's
        map so far (x ↦ max (alpha, q^steps·x + beta)), the release it was made with and its length. */
    struct EnvelopeRun
    {
        double start = 1.0, alpha = 0.0, beta = 0.0, release = 0.0;
        int steps = 0;
    };
    EnvelopeRun envelopeRun;

    /** The sum of the window peaks in peakHistory, and the samples since it was last summed afresh. */
    double peakSum = 0.0;
    int peakSumAge = 0;

    bool bypassed = false;
    StereoChunk driven {};
    ChunkArray gain {};
    ChunkArray outputGain {};
    ChunkArray ceiling {};
    ChunkArray blend {};
    ChunkArray drive {};
    ChunkArray peaks {};
    ChunkArray leaving {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookaheadLimiter)
};

} // namespace OSK
