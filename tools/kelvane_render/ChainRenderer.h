#pragma once

#include "AtomicFile.h"
#include "AudioInput.h"
#include "ChainSettings.h"
#include "LoudnessMeter.h"
#include "OutputFormat.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace KelvaneRender
{
/** The largest gain reduction of each dynamics stage in dB (positive), or nothing when the
    stage is bypassed or the chain switched off. */
struct StageReductions
{
    std::optional<double> expanderDb, compressorDb, limiterDb;
};

/** The signal entering the limiter over a whole pass, kept by the first pass of a file for the
    next ones. Passes that differ only in the limiter's drive and ceiling and the output gain
    give the limiter the same signal, so they start from it and skip the stages before it (see
    OSK::KelvaneDsp::LimiterInputTap): their output is the same, bit for bit, as that of a pass
    that runs the whole chain. */
struct LimiterInputStore
{
    std::array<std::vector<double>, 2> samples;
    bool filled = false;

    /** The expander's and compressor's reductions, which the passes starting from the store
        cannot measure: those of the pass that filled it. */
    std::optional<double> expanderDb, compressorDb;
};

/** How one pass renders a file. */
struct PassRequest
{
    const ChainSettings* settings = nullptr;
    AudioInput* input = nullptr;
    OutputFormat format;
    bool latencyCompensation = true;
    bool dither = true;
    std::uint64_t ditherSeed = 0;
    MonoLoudness monoLoudness = MonoLoudness::singleChannel;

    /** Replace the settings' limiter drive ("LGain") and ceiling ("LCeil"), normalised. */
    std::optional<float> limiterDrive, limiterCeiling;

    /** A gain after the chain, before dither and quantisation, in dB: it scales loudness and
        peaks exactly, which the plug-in's own controls cannot do below a drive of 0 dB. */
    double outputGainDb = 0.0;

    /** Where the output goes; null to measure only. */
    AtomicAudioFile* destination = nullptr;

    /** The meter of the output, restarted for this pass, when several passes share one (see
        LoudnessMeter::restart); without it the pass makes one that measures everything. */
    LoudnessMeter* outputMeter = nullptr;

    /** Where the pass keeps the limiter's input or, once kept, starts from it; null to run the
        whole chain. The passes that share a store must share their settings but for the limiter
        overrides and the output gain. */
    LimiterInputStore* limiterInput = nullptr;

    /** Measure the input too (once per file is enough). */
    bool measureInput = false;

    /** Told the fraction done now and then (0..1). */
    std::function<void (double)> progress;
};

/** What one pass measured. */
struct PassResult
{
    LoudnessFigures output;
    std::optional<LoudnessFigures> input;
    StageReductions reductions;
    juce::int64 clippedSamples = 0; ///< beyond full scale in a fixed-point output
};

/** The number of samples the renderer hands the processor at a time. The stage meters are read
    between blocks, so short blocks miss little: the held compressor and limiter gains drift back
    by at most 0.015 dB over a block at 44.1 kHz. The output does not depend on the block size,
    and blocks this short cost no measurable time next to the chain's work. */
inline constexpr int renderBlockSize = 64;

/** Renders a file once through a fresh KelvaneProcessor, hosted as a host bounces a track: the
    settings applied through the plug-in's state and prepared, so that it starts from rest with
    every parameter at its value, then fed the file in blocks in double precision (from the
    limiter on, where the request's store holds what enters it). With latency compensation the first 2689 output samples are dropped and
    the input is followed by as much silence, so the output lines up with the input and is
    just as long; without it the output is what a host records over the file's length. The
    output is given the output gain, quantised to the file's sample format, measured and written.
    Throws RenderError on a read or write failure or an interrupt.
*/
[[nodiscard]] PassResult renderPass (const PassRequest& request);

} // namespace KelvaneRender
