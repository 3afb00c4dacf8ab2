#pragma once

#include "plugin/dsp/DynamicsDetector.h"

namespace OSK
{
/** The downward expander: below its threshold every dB of level costs `ratio` dB more, far above
    it nothing, with a soft knee between; its bypass blends the gain toward unity. Its working
    values are the ratio, the threshold in dB and the bypass weight, in that order. */
class Expander
{
public:
    static constexpr size_t numValues = 3;
    using Values = WorkingValueSlice<numValues>;

    /** Nothing to size: the detector's coefficients come with the parameters (before playback). */
    void prepare() noexcept { reset(); }

    /** Forgets the envelope (audio thread, or before playback). */
    void reset() noexcept { detector.reset(); }

    /** Expands both channels of a chunk in place (audio thread). */
    void process (double* x0, double* x1, int numSamples, Values& values) noexcept;

    void setAttack (double coefficient) noexcept { detector.setAttack (coefficient); }
    void setRelease (double coefficient) noexcept { detector.setRelease (coefficient); }
    [[nodiscard]] double getAttack() const noexcept { return detector.getAttack(); }
    [[nodiscard]] double getRelease() const noexcept { return detector.getRelease(); }
    [[nodiscard]] double getEnvelope() const noexcept { return detector.getEnvelope(); }

    /** The gain of every sample of the last chunk, before the bypass blend (for the meters). */
    [[nodiscard]] const double* getGains() const noexcept { return gains.data(); }

private:
    DynamicsDetector detector;
    std::array<ChunkArray, numValues> perSample {};
    ChunkArray levels {};
    ChunkArray gains {};
};

} // namespace OSK
