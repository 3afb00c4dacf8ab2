#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <limits>
#include <vector>

namespace KelvaneRender
{
/** Integrated loudness (ITU-R BS.1770-4), loudness range (EBU Tech 3342) and sample peak of a
    whole signal of one or two channels.

    Each channel is K-weighted: BS.1770's high shelf, which models the head, then its high-pass,
    both designed for the sample rate from the analogue filters the standard's 48 kHz coefficients
    come from. The weighted power is summed per 100 ms step; the readings are worked out from the
    steps at the end:

    - integrated: 400 ms blocks every 100 ms, those under −70 LUFS left out, then those more than
      10 LU under the mean of the rest;
    - range: 3 s windows every second, gated at −70 LUFS and 20 LU under their mean, from the
      10th to the 95th percentile of what remains.

    These are the choices of libebur128, which measured the report's figures before: the readings
    are its own, at a tenth of the cost (the filters run in double precision over whole runs of
    samples, and the blocks are summed from the steps instead of sample by sample). Incomplete
    blocks at the end of the signal do not count.
*/
class GatedLoudnessMeter
{
public:
    /** A meter for one or two channels at a sample rate. Each channel's power counts
        `channelWeight` times: 1 as BS.1770 weighs the front channels, 2 for one channel that
        stands for two (dual mono). */
    GatedLoudnessMeter (int numChannels, double sampleRate, double channelWeight = 1.0);

    /** Forgets everything added. */
    void restart();

    /** Adds frames given as one array per channel. */
    void addFrames (const double* const* channels, int numFrames);

    /** LUFS; minus infinity where no block passes the gates (silence, or under 400 ms). */
    [[nodiscard]] double integratedLufs() const;

    /** LU; 0 where nothing passes the gates. */
    [[nodiscard]] double loudnessRangeLu() const;

    /** The highest magnitude of any sample (linear). */
    [[nodiscard]] double samplePeak() const noexcept { return peak; }

private:
    /** One second-order section, transposed direct form II. */
    struct Section
    {
        double b0, b1, b2, a1, a2;
    };

    template <int channelCount>
    void weighRun (const double* const* channels, int offset, int count);

    int numChannels;
    double weight;
    int stepLength; ///< samples in 100 ms
    std::array<Section, 2> sections {};

    /** Per channel, each section's two state values. */
    std::array<std::array<double, 4>, 2> state {};

    int filledInStep = 0;
    double stepPower = 0.0;
    std::vector<double> steps; ///< the summed weighted power of each complete 100 ms step
    double peak = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GatedLoudnessMeter)
};

} // namespace KelvaneRender
