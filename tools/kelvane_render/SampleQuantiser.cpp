#include "SampleQuantiser.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace KelvaneRender
{
namespace
{
    std::uint64_t splitMix (std::uint64_t& state) noexcept
    {
        auto z = (state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
} // namespace

DitherNoise::DitherNoise (std::uint64_t seed) noexcept
{
    for (auto& word : s)
        word = splitMix (seed);
}

std::uint64_t seedForName (const juce::String& fileName) noexcept
{
    std::uint64_t hash = 0xcbf29ce484222325ull;

    for (auto p = fileName.toRawUTF8(); *p != 0; ++p)
    {
        hash ^= static_cast<unsigned char> (*p);
        hash *= 0x100000001b3ull;
    }

    return hash;
}

SampleQuantiser::SampleQuantiser (int numChannels, int bitsPerSample, bool isFloat, bool useDither, std::uint64_t seed)
    : bits (bitsPerSample)
    , floatingPoint (isFloat)
    , dither (useDither && ! isFloat && bitsPerSample <= 24) // at 32 bits dither would be far below any noise
{
    // Each channel gets its own sequence, spread far apart by an odd multiplier.
    std::uint64_t channelSeed = seed;

    for (int c = 0; c < numChannels; ++c)
    {
        channelSeed += std::uint64_t { 0x632be59bd9b4e019u };
        noise.emplace_back (channelSeed);
    }
}

void SampleQuantiser::convert (int channel, const double* input, int numSamples, int* writerSamples, double* written) noexcept
{
    // A 64-bit float file holds the chain's output as it is; only the plain WAV writer takes it.
    if (floatingPoint && bits == 64)
    {
        std::copy_n (input, numSamples, written);
        return;
    }

    if (floatingPoint)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const auto value = static_cast<float> (input[i]);
            std::memcpy (writerSamples + i, &value, sizeof (value));
            written[i] = static_cast<double> (value);
        }

        return;
    }

    // A sample of b bits counts in steps of 2^−(b−1); the writers take it left-justified in 32 bits.
    const double scale = std::ldexp (1.0, bits - 1);
    const double step = 1.0 / scale; // a power of two: multiplying by it divides exactly
    const double lowest = -scale;
    const double highest = scale - 1.0;
    const auto lowestLevel = static_cast<std::int64_t> (lowest);
    const auto highestLevel = static_cast<std::int64_t> (highest);
    const int shift = 32 - bits;

    // Worked on in locals: the count of clipped samples is a signed 64-bit integer that may
    // alias the generator's unsigned state as far as the compiler knows, which would keep the
    // state in memory and make every draw wait for a store and a load.
    auto generator = noise[static_cast<size_t> (channel)];
    juce::int64 clippedHere = 0;

    for (int i = 0; i < numSamples; ++i)
    {
        const double noiseLsb = dither ? generator.nextTriangular() : 0.0;

        // Rounded down by a conversion to a whole number, which needs no call into the maths
        // library as std::floor does on plain x86-64: first limited to a step beyond the range,
        // which the conversion holds exactly and which ends at the same step once clamped.
        // The correction is integer arithmetic on a comparison, not a jump: with dither, whether
        // a sample was rounded up is a coin toss that no branch predictor can guess.
        const double value = std::clamp (input[i] * scale + noiseLsb + 0.5, lowest - 1.0, highest + 1.0);
        auto whole = static_cast<std::int64_t> (value);
        whole -= static_cast<std::int64_t> (static_cast<double> (whole) > value);
        const auto level = std::clamp (whole, lowestLevel, highestLevel);

        // Full scale itself (a limiter's 0 dB ceiling) rounds to the top step; only samples
        // beyond it by more than a step count as clipped.
        if (std::abs (input[i]) * scale > scale + 1.0)
            ++clippedHere;
        const auto integer = static_cast<std::int32_t> (level);

        writerSamples[i] = static_cast<int> (static_cast<std::uint32_t> (integer) << shift);
        written[i] = static_cast<double> (level) * step;
    }

    noise[static_cast<size_t> (channel)] = generator;
    clipped += clippedHere;
}

} // namespace KelvaneRender
