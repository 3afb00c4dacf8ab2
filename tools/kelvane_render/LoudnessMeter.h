#pragma once

#include <juce_core/juce_core.h>

#include "ReconstructedPeak.h"

#include <ebur128.h>

#include <limits>
#include <optional>
#include <vector>

namespace KelvaneRender
{
/** What the report says about a signal's level. Silence gives minus infinity. */
struct LoudnessFigures
{
    double integratedLufs = -std::numeric_limits<double>::infinity();
    double loudnessRangeLu = 0.0;
    double samplePeakDb = -std::numeric_limits<double>::infinity();
    double truePeakDb = -std::numeric_limits<double>::infinity();
    double reconstructedPeakDb = -std::numeric_limits<double>::infinity(); ///< see ReconstructedPeakMeter
};

/** How a one-channel signal counts: as one channel, as BS.1770 and every platform's meter
    measure a mono file, or as dual mono, the same signal on two speakers (3.01 LU louder). */
enum class MonoLoudness
{
    singleChannel,
    dualMono
};

/** Which figures a LoudnessMeter works out. BS.1770's true peak costs as much as everything else
    together, so a search that renders a file several times measures it once, on the output it
    keeps; the reconstruction is what the search needs, and a reading of the true peak alone needs
    nothing else. */
enum class LoudnessReadings
{
    all,
    withoutStandardTruePeak,
    standardTruePeakOnly
};

/** Integrated loudness, loudness range, sample peak and true peak of a whole signal after
    ITU-R BS.1770-4 and EBU R 128, measured by libebur128 (its true peak oversamples 4 times
    below 96 kHz). Beside BS.1770's true peak it gives the peak of a near-ideal reconstruction,
    the level that a true-peak limit holds to.
*/
class LoudnessMeter
{
public:
    /** A meter for one or two channels at a sample rate; throws RenderError if libebur128
        refuses them. */
    LoudnessMeter (int numChannels, double sampleRate, MonoLoudness mono = MonoLoudness::singleChannel,
                   LoudnessReadings readings = LoudnessReadings::all);
    ~LoudnessMeter();

    /** Forgets everything added and starts a new signal, keeping the reconstruction's filter,
        whose design is the costly part of setting a meter up. */
    void restart();

    /** Adds frames given as one array per channel. */
    void addFrames (const double* const* channels, int numFrames);

    /** The figures of everything added; those not measured stay minus infinity. This ends the
        signal: frames cannot be added afterwards, until restart(). */
    [[nodiscard]] LoudnessFigures getFigures();

    [[nodiscard]] LoudnessReadings getReadings() const noexcept { return readings; }

private:
    void startState();

    ebur128_state* state = nullptr;
    int channels;
    double rate;
    MonoLoudness mono;
    LoudnessReadings readings;
    std::vector<double> interleaved;
    std::optional<ReconstructedPeakMeter> reconstruction;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoudnessMeter)
};

/** 20·log10 of an amplitude, minus infinity for zero. */
[[nodiscard]] double amplitudeToDecibels (double amplitude) noexcept;

} // namespace KelvaneRender
