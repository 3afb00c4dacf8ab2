// What a host hears around the two pauses of the chain: the first block after preparation (a
// bounce or an export starts there, with values the host restored just before) and the end of a
// host bypass (the chain's lines still hold audio from before it).

#include "helpers/ProcessorRunner.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace KelvaneTest;

namespace
{
constexpr size_t latency = 2689;

struct Setting
{
    const char* id;
    const char* text;
};

/** The largest difference between neighbouring samples of either channel in [from, to). */
double largestStep (const Stereo& s, size_t from, size_t to)
{
    double largest = 0.0;

    for (int c = 0; c < 2; ++c)
        for (size_t n = std::max<size_t> (from, 1); n < to; ++n)
            largest = std::max (largest, std::abs (s.channel (c)[n] - s.channel (c)[n - 1]));

    return largest;
}

double largestMagnitude (const Stereo& s, size_t from, size_t to)
{
    double largest = 0.0;

    for (int c = 0; c < 2; ++c)
        for (size_t n = from; n < to; ++n)
            largest = std::max (largest, std::abs (s.channel (c)[n]));

    return largest;
}

Stereo slice (const Stereo& s, size_t from, size_t length)
{
    Stereo part (length);

    for (int c = 0; c < 2; ++c)
        std::copy_n (s.channel (c).begin() + static_cast<long> (from), length, part.channel (c).begin());

    return part;
}

/** Runs the input through the processor in blocks, the host bypassing the blocks that start in
    [bypassFrom, bypassTo), in the given precision. */
template <typename Sample>
Stereo processWithBypass (ProcessorRunner& runner, const Stereo& input, size_t bypassFrom, size_t bypassTo)
{
    constexpr int block = 480;
    Stereo output (input.size());
    juce::AudioBuffer<Sample> buffer (2, block);
    juce::MidiBuffer midi;

    for (size_t start = 0; start < input.size(); start += block)
    {
        const auto length = static_cast<int> (std::min<size_t> (block, input.size() - start));
        buffer.setSize (2, length, false, false, true);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < length; ++i)
                buffer.setSample (c, i, static_cast<Sample> (input.channel (c)[start + static_cast<size_t> (i)]));

        if (start >= bypassFrom && start < bypassTo)
            runner.processor.processBlockBypassed (buffer, midi);
        else
            runner.processor.processBlock (buffer, midi);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < length; ++i)
                output.channel (c)[start + static_cast<size_t> (i)] = static_cast<double> (buffer.getSample (c, i));
    }

    return output;
}
} // namespace

TEST (StartUp, ValuesSetBeforeTheFirstBlockActFromTheFirstSample)
{
    // A host restores its values and then plays: the first output sample must already have them,
    // exactly as a chain that had long settled on them would give it.
    struct Case
    {
        const char* what;
        std::vector<Setting> settings;
    };

    const std::vector<Case> cases {
        { "limiter drive", { { "LGain", "9.93" } } },
        { "compressor", { { "CompThr", "-30" }, { "CompRtio", "4" } } },
        { "FIR band", { { "EQ Mode", "FIR" }, { "MLowShlf", "9" } } },
        { "IIR band", { { "EQ Mode", "IIR" }, { "SMidBand", "-9" } } },
    };

    for (const double rate : { 44100.0, 192000.0 })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.what) + " at " + juce::String (rate));
            ProcessorRunner fresh (rate), settled (rate);

            for (auto* runner : { &fresh, &settled })
                for (const auto& s : c.settings)
                    runner->setText (s.id, s.text);

            settled.settle();

            const auto input = sine (latency + static_cast<size_t> (0.1 * rate), 1000.0, rate, 0.5);
            const auto expected = settled.process (input);
            const auto heard = fresh.process (input);

            // The settled chain's limiter envelope counts its runs from an earlier preparation.
            for (int ch = 0; ch < 2; ++ch)
                for (size_t n = 0; n < input.size(); ++n)
                    ASSERT_NEAR (heard.channel (ch)[n], expected.channel (ch)[n], 1.0e-9) << n;
        }
}

template <typename Sample>
struct Resume : ::testing::Test
{
};

using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE (Resume, Precisions);

TYPED_TEST (Resume, NothingFromBeforeABypassIsHeardAfterIt)
{
    // A sine runs into the chain and stops as the host bypasses; a second of silence later the
    // bypass ends, over silence: only silence may follow.
    ProcessorRunner runner;
    const size_t second = 48000;
    auto input = sine (3 * second, 1000.0, 48000.0, 0.5);

    for (int c = 0; c < 2; ++c)
        std::fill (input.channel (c).begin() + static_cast<long> (second), input.channel (c).end(), 0.0);

    const auto output = processWithBypass<TypeParam> (runner, input, second, 2 * second);

    ASSERT_GT (largestMagnitude (output, latency, second), 0.4); // the chain did play the sine
    EXPECT_EQ (largestMagnitude (output, 2 * second, 3 * second), 0.0);
}

TYPED_TEST (Resume, NeitherSwitchHasAStepLargerThanTheSignalsOwn)
{
    // A compressing chain is quieter than the dry path that plays through the bypass, and the
    // bypass ends half a period out of phase with the audio the chain held before it: both
    // switches must glide, not jump.
    ProcessorRunner runner;
    runner.setText ("CompThr", "-30");
    runner.setText ("CompRtio", "4");
    runner.settle();

    const size_t bypassFrom = 48000, bypassTo = bypassFrom + 24480;
    const double halfPeriodOff = 510.5 * 48000.0 / 24480.0; // 510.5 periods over the bypass
    const auto input = sine (bypassTo + 24000, halfPeriodOff, 48000.0, 0.5);
    const auto output = processWithBypass<TypeParam> (runner, input, bypassFrom, bypassTo);

    // The signal's own largest step, through the chain and through the dry path (a float buffer
    // adds its rounding).
    const double own = std::max (largestStep (output, latency + 4800, bypassFrom), largestStep (input, 0, bypassFrom));

    EXPECT_LE (largestStep (output, bypassFrom - 1, bypassTo + 1), own * 1.01) << "into the bypass";
    EXPECT_LE (largestStep (output, bypassTo - 1, output.size()), own * 1.01) << "out of it";

    // Half a second into the bypass only the dry path is heard.
    for (int c = 0; c < 2; ++c)
        for (size_t n = bypassFrom + 24000; n < bypassTo; ++n)
            ASSERT_NEAR (output.channel (c)[n], input.channel (c)[n - latency], 1.0e-6) << n;

    // After the switch back the chain takes over again.
    const auto chainTail = slice (output, output.size() - 4800, 4800);
    const auto steadyChain = slice (output, bypassFrom - 4800, 4800);
    EXPECT_NEAR (largestMagnitude (chainTail, 0, 4800), largestMagnitude (steadyChain, 0, 4800), 1.0e-3);
}
