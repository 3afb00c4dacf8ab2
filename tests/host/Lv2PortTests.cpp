// The shipped LV2 as a plain lilv host (jalv, Ardour) sees it: every parameter an input control
// port with its default, the factory programs as presets that set those ports, the gain-reduction
// meters as output ports, and sessions that come back as they were saved.

#include "Lv2Host.h"

#include "helpers/ExpectedHostOrder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <random>
#include <thread>
#include <vector>

using KelvaneHost::Lv2Instance;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int numProductParameters = 56;
constexpr const char* toggled = "http://lv2plug.in/ns/lv2core#toggled";
constexpr const char* enumeration = "http://lv2plug.in/ns/lv2core#enumeration";

std::unique_ptr<Lv2Instance> load()
{
    auto plugin = std::make_unique<Lv2Instance> (KELVANE_LV2_BUNDLE, KELVANE_LV2_URI, sampleRate, blockSize);
    EXPECT_TRUE (plugin->loaded()) << plugin->error();
    return plugin;
}

bool has (const KelvaneHost::Lv2ControlPort& port, const char* property)
{
    return std::find (port.properties.begin(), port.properties.end(), property) != port.properties.end();
}

/** Noise at about -20 dBFS RMS, the same every time. */
std::vector<float> noise (size_t length, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> uniform (-0.17f, 0.17f);
    std::vector<float> x (length);

    for (auto& sample : x)
        sample = uniform (random);

    return x;
}

/** Runs a stereo signal block by block and returns the left output. */
std::vector<float> process (Lv2Instance& plugin, const std::vector<float>& left, const std::vector<float>& right)
{
    std::vector<float> out (left.size()), discard (left.size());

    for (size_t start = 0; start < left.size(); start += blockSize)
    {
        const auto n = static_cast<int> (std::min (left.size() - start, static_cast<size_t> (blockSize)));
        plugin.run (left.data() + start, right.data() + start, out.data() + start, discard.data() + start, n);
    }

    return out;
}

double rms (const std::vector<float>& x, size_t from)
{
    double sum = 0.0;

    for (size_t n = from; n < x.size(); ++n)
        sum += static_cast<double> (x[n]) * x[n];

    return std::sqrt (sum / static_cast<double> (x.size() - from));
}
} // namespace

TEST (Lv2Ports, EveryParameterIsAnInputPortInTheHostsOrder)
{
    const auto plugin = load();
    std::vector<const KelvaneHost::Lv2ControlPort*> inputs;

    for (const auto& c : plugin->controls())
        if (c.isInput && c.symbol != "enabled" && c.symbol != "freeWheeling")
            inputs.push_back (&c);

    ASSERT_EQ (inputs.size(), static_cast<size_t> (numProductParameters));

    for (size_t i = 0; i < inputs.size(); ++i)
        EXPECT_EQ (inputs[i]->name, KelvaneTest::expectedHostOrder[i]) << "port " << inputs[i]->index;
}

TEST (Lv2Ports, HostStartsAtTheProductDefaults)
{
    // What a host shows right after insertion: the described defaults, as raw values.
    struct Case
    {
        const char* name;
        float defaultValue, minimum, maximum;
        const char* kind; ///< a port property, or null for a continuous value
    };

    const Case cases[] = {
        { "Power", 1.0f, 0.0f, 1.0f, toggled },     { "EQ Mode", 1.0f, 0.0f, 1.0f, enumeration },
        { "L/R|M/S", 0.0f, 0.0f, 1.0f, enumeration }, { "MetSwi", 0.0f, 0.0f, 2.0f, enumeration },
        { "CompThr", 1.0f, 0.0f, 1.0f, nullptr },   { "Release", 0.5f, 0.0f, 1.0f, nullptr },
        { "MHiShlf", 0.5f, 0.0f, 1.0f, nullptr },   { "LGain", 0.0f, 0.0f, 1.0f, nullptr },
        { "HgSlfLnk", 1.0f, 0.0f, 1.0f, toggled },  { "CByp", 0.0f, 0.0f, 1.0f, toggled },
    };

    const auto plugin = load();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto* port = plugin->control (c.name);
        ASSERT_NE (port, nullptr);
        EXPECT_TRUE (port->isInput);
        EXPECT_EQ (port->defaultValue, c.defaultValue);
        EXPECT_EQ (port->minimum, c.minimum);
        EXPECT_EQ (port->maximum, c.maximum);

        if (c.kind != nullptr)
            EXPECT_TRUE (has (*port, c.kind));
        else
            EXPECT_FALSE (has (*port, toggled) || has (*port, enumeration));
    }
}

