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

void SlidingWindowMax::pushBlock (const double* in, double* out, int numValues) noexcept
{
    for (std::size_t k = 0, n = static_cast<std::size_t> (std::max (0, numValues)); k < n;)
    {
        const std::size_t run = std::min (n - k, length - position);
        double* values = block.data() + position;
        const double* earlier = previousSuffixMax.data() + position + 1;

        // A new block's running maximum starts from nothing, which every value beats.
        double running = position == 0 ? nothing : runningMax;

        for (std::size_t j = 0; j < run; ++j)
        {
            const double value = in[k + j];
            running = value > running ? value : running;
            values[j] = value;
            out[k + j] = earlier[j] > running ? earlier[j] : running;
        }

        runningMax = running;
        position += run;
        k += run;

        if (position == length)
            completeBlock();
    }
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
