#include "osk_dsp/SlidingWindowMax.h"

#include <algorithm>
#include <limits>

namespace OSK::DSP
{
namespace
{
    // Nothing before the first value: every comparison with it is lost.
    constexpr double nothing = -std::numeric_limits<double>::infinity();
} // namespace

void SlidingWindowMax::prepare (int maximumLength)
{
    const auto capacity = static_cast<std::size_t> (std::max (1, maximumLength));
    block.assign (capacity, 0.0);
    previousSuffixMax.assign (capacity + 1, nothing);
    reset (maximumLength);
}

void SlidingWindowMax::reset (int windowLength) noexcept
{
    length = std::clamp (static_cast<std::size_t> (std::max (1, windowLength)), std::size_t { 1 }, block.size());
    position = 0;
    runningMax = nothing;
    std::fill (previousSuffixMax.begin(), previousSuffixMax.end(), nothing);
}

void SlidingWindowMax::completeBlock() noexcept
{
    // The entry past the end stays `nothing`: a window ending at a block's last value is that
    // block alone.
    double largest = nothing;

    for (std::size_t k = length; k-- > 0;)
    {
        largest = block[k] > largest ? block[k] : largest;
        previousSuffixMax[k] = largest;
    }

    previousSuffixMax[length] = nothing;
    position = 0;
}

} // namespace OSK::DSP
