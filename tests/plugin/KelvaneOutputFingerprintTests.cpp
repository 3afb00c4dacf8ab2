// Byte-exact fingerprints of the whole processor: fixed sessions (every factory program, every
// supported rate, both precisions) with automation of every parameter, "Power" switched off and
// on, and a host bypass, each hashed over the bytes of every output sample and, separately, over
// the meters read after every block. The expected values were first recorded from the engine as
// it stood before its stages were given classes of their own, and recorded again when the links
// between bands changed how they move a partner (by value, without a nested notification), which
// the sessions' automation of the link switches and the linked bands shows: a restructuring of
// the engine must not change a single output bit.
//
// To record new values after an intended change of the sound, run
//   KELVANE_PRINT_FINGERPRINTS=1 kelvane_fingerprint_tests
// and paste the printed table below.

#include "plugin/KelvaneDsp.h"
#include "plugin/KelvaneParameters.h"
#include "plugin/KelvaneProcessor.h"
#include "plugin/KelvanePrograms.h"

#include <gtest/gtest.h>

#include <array>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <vector>

namespace
{
/** 64-bit FNV-1a over raw bytes: any change in any bit of any sample changes the result. */
class ByteHash
{
public:
    template <typename Value>
    void add (Value value) noexcept
    {
        static_assert (std::is_trivially_copyable_v<Value>);
        unsigned char bytes[sizeof (Value)];
        std::memcpy (bytes, &value, sizeof (Value));

        for (const auto byte : bytes)
        {
            state ^= byte;
            state *= 0x100000001b3ull;
        }
    }

