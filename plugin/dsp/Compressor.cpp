/*
 * Compresses a chunk in place: the detector follows the linked envelope while gliding threshold,
 * slope, make-up and bypass per sample, the gain computer turns levels above threshold into gains,
 * and the bypass weight blends gain times make-up toward 1.
 */
#include "plugin/dsp/Compressor.h"

namespace OSK
{
void Compressor::process (double* z0, double* z1, int numSamples, Values& values) noexcept
{
    detector.follow (z0, z1, numSamples, values, perSample, levels.data());

    const auto& threshold = perSample[0];
    const auto& slope = perSample[1];
    const auto& makeup = perSample[2];
    const auto& bypass = perSample[3];
    const auto n = static_cast<size_t> (numSamples);

    // At 1:1 the slope is 0 and the gain exactly 1, whatever the level: no need to work it out.
    if (std::all_of (slope.begin(), slope.begin() + numSamples, [] (double s) { return s == 0.0; }))
    {
        std::fill (gains.begin(), gains.begin() + numSamples, 1.0);
    }
    else
    {
        DynamicsDetector::computeGains<DynamicsDetector::Side::above> (levels.data(), threshold.data(), slope.data(), 1.0,
                                                                        gains.data(), numSamples);

        for (size_t i = 0; i < n; ++i)
            gains[i] = slope[i] == 0.0 ? 1.0 : gains[i];
    }

    for (size_t i = 0; i < n; ++i)
    {
        const double withMakeup = gains[i] * makeup[i];
        // Bypass 1 leaves exactly unity, so the make-up fades out along with the gain: a product
        // of 0.5 at bypass 0.5 gives 0.75.
        const double blended = withMakeup + (1.0 - withMakeup) * bypass[i];
        z0[i] *= blended;
        z1[i] *= blended;
    }
}

} // namespace OSK
