#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

struct soxr;

namespace KelvaneRender
{
/** The highest level that the continuous signal behind a run of samples reaches, as a near-ideal
    reconstruction (a D/A converter, a lossy encoder's decoder) gives it back: a peak that a true-
    peak limit can promise.

    BS.1770's true peak interpolates 4 times with a 48-tap filter, whose response falls away towards
    Nyquist; on dense material with content up there it reads peaks low by tenths of a dB. Here the
    samples (with silence before and after, as a player has) are brought to twice the rate by
    libsoxr with a long linear-phase filter whose narrow transition band, 0.2 % of the band wide,
    straddles Nyquist, so everything below 0.999 of it passes unchanged. That filter is the costly
    part; at twice the rate the signal fills only the lower half of the band, so a short 20-tap
    Kaiser-windowed sinc adds the midpoints exactly enough (4 times the rate). Between those
    points a 32-tap one adds three more (16 times the rate in all), and a parabola through
    the three points around each local maximum refines it.

    Only the peak matters, so the finer points are only worked out near it. A signal band-limited
    to the input's Nyquist frequency lies within 0.7 dB of its peak at the nearer neighbouring
    point when seen at 4 times its rate, and within just over 3 dB at twice its rate (its curvature is
    bounded, by Bernstein's inequality). So the 4x points are worked out only where a 2x point
    comes within 3.2 dB of the highest level found so far, and the fine points only where a 4x
    point comes within 0.92 dB: no peak can hide elsewhere, and the reading is the one that
    working everything out would give.
*/
class ReconstructedPeakMeter
{
public:
    /** A meter for one or two channels at a sample rate; throws RenderError if libsoxr refuses them. */
    ReconstructedPeakMeter (int numChannels, double sampleRate);
    ~ReconstructedPeakMeter();

    /** Forgets everything added and starts a new signal with the same filter, which takes much
        longer to design than to clear. */
    void restart();

    /** Adds frames given as one array per channel. */
    void addFrames (const double* const* channels, int numFrames);

    /** Ends the signal and returns the highest magnitude of its reconstruction over all channels
        (linear, 0 for silence). Frames cannot be added afterwards; later calls return the same. */
    double finish();

    static constexpr int interpolationTaps = 32;
    static constexpr int midpointTaps = 20;

private:
    void padWithSilence();
    void process (const double* const* channels, size_t numFrames);
    void scan (int channel, const double* twice, size_t count);
    void scanFinely (const double* points, size_t from, size_t to);
    /** The 4x points halfway after `count` consecutive 2x points, from `first` on. */
    void midpointsAfter (const double* first, size_t count, double* midpoints) const noexcept;
    [[nodiscard]] double interpolate (const double* around, int phase) const noexcept;

    /** 2x points looked into at a time, and the points kept before and after those being looked
        into, as far as the finer points reach (8 2x points for the fine points' 4x context, 10
        more for the midpoints'), with some to spare. */
    static constexpr size_t coarseGroup = 16, contextBefore = 24, contextAfter = 24;

    soxr* resampler = nullptr;
    int numChannels;
    bool finished = false;
    double peak = 0.0;

    /** The 2x signal of each channel: the points not yet looked into, and those before them
        that the finer points reach back to. */
    std::array<std::vector<double>, 2> twoTimes;
    std::array<std::vector<double>, 2> output;

    /** The taps that give the 4x point halfway between two 2x points. */
    std::array<double, midpointTaps> midpoint {};

    /** The fine points' filters: one set of taps for each quarter between two 4x points. */
    std::array<std::array<double, interpolationTaps>, 3> phases {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReconstructedPeakMeter)
};

} // namespace KelvaneRender
