#pragma once

#include <juce_core/juce_core.h>

#include "GatedLoudness.h"
#include "ReconstructedPeak.h"
#include "StandardTruePeak.h"

#include <limits>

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

/** Integrated loudness, loudness range, sample peak and true peak of a whole signal after
    ITU-R BS.1770-4 and EBU R 128: loudness, range and sample peak measured by GatedLoudnessMeter,
    the true peak by StandardTruePeakMeter (4 times oversampled below 96 kHz). Beside BS.1770's true
    peak it gives the peak of a near-ideal reconstruction, the level that a true-peak limit
    holds to.
*/
class LoudnessMeter
{
public:
    /** A meter for one or two channels at a sample rate; throws RenderError if libsoxr refuses
        them. */
    LoudnessMeter (int numChannels, double sampleRate, MonoLoudness mono = MonoLoudness::singleChannel);

    /** Forgets everything added and starts a new signal, keeping the reconstruction's filter,
        whose design is the costly part of setting a meter up. */
    void restart();

    /** Adds frames given as one array per channel. */
    void addFrames (const double* const* channels, int numFrames);

    /** The figures of everything added. This ends the signal: frames cannot be added
        afterwards, until restart(). */
    [[nodiscard]] LoudnessFigures getFigures();

private:
    GatedLoudnessMeter loudness;
    StandardTruePeakMeter standardTruePeak;
    ReconstructedPeakMeter reconstruction;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoudnessMeter)
};

/** 20·log10 of an amplitude, minus infinity for zero. */
[[nodiscard]] double amplitudeToDecibels (double amplitude) noexcept;

} // namespace KelvaneRender