TEST (Lv2Ports, GainReductionMetersAreOutputPortsThatFollowTheCompressor)
{
    const auto plugin = load();

    for (const auto* name : { "GR Expander", "GR Compressor", "GR Limiter" })
    {
        const auto* port = plugin->control (name);
        ASSERT_NE (port, nullptr) << name;
        EXPECT_FALSE (port->isInput) << name;
    }

    // IIR mode keeps a square wave's magnitude exact; threshold -20 dB, ratio 4:1.
    plugin->activate();
    plugin->set ("EQ Mode", 0.0f);
    plugin->set ("CompThr", 28.0f / 48.0f);
    plugin->set ("CompRtio", 1.0f / 3.0f);

    // A square wave at -10 dBFS: the peak detector settles on its magnitude exactly.
    const float amplitude = std::pow (10.0f, -10.0f / 20.0f);
    std::vector<float> square (static_cast<size_t> (3.0 * sampleRate));

    for (size_t n = 0; n < square.size(); ++n)
        square[n] = (n / 24) % 2 == 0 ? amplitude : -amplitude;

    process (*plugin, square, square);

    // -7.51 dB of gain (the soft knee's), shown as 1 - gain like the VST3's meter.
    EXPECT_NEAR (plugin->get ("GR Compressor"), 1.0f - std::pow (10.0f, -7.51f / 20.0f), 0.002f);
    EXPECT_NEAR (plugin->get ("GR Expander"), 0.0f, 1.0e-6f);
    EXPECT_NEAR (plugin->get ("GR Limiter"), 0.0f, 1.0e-6f);
}

TEST (Lv2Ports, PresetsSetEveryPortToTheProgramsValues)
{
    const auto plugin = load();
    const auto presets = plugin->presets();
    ASSERT_EQ (presets.size(), 6u);

    struct Case
    {
        const char* preset;
        const char* port;
        float value;
    };

    const Case cases[] = {
        { "Eisbock", "LGain", 0.2069f },       { "Eisbock", "CompThr", 0.375f },   { "Eisbock", "CAG", 1.0f },
        { "Eisbock", "MHiShlf", 0.6666f },     { "Eisbock", "SMidBand", 0.4f },    { "BergPanorama", "L/R|M/S", 1.0f },
        { "BergPanorama", "MGain", 0.45f },    { "BergPanorama", "SGain", 0.6f },  { "Almenrausch", "MHiShlf", 0.76666f },
        { "Almenrausch", "SHiShlf", 0.5f },    { "Pfundig", "LByp", 1.0f },        { "Default", "Power", 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.preset) + " " + c.port);
        ASSERT_EQ (presets.count (c.preset), 1u);
        ASSERT_TRUE (plugin->restorePreset (presets.at (c.preset)));
        EXPECT_EQ (plugin->get (c.port), c.value);
    }
}

TEST (Lv2Ports, PresetPickedBeforeTheFirstRunIsWhatPlays)
{
    // As hosts do when a user picks a preset before playback: right after activation.
    const auto left = noise (static_cast<size_t> (sampleRate), 1), right = noise (static_cast<size_t> (sampleRate), 2);
    const auto levelWith = [&] (const char* preset)
    {
        const auto plugin = load();
        plugin->activate();
        EXPECT_TRUE (plugin->restorePreset (plugin->presets().at (preset)));
        return rms (process (*plugin, left, right), static_cast<size_t> (sampleRate / 2));
    };

    // "Default" passes the noise at its level; "Eisbock" drives it about 20 dB louder.
    const auto dry = levelWith ("Default");
    const auto eisbock = levelWith ("Eisbock");
    EXPECT_NEAR (20.0 * std::log10 (dry / 0.17 * std::sqrt (3.0)), 0.0, 0.5);
    EXPECT_GT (20.0 * std::log10 (eisbock / dry), 12.0);
}

