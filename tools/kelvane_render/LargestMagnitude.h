#pragma once

#include <cmath>
#include <cstddef>

namespace KelvaneRender
{
/** The largest magnitude among n samples, or `atLeast` if that is larger.

    The peak meters call this over every point they look at, so it is their inner loop. One
    running maximum makes each comparison wait for the one before; four, over interleaved
    samples, let the comparisons overlap (and the compiler pair them in vector registers). The
    maximum of the same values is the same in any order, so the result is exact.
*/
[[nodiscard]] inline double largestMagnitude (const double* samples, std::size_t n, double atLeast = 0.0) noexcept
{
    double lanes[4] = { atLeast, atLeast, atLeast, atLeast };
    std::size_t i = 0;

    for (; i + 4 <= n; i += 4)
    {
        for (std::size_t k = 0; k < 4; ++k)
        {
            const auto magnitude = std::abs (samples[i + k]);
            lanes[k] = magnitude > lanes[k] ? magnitude : lanes[k];
        }
    }

    for (; i < n; ++i)
    {
        const auto magnitude = std::abs (samples[i]);
        lanes[0] = magnitude > lanes[0] ? magnitude : lanes[0];
    }

    const auto first = lanes[0] > lanes[1] ? lanes[0] : lanes[1];
    const auto second = lanes[2] > lanes[3] ? lanes[2] : lanes[3];
    return first > second ? first : second;
}

} // namespace KelvaneRender
