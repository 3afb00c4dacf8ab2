/*
 * Expands a chunk in place below threshold: the detector follows the envelope and glides ratio,
 * threshold and bypass per sample, the ratio times −1 is the slope, and bypass blends each gain
 * toward 1.
 */
#include "plugin/dsp/Expander.h"

namespace OSK
{
void Expander::process (double* x0, double* x1, int numSamples, Values& values) noexcept
{
    detector.follow (x0, x1, numSamples, values, perSample, levels.data());

    const auto& ratio = perSample[0];
    const auto& threshold = perSample[1];
    const auto& bypass = perSample[2];

    DynamicsDetector::computeGains<DynamicsDetector::Side::below> (levels.data(), threshold.data(), ratio.data(), -1.0,
                                                                    gains.data(), numSamples);

    for (size_t i = 0; i < static_cast<size_t> (numSamples); ++i)
    {
        const double blended = gains[i] + (1.0 - gains[i]) * bypass[i];
        x0[i] *= blended;
        x1[i] *= blended;
    }
}

} // namespace OSK