TEST (Lv2Ports, SavedSessionComesBackWithItsValuesAndSound)
{
    const auto left = noise (24000, 3), right = noise (24000, 4);
    const auto original = load();
    original->activate();
    original->set ("CompThr", 0.25f);
    original->set ("CompRtio", 0.5f);
    original->set ("EQ Mode", 0.0f);
    original->runSilence (blockSize);

    // The low bands are linked: each move drags the partner along inside the plug-in, where a
    // plain LV2 host cannot see it. The host's copy of the second band stays at 0.3 while the
    // plug-in's follows the first to 0.8.
    original->set ("SLoBand", 0.3f);
    original->runSilence (blockSize);
    original->set ("MLoBand", 0.8f);
    original->runSilence (static_cast<int> (sampleRate));
    const auto saved = original->saveState();
    ASSERT_FALSE (saved.empty());

    const auto reopened = load();
    reopened->activate();
    ASSERT_TRUE (reopened->restoreState (saved));

    for (const auto* name : { "CompThr", "CompRtio", "EQ Mode", "MLoBand", "SLoBand", "Power" })
        EXPECT_EQ (reopened->get (name), original->get (name)) << name;

    // The saved state stands over the host's older copy of the partner: the sound is the same.
    reopened->runSilence (static_cast<int> (sampleRate));
    const auto a = process (*original, left, right);
    const auto b = process (*reopened, left, right);

    for (size_t n = 0; n < a.size(); ++n)
        ASSERT_NEAR (a[n], b[n], 1.0e-6f) << n;

    // A port the host changes afterwards acts again. (The reopened chain started at its values,
    // the original glided to them: the two agree to rounding, not to the bit.)
    reopened->set ("SLoBand", 0.9f);
    original->set ("SLoBand", 0.9f);
    const auto c = process (*original, left, right);
    const auto d = process (*reopened, left, right);

    for (size_t n = 0; n < c.size(); ++n)
        ASSERT_NEAR (c[n], d[n], 1.0e-6f) << n;

    float largestChange = 0.0f;

    for (size_t n = 0; n < c.size(); ++n)
        largestChange = std::max (largestChange, std::abs (c[n] - a[n]));

    EXPECT_GT (largestChange, 1.0e-3f);
}

TEST (Lv2Ports, HostileControlValuesAreLimitedOrIgnored)
{
    const auto plugin = load();
    plugin->activate();

    const float hostile[] = { std::nanf (""), INFINITY, -INFINITY, 5.0f, -3.0f, 1.0e30f };
    const auto left = noise (4096, 5), right = noise (4096, 6);

    for (const auto value : hostile)
    {
        for (const auto& c : plugin->controls())
            if (c.isInput && c.symbol != "enabled" && c.symbol != "freeWheeling")
                plugin->set (c.name, value);

        const auto out = process (*plugin, left, right);

        for (const auto sample : out)
            ASSERT_TRUE (std::isfinite (sample)) << value;
    }

    EXPECT_EQ (plugin->latency(), 2689.0f);
}

TEST (Lv2Ports, OpenEditorWritesWhatThePluginSetItselfBackToTheHost)
{
    // A plain LV2 plug-in cannot change its own input ports; while its editor is open, the editor
    // writes what the plug-in set itself (here a linked partner) back through the host.
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display (the test command runs under xvfb-run)";

    KelvaneHost::internDesktopAtoms();
    const auto plugin = load();
    plugin->activate();
    ASSERT_TRUE (plugin->openEditor());

    // The host's interface thread idles the editor while its audio thread runs the plug-in.
    const auto runFor = [&plugin] (int milliseconds)
    {
        for (int elapsed = 0; elapsed < milliseconds; elapsed += 10)
        {
            std::thread audio ([&plugin] { plugin->runSilence (blockSize); });
            audio.join();
            plugin->idleEditor();
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
    };

    runFor (200);
    plugin->editorWrites.clear();

    plugin->set ("MHiShlf", 0.6f);
    runFor (300);

    // The partner, once; not the value the host set itself.
    const auto partner = plugin->control ("SHiShlf")->index;
    ASSERT_EQ (plugin->editorWrites.size(), 1u);
    EXPECT_EQ (plugin->editorWrites[0].first, partner);
    EXPECT_FLOAT_EQ (plugin->editorWrites[0].second, 0.6f);

    plugin->closeEditor();
}