    [[nodiscard]] std::uint64_t value() const noexcept { return state; }

private:
    std::uint64_t state = 0xcbf29ce484222325ull;
};

struct Fingerprint
{
    std::uint64_t output;
    std::uint64_t meters;
};

constexpr std::array<double, 6> sessionRates { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };

/** Block lengths a host might use, up to the prepared maximum of 512, taken in turn. */
constexpr std::array<int, 8> blockLengths { 512, 64, 333, 1, 256, 17, 480, 129 };

/** The test signal: noise and a low tone whose level sweeps from silence (the expander works)
    to well over full scale (the limiter works), with the channels partly apart. */
double inputSample (int channel, size_t n, double rate, juce::Random& random)
{
    const double t = static_cast<double> (n) / rate;
    const double sweep = 0.5 - 0.5 * std::cos (2.0 * 3.14159265358979323846 * 1.3 * t);
    const double level = std::pow (10.0, (-70.0 + 78.0 * sweep) / 20.0);
    const double tone = std::sin (2.0 * 3.14159265358979323846 * (channel == 0 ? 110.0 : 165.0) * t);
    const double hiss = 2.0 * random.nextDouble() - 1.0;
    return level * (0.7 * tone + 0.3 * hiss);
}

/** One session through a fresh processor. */
template <typename Sample>
Fingerprint runSession (int program, double rate)
{
    OSK::KelvaneProcessor processor;
    processor.setProcessingPrecision (std::is_same_v<Sample, double> ? juce::AudioProcessor::doublePrecision
                                                                      : juce::AudioProcessor::singlePrecision);
    processor.setCurrentProgram (program);
    processor.prepareToPlay (rate, 512);

    auto& engine = processor.getEngine();
    const auto& parameters = processor.getParameters();
    const auto total = static_cast<size_t> (1.5 * rate);
    const auto at = [total] (double fraction) { return static_cast<size_t> (fraction * static_cast<double> (total)); };

    juce::Random signalRandom (1000 + program);
    juce::Random moveRandom (77 + program);
    juce::AudioBuffer<Sample> buffer (2, 512);
    juce::MidiBuffer midi;
    ByteHash outputHash, meterHash;
    size_t start = 0;
    int moves = 0;

    for (size_t block = 0; start < total; ++block)
    {
        const auto length = std::min (static_cast<size_t> (blockLengths[block % blockLengths.size()]), total - start);
        buffer.setSize (2, static_cast<int> (length), false, false, true);

        for (int c = 0; c < 2; ++c)
            for (size_t i = 0; i < length; ++i)
                buffer.setSample (c, static_cast<int> (i), static_cast<Sample> (inputSample (c, start + i, rate, signalRandom)));

        // Automation: every parameter but "Power" in turn, two moves every third block, early on
        // and again after the bypass, with long still stretches where the steady paths run.
        const bool moving = (start >= at (0.02) && start < at (0.45)) || (start >= at (0.78) && start < at (0.85));

        if (moving && block % 3 == 0)
            for (int k = 0; k < 2; ++k)
            {
                const int index = 1 + (moves++ % (OSK::numKelvaneParameters - 1));
                parameters[index]->setValueNotifyingHost (moveRandom.nextFloat());
            }

        if (start >= at (0.30) && start < at (0.30) + length)
            parameters[OSK::Power]->setValueNotifyingHost (0.0f);

        if (start >= at (0.40) && start < at (0.40) + length)
            parameters[OSK::Power]->setValueNotifyingHost (1.0f);

        if (start >= at (0.55) && start < at (0.75))
            processor.processBlockBypassed (buffer, midi);
        else
            processor.processBlock (buffer, midi);

        for (int c = 0; c < 2; ++c)
            for (size_t i = 0; i < length; ++i)
                outputHash.add (buffer.getSample (c, static_cast<int> (i)));

        for (int m = 0; m <= 16; ++m)
            meterHash.add (engine.getMeterValue (m));

        for (int m = 0; m < 3; ++m)
            meterHash.add (engine.getHostMeterValue (m));

        start += length;
    }

    return { outputHash.value(), meterHash.value() };
}

struct Expected
{
    int program;
    int rate;
    bool doublePrecision;
    std::uint64_t output;
    std::uint64_t meters;
};

// clang-format off
const std::vector<Expected> expected {
    { 0, 44100, false, 0xb46ef9ac7a31e129ull, 0x5e18ccb1abce7b94ull },
    { 0, 44100, true, 0xe5fd74a02103ddd9ull, 0x252130163da78e4full },
    { 0, 48000, false, 0x67f3e3d97e25c231ull, 0xcc8cd366a1202076ull },
    { 0, 48000, true, 0x8e1c6ab97080978dull, 0x13b9da88c934fcedull },
    { 0, 88200, false, 0x92bc47958c725df0ull, 0xa8025a45f1f59563ull },
    { 0, 88200, true, 0x5740f9c390dea954ull, 0xb09b7a211cdc6daeull },
    { 0, 96000, false, 0x8f15791e2c38390eull, 0xdd16561e722bcbffull },
    { 0, 96000, true, 0xbae110834c5bcd83ull, 0x3f3aad0d2795f3fbull },
    { 0, 176400, false, 0x45670d2ab124ba61ull, 0x6a876b694f115ed6ull },
    { 0, 176400, true, 0x51a8c750225bdf20ull, 0x75cb8425f3072643ull },
    { 0, 192000, false, 0x15d585e75ce5ea00ull, 0xa674942ae891ffd7ull },
    { 0, 192000, true, 0x4908d859bbe875d7ull, 0x714cc58e29d24268ull },
    { 1, 44100, false, 0x731220e7a03e93e8ull, 0x4241ab448c73feccull },
    { 1, 44100, true, 0x4fb659ae0566fda8ull, 0x8d5f36c2cdec38baull },
    { 1, 48000, false, 0xa34916281e7fcd12ull, 0x677db0455df8e88cull },
    { 1, 48000, true, 0xa2f190cbc4a2e13aull, 0xc6f701e2469a8cd8ull },
    { 1, 88200, false, 0x4c0277c490803bb1ull, 0x3e0d171bd79a3f4bull },
    { 1, 88200, true, 0x15dd16cf695f2179ull, 0x1ebb3b2ed2bda7e8ull },
    { 1, 96000, false, 0xa1a52b75d9552bbbull, 0x5271cf461f6c8affull },
    { 1, 96000, true, 0x2c88d5ea278302d7ull, 0xebe9743ed687ccc4ull },
    { 1, 176400, false, 0xaa32e64a2921d2e9ull, 0x391f60cc4031100cull },
    { 1, 176400, true, 0x810e490a3e6c8c6cull, 0x92b9d64c7c06159aull },
    { 1, 192000, false, 0x7b6535f74188c1edull, 0xd150615234c557efull },
    { 1, 192000, true, 0xebf69bf98e3efb15ull, 0x6a72470dd08a8060ull },
    { 2, 44100, false, 0x58b5e58b24e3fb4full, 0x3ba5b05050c5b920ull },
    { 2, 44100, true, 0x2ffdbaa99a6949f8ull, 0xfb0181aaea6154e8ull },
    { 2, 48000, false, 0x448f21ec8e6a2266ull, 0x2e4d194ba67a428full },
    { 2, 48000, true, 0xfc894f78f48ce3f5ull, 0xa62de36e53095802ull },
    { 2, 88200, false, 0xf617fdb20b8a47d9ull, 0xf32012dc212b4f78ull },
    { 2, 88200, true, 0xebf8a66a70a7c240ull, 0xc71bb20d08c10988ull },
    { 2, 96000, false, 0x8a3713f3fee37434ull, 0xdb30f9f0be2884ceull },
    { 2, 96000, true, 0x19c10aebcae73379ull, 0xa69ed27eb80395aaull },
    { 2, 176400, false, 0x7fdc0b1f3db0d5beull, 0x990717645109a137ull },
    { 2, 176400, true, 0x1b6c0aa1cefabb5aull, 0xdb4a6a2de3e21bb3ull },
    { 2, 192000, false, 0x72afd0c481e621c8ull, 0xd7761d579f6f2940ull },
    { 2, 192000, true, 0x2d6bfb3645324c3full, 0x0525daf58ca25dbbull },
    { 3, 44100, false, 0xdc0a2d57a6fddf3dull, 0x12827fddfee4a9feull },
    { 3, 44100, true, 0xd1cdf151112e61cbull, 0x55b51b780757d9fbull },
    { 3, 48000, false, 0xe459a4160047813aull, 0x1612b70872adbd46ull },
    { 3, 48000, true, 0xfab053759ac677faull, 0xf7a4e2ec3ae52bb1ull },
    { 3, 88200, false, 0x804158c0cb51c9a1ull, 0x3164848be2092067ull },
    { 3, 88200, true, 0x9ddaf3e5e0426c96ull, 0x5cd09e782f392ee3ull },
    { 3, 96000, false, 0x651e951610f23347ull, 0xa4e6c2a274b95609ull },
    { 3, 96000, true, 0x25d0a3c0c339317cull, 0x63f876061d8a5280ull },
    { 3, 176400, false, 0x7652fa20d88cd509ull, 0xc2fb6ab4af2789c9ull },
    { 3, 176400, true, 0x4f4b2862fe5acb0cull, 0xf6d41422415509b9ull },
    { 3, 192000, false, 0x12ece2cadbf02fc3ull, 0x7e1f54002d5fcd47ull },
    { 3, 192000, true, 0xf99c07b8fddc0e33ull, 0xb956f3a9a349eb87ull },
    { 4, 44100, false, 0xb3edc3fa0fbc9076ull, 0xb2b24dc8319606e8ull },
    { 4, 44100, true, 0xfadb7f28347a258full, 0x6a5cf389958e98a1ull },
    { 4, 48000, false, 0xd3ad4b0e7e3752a9ull, 0x7880e0d0a7c1b31dull },
    { 4, 48000, true, 0x0ba540348d1fe403ull, 0x6ac52590415b628full },
    { 4, 88200, false, 0x4dca35da4448596dull, 0x363acc79792458d9ull },
    { 4, 88200, true, 0x6dc6d608e63c6bd6ull, 0xb31fc880b36c55d2ull },
    { 4, 96000, false, 0xf77ff9ebd898a45eull, 0x61c24a2a520dee87ull },
    { 4, 96000, true, 0xf3daf5e0b51efdeeull, 0xcde79c2dabba1857ull },
    { 4, 176400, false, 0xad2cd65f11a29021ull, 0x21a908db6f15fcf9ull },
    { 4, 176400, true, 0xf6fef616fcad77f9ull, 0x0475598815f60aecull },
    { 4, 192000, false, 0x80095a3dd567b659ull, 0xf4e004d02e67b2eaull },
    { 4, 192000, true, 0x897e393e74ca3918ull, 0x7f0ba321e26b42a3ull },
    { 5, 44100, false, 0x283e64a121d52d63ull, 0x921439f7334b0598ull },
    { 5, 44100, true, 0xe2b33074a3dcdedbull, 0xe4c5a8943c840782ull },
    { 5, 48000, false, 0x3110a40b5abd7fc3ull, 0x0bb7eb39c7a31f2aull },
    { 5, 48000, true, 0xf62698a976fbe057ull, 0x425a715ce8c86526ull },
    { 5, 88200, false, 0x57aea95d6483dc0full, 0x8719c7116b29e5f1ull },
    { 5, 88200, true, 0xd9c1549d25b770ebull, 0x0f9753942b0a3ac6ull },
    { 5, 96000, false, 0xf838400f4cc24534ull, 0x5b7c4acf53186a0cull },
    { 5, 96000, true, 0x87e1a6a2553e10a2ull, 0x1fd9146add488a26ull },
    { 5, 176400, false, 0xd6dd0685cb15f108ull, 0x4b703bb6517c6dc6ull },
    { 5, 176400, true, 0xb17008557f0ae1acull, 0x6a71414fd3087576ull },
    { 5, 192000, false, 0x07147fa7bd936968ull, 0x9f778d5362049651ull },
    { 5, 192000, true, 0x7b25643246252626ull, 0xe70fc771b704241cull },
};
// clang-format on

} // namespace

