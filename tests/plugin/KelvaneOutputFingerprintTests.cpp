// Byte-exact fingerprints of the whole processor: fixed sessions (every factory program, every
// supported rate, both precisions) with automation of every parameter, "Power" switched off and
// on, and a host bypass, each hashed over the bytes of every output sample and, separately, over
// the meters read after every block. The expected values were recorded from the engine as it
// stood before its stages were given classes of their own: a restructuring of the engine must
// not change a single output bit.
//
// To record new values after an intended change of the sound, run
//   KELVANE_PRINT_FINGERPRINTS=1 kelvane_tests --gtest_filter='OutputFingerprint.*'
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
    { 0, 44100, false, 0xc79c3e06fdb9849eull, 0x96cb69dfd6d07fc4ull },
    { 0, 44100, true, 0xbc68166490fee7d6ull, 0x260567f723f3db45ull },
    { 0, 48000, false, 0x5295590db5bd43a5ull, 0x58be64616d996affull },
    { 0, 48000, true, 0xc50c061c2dd49f43ull, 0x7f8f446bfa132515ull },
    { 0, 88200, false, 0xbed3511f85c14490ull, 0x172636134f656297ull },
    { 0, 88200, true, 0xa02e0cec16864069ull, 0x25ad88f36ba56de2ull },
    { 0, 96000, false, 0x7baec4c58f9594e5ull, 0x82aac140e720fe6aull },
    { 0, 96000, true, 0xc855f475621ccdb6ull, 0x1b2185f1cec7f283ull },
    { 0, 176400, false, 0x3d6fb810d824061cull, 0x5fce5048b6210eb5ull },
    { 0, 176400, true, 0x23ea74128f0f3621ull, 0x83e932c24c7aab58ull },
    { 0, 192000, false, 0x2bd8da80a27a6e2bull, 0x3dca55dd01fd45bfull },
    { 0, 192000, true, 0xe6f0bddb2a7cd90dull, 0xb9b2ff1213ba49ebull },
    { 1, 44100, false, 0x731220e7a03e93e8ull, 0x4241ab448c73feccull },
    { 1, 44100, true, 0x4fb659ae0566fda8ull, 0x8d5f36c2cdec38baull },
    { 1, 48000, false, 0xa34916281e7fcd12ull, 0x677db0455df8e88cull },
    { 1, 48000, true, 0xa2f190cbc4a2e13aull, 0xc6f701e2469a8cd8ull },
    { 1, 88200, false, 0x4c0277c490803bb1ull, 0x3e0d171bd79a3f4bull },
    { 1, 88200, true, 0x15dd16cf695f2179ull, 0x1ebb3b2ed2bda7e8ull },
    { 1, 96000, false, 0xa1a52b75d9552bbbull, 0x5271cf461f6c8affull },
    { 1, 96000, true, 0x2c88d5ea278302d7ull, 0xebe9743ed687ccc4ull },
    { 1, 176400, false, 0x353c45a693c5eafeull, 0x12c38bd6d6ec51c8ull },
    { 1, 176400, true, 0xb1085ed3ccf82174ull, 0x9d5a9432504f2435ull },
    { 1, 192000, false, 0xadd250f5c7fd39a9ull, 0x2fcc953633cc772dull },
    { 1, 192000, true, 0x0ddae3c9811c6399ull, 0x3f49874ff17a9eafull },
    { 2, 44100, false, 0x034b34bb8c08b8d4ull, 0x86f892353d2783b6ull },
    { 2, 44100, true, 0xa37f206d3aafad0full, 0xc0f34bb4b60eba60ull },
    { 2, 48000, false, 0xd38a1450adff82aaull, 0x30a5b8e9c480a614ull },
    { 2, 48000, true, 0xbcb04076c995e6fcull, 0x7082999c002a3df4ull },
    { 2, 88200, false, 0x42a11849f2af1a05ull, 0x5cb743fe7418dfc5ull },
    { 2, 88200, true, 0x41813a439a95c112ull, 0x7806d2d6268f945eull },
    { 2, 96000, false, 0xc99bdd113b922eabull, 0x0a72be95d52f986eull },
    { 2, 96000, true, 0x92c8988a7160ede8ull, 0xc3b35d289dba9026ull },
    { 2, 176400, false, 0x68de16b959c40d89ull, 0xf9f8420a17a198eeull },
    { 2, 176400, true, 0x5d2f6d7ffc7a668bull, 0x03b6142c8469e517ull },
    { 2, 192000, false, 0x84349b77d67d2c18ull, 0x00a7bc49ff389fccull },
    { 2, 192000, true, 0x4daaac4453f150d7ull, 0x412cea17b8e8e733ull },
    { 3, 44100, false, 0x7002a03f0506fecaull, 0xa1dd616088456334ull },
    { 3, 44100, true, 0x8acd5a8edb560b1bull, 0x1019a7dfd86e24a8ull },
    { 3, 48000, false, 0x1bc0ddd33f27acd5ull, 0x39b77d6731f1a4e3ull },
    { 3, 48000, true, 0x7ce15cae39018d5cull, 0xea8d862500b3e403ull },
    { 3, 88200, false, 0xaf2ad98c492fde85ull, 0x5633986a9b321133ull },
    { 3, 88200, true, 0x882392cdc0d4676cull, 0x2cfba03e225604afull },
    { 3, 96000, false, 0x2ebb725a68cb79adull, 0x0b15001cd692d0cbull },
    { 3, 96000, true, 0x929b3efdf8c90813ull, 0x4da6b2e2092efea2ull },
    { 3, 176400, false, 0xafc43c19e2631ea9ull, 0xf00d4cadbd21aa40ull },
    { 3, 176400, true, 0x50d5509aa5e9256eull, 0x64cbcb0418f363b1ull },
    { 3, 192000, false, 0xe2afaea6fb457451ull, 0xfa6c2dd97b0e1092ull },
    { 3, 192000, true, 0xd68cbcbe783e624cull, 0x9abc2a3cc6648f8cull },
    { 4, 44100, false, 0xb3edc3fa0fbc9076ull, 0xb2b24dc8319606e8ull },
    { 4, 44100, true, 0xfadb7f28347a258full, 0x6a5cf389958e98a1ull },
    { 4, 48000, false, 0xd3ad4b0e7e3752a9ull, 0x7880e0d0a7c1b31dull },
    { 4, 48000, true, 0x0ba540348d1fe403ull, 0x6ac52590415b628full },
    { 4, 88200, false, 0x4dca35da4448596dull, 0x363acc79792458d9ull },
    { 4, 88200, true, 0x6dc6d608e63c6bd6ull, 0xb31fc880b36c55d2ull },
    { 4, 96000, false, 0xf77ff9ebd898a45eull, 0x61c24a2a520dee87ull },
    { 4, 96000, true, 0xf3daf5e0b51efdeeull, 0xcde79c2dabba1857ull },
    { 4, 176400, false, 0xde32a2c98f7bb924ull, 0x64ca5e4e403303cbull },
    { 4, 176400, true, 0x07de0054f1e75762ull, 0xa117435d52fe3db5ull },
    { 4, 192000, false, 0x2b685e3290bdeff4ull, 0x0fd42e716d65624eull },
    { 4, 192000, true, 0x4960106ab720dd25ull, 0xfbbc4b1a479b4620ull },
    { 5, 44100, false, 0xd397b114d81a339aull, 0x92b88a36046d2a32ull },
    { 5, 44100, true, 0x45e7673f78a1148full, 0xaa1e01d908bceb14ull },
    { 5, 48000, false, 0x073cee701c9fa46eull, 0x78d0d70a3c114e7bull },
    { 5, 48000, true, 0xb720c49efa6ff098ull, 0x4e57096b7ed22328ull },
    { 5, 88200, false, 0x888b8d4e5a4dd6c0ull, 0x973f7ec87c607214ull },
    { 5, 88200, true, 0x7be451d4a09a19e6ull, 0x969af3b174ee9394ull },
    { 5, 96000, false, 0xef7f4329f5e85787ull, 0x26776a8d08ceeda6ull },
    { 5, 96000, true, 0xdeafcc4e5349cbeeull, 0xf9d22bc07ad5f6fdull },
    { 5, 176400, false, 0x4bf5b0c1b628d8ffull, 0x0c7d9ce5542b9d44ull },
    { 5, 176400, true, 0x9d5daf152b760ac8ull, 0x79b8db2bc4535aebull },
    { 5, 192000, false, 0x086c4c5016fd7220ull, 0x795483ea51b9a9f8ull },
    { 5, 192000, true, 0xe224d48830df85ddull, 0x9d14d8ace07c26c3ull },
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
