#pragma once

#include "plugin/dsp/DynamicsDetector.h"

namespace OSK
{
/** The soft-knee compressor: well above its threshold the level rises by 1/ratio dB per dB. Its
    make-up gain sits inside the bypass blend, so bypassing fades it out too. Its working values
    are the threshold in dB, the slope (1/ratio − 1), the make-up gain and the bypass weight. */
class Compressor
{
public:
    static constexpr size_t numValues = 4;
    using Values = WorkingValueSlice<numValues>;

    /** Nothing to size: the detector's coefficients come with the parameters (before playback). */
    void prepare() noexcept { reset(); }

    /** Forgets the envelope (audio thread, or before playback). */
    void reset() noexcept { detector.reset(); }

    /** Compresses both channels of a chunk in place (audio thread). */
    void process (double* z0, double* z1, int numSamples, Values& values) noexcept;

    void setAttack (double coefficient) noexcept { detector.setAttack (coefficient); }
    void setRelease (double coefficient) noexcept { detector.setRelease (coefficient); }
    [[nodiscard]] double getAttack() const noexcept { return detector.getAttack(); }
    [[nodiscard]] double getRelease() const noexcept { return detector.getRelease(); }
    [[nodiscard]] double getEnvelope() const noexcept { return detector.getEnvelope(); }

    /** The gain of every sample of the last chunk, before make-up and bypass (for the meters). */
    [[nodiscard]] const double* getGains() const noexcept { return gains.data(); }

private:
    DynamicsDetector detector;
    std::array<ChunkArray, numValues> perSample {};
    ChunkArray levels {};
    ChunkArray gains {};
};

} // namespace OSK
