#pragma once

#include "plugin/dsp/StageChunk.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>

namespace OSK
{
/** The chain's metering: the peak after each stage, the stages' gains (the compressor's and the
    limiter's also held, falling back slowly), the output's mean squares, correlation and balance,
    with their ballistics, and the display values the editor and the host read. The audio thread
    updates running accumulators a chunk at a time and publishes them at the end of every block. */
class ChainMeters
{
public:
    static constexpr int numMeters = 17;
    static constexpr int numHostMeters = 3;

    /** The accumulators: peaks after each stage, the stages' gains, the output's mean squares,
        correlation and balance. */
    template <typename Value>
    struct Accumulators
    {
        std::array<Value, 2> peakAfterExpander {};
        Value expanderGain {};
        std::array<Value, 2> peakAfterEqualiser {};
        std::array<Value, 2> peakAfterCompressor {};
        Value compressorGainHold {};
        Value compressorGain {};
        std::array<Value, 2> peakAfterLimiter {};
        Value limiterGainHold {};
        Value limiterGain {};
        std::array<Value, 2> outputPeak {};
        std::array<Value, 2> outputMeanSquare {};
        Value correlation {};
        Value balance {};
    };

    using Readings = Accumulators<double>;

    /** The points of the chain with a peak meter. */
    enum class Point
    {
        afterExpander,
        afterEqualiser,
        afterCompressor,
        afterLimiter
    };

    /** Works out the ballistics for a rate (before playback). */
    void prepare (double sampleRate) noexcept;

    /** Every meter at rest, unity gain, and published (audio thread, or before playback). */
    void reset() noexcept;

    /** Makes the running values the ones the meters read (audio thread, at the end of a block). */
    void publish() noexcept;

    /** Takes in a chunk of both channels at a point of the chain (audio thread). */
    void takePeaks (Point point, const double* channel0, const double* channel1, int numSamples) noexcept;

    /** Takes in the gains of a chunk: the expander shows its last, the compressor and the limiter
        their last and their held gain (audio thread). */
    void takeExpanderGains (const double* gains, int numSamples) noexcept;
    void takeCompressorGains (const double* gains, int numSamples) noexcept;
    void takeLimiterGains (const double* gains, int numSamples) noexcept;

    /** Takes in a chunk of the output: its peaks, mean squares, correlation and balance (audio thread). */
    void takeOutput (const double* channel0, const double* channel1, int numSamples) noexcept;

    /** The published display value of a meter, 0..1 in single precision; the stage meters show 0
        while the chain is off (any thread). */
    [[nodiscard]] double getMeterValue (int meterIndex, bool chainOn) const noexcept;

    /** The published gain reduction of the expander, compressor or limiter, 0 for none and 1
        for full, as the host shows it (any thread). */
    [[nodiscard]] double getHostMeterValue (int hostMeterIndex, bool chainOn) const noexcept;

    /** The display value of a meter for a set of readings. */
    [[nodiscard]] static double displayValueOf (int meterIndex, const Readings& readings) noexcept;

    /** The running values, as the audio thread left them. */
    [[nodiscard]] const Readings& getRunning() const noexcept { return running; }

    /** The published values, each field as published at the end of a block (a reader on another
        thread may see fields of two consecutive blocks). */
    [[nodiscard]] Readings getPublished() const noexcept;

    [[nodiscard]] double getPeakDecay() const noexcept { return peakDecay; }
    [[nodiscard]] double getGainReturn() const noexcept { return gainReturn; }
    [[nodiscard]] double getMeanSquareSmoothing() const noexcept { return meanSquareSmoothing; }
    [[nodiscard]] double getBalanceSmoothing() const noexcept { return balanceSmoothing; }

private:
    /** The smallest of every gain raised by the return over the samples after it, and of the old
        hold raised over the run: min (g, H·return) per sample, at the end of the run. */
    [[nodiscard]] double heldGain (double held, const double* gains, int numSamples) const noexcept;
    void takePeaksInto (std::array<double, 2>& peaks, const double* channel0, const double* channel1, int numSamples) noexcept;
    /** What the output's ballistics take in, which depends on the samples alone. */
    void squaresAndSigns (const double* channel0, const double* channel1, int numSamples) noexcept;
    /** The mean squares', correlation's and balance's glides over the chunk. */
    void glideOutputBallistics (int numSamples) noexcept;

    double peakDecay = 0.0;
    double gainReturn = 0.0;
    double meanSquareSmoothing = 1.0;
    double balanceSmoothing = 1.0;

    /** peakDecay and gainReturn to the powers 0 .. chunk size, made by repeated multiplication. */
    std::array<double, stageChunkSize + 1> peakDecayPowers {};
    std::array<double, stageChunkSize + 1> gainReturnPowers {};
    /** The same powers from the highest down, 255 .. 0, so that the weights of a chunk's samples
        run forward in memory: a chunk of n samples takes the last n. */
    std::array<double, stageChunkSize> peakDecayPowersDown {};
    std::array<double, stageChunkSize> gainReturnPowersDown {};

    Readings running;
    Accumulators<std::atomic<double>> published;

    ChunkArray squares0 {}, squares1 {}, signs {};
};

} // namespace OSK
