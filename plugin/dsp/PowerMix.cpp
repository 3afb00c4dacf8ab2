#include "plugin/dsp/PowerMix.h"

#include <algorithm>

namespace OSK
{
PowerMix::PowerMix() : dryDelay (std::make_unique<DSP::CircularBuffer>()) {}

PowerMix::~PowerMix() = default;

void PowerMix::prepare (int numChannels, int latencySamples)
{
    dryDelay = DSP::CircularBuffer::realloc (dryDelay, numChannels, latencySamples);
}

void PowerMix::reset() noexcept
{
    dryDelay->clear();
    dryHoldRemaining = 0;
}

void PowerMix::process (double* chain0, double* chain1, int numSamples, Values& values) noexcept
{
    // At rest, with one weight for the whole chunk, the loop vectorises.
    const auto n = static_cast<size_t> (numSamples);
    const std::array<double*, 2> signal { chain0, chain1 };

    if (dryHoldRemaining > 0)
    {
        // The chain refills after a bypass; "Power" waits at 0 (the chunk ends with the hold).
        for (size_t c = 0; c < 2; ++c)
            std::copy_n (dry[c].begin(), n, signal[c]);

        dryHoldRemaining -= numSamples;
    }
    else if (values.isAtRest())
    {
        const double weight = values[0];

        for (size_t c = 0; c < 2; ++c)
            for (size_t i = 0; i < n; ++i)
                signal[c][i] = dry[c][i] + (signal[c][i] - dry[c][i]) * weight;
    }
    else
    {
        for (size_t i = 0; i < n; ++i)
        {
            values.glide();

            for (size_t c = 0; c < 2; ++c)
                signal[c][i] = dry[c][i] + (signal[c][i] - dry[c][i]) * values[0];
        }
    }
}

} // namespace OSK