TEST (OutputFingerprint, EverySessionGivesTheRecordedBytes)
{
    const bool print = std::getenv ("KELVANE_PRINT_FINGERPRINTS") != nullptr;
    size_t checked = 0;

    for (int program = 0; program < OSK::numKelvaneFactoryPrograms; ++program)
        for (const double rate : sessionRates)
            for (const bool doublePrecision : { false, true })
            {
                const auto fingerprint = doublePrecision ? runSession<double> (program, rate) : runSession<float> (program, rate);

                if (print)
                    std::printf ("    { %d, %d, %s, 0x%016" PRIx64 "ull, 0x%016" PRIx64 "ull },\n", program,
                                 static_cast<int> (rate), doublePrecision ? "true" : "false", fingerprint.output,
                                 fingerprint.meters);

                for (const auto& e : expected)
                    if (e.program == program && e.rate == static_cast<int> (rate) && e.doublePrecision == doublePrecision)
                    {
                        EXPECT_EQ (e.output, fingerprint.output) << "output of program " << program << " at " << rate
                                                                 << (doublePrecision ? " Hz, double" : " Hz, float");
                        EXPECT_EQ (e.meters, fingerprint.meters) << "meters of program " << program << " at " << rate
                                                                 << (doublePrecision ? " Hz, double" : " Hz, float");
                        ++checked;
                    }
            }

    EXPECT_EQ (checked, expected.size());
    EXPECT_EQ (checked, OSK::numKelvaneFactoryPrograms * sessionRates.size() * 2) << "a session has no recorded fingerprint";
}
