#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

namespace KelvaneRender
{
/** The true peak of ITU-R BS.1770-4 (Annex 2): the highest magnitude of the signal oversampled
    4 times below 96 kHz and twice below 192 kHz (at 192 kHz and above, the sample peak), by a
    49-tap Hann-windowed sinc interpolator. This is the interpolator libebur128 uses, so the
    readings are the ones the report has always given (the same within single precision, in
    which libebur128 works), at a fraction of the cost: the interpolator runs as one short filter
    per phase over whole runs of samples.

    The signal is read as it comes, with silence before it and nothing after, as a meter on a
    stream reads it.
*/
class StandardTruePeakMeter
{
public:
    /** A meter for one or two channels at a sample rate. */
    StandardTruePeakMeter (int numChannels, double sampleRate);

    /** Forgets everything added. */
    void restart();

    /** Adds frames given as one array per channel. */
    void addFrames (const double* const* channels, int numFrames);

    /** The highest magnitude of the oversampled signal so far over all channels (linear, 0 for
        silence). */
    [[nodiscard]] double getPeak() const noexcept { return peak; }

    /** How many times the signal is oversampled at this meter's rate (1: not at all). */
    [[nodiscard]] int getOversampling() const noexcept { return factor; }

    static constexpr int interpolatorTaps = 49;

private:
    void addRun (size_t channel, const double* samples, int count);

    int numChannels;
    int factor;
    int historyLength; ///< the samples before a run that the longest phase reaches back to
    double peak = 0.0;
    double tapMagnitudeSum = 0.0; ///< the largest sum of one phase's tap magnitudes

    /** Phase p's taps, newest sample first: it weighs sample n − i by taps[p][i] for the value at
        n + p/factor. */
    std::vector<std::vector<double>> phases;

    /** Each channel's last samples, then the run being worked on. */
    std::array<std::vector<double>, 2> work;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandardTruePeakMeter)
};

} // namespace KelvaneRender
