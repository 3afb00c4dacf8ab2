// What a VST3 host shows of the values the plug-in sets itself: the values of a program chosen
// through the host's program parameter, and the partner a link moves when the host moves one
// band. The host's message loop runs between calls, as in a real host.

#include "BuiltPlugins.h"


using namespace KelvaneTest;

namespace
{
constexpr double sampleRate = 48000.0;

/** Lets the host handle what the plug-in sent it, as hosts do between blocks. */
void runMessageLoop (HostedRunner& runner, int milliseconds = 200)
{
    for (int elapsed = 0; elapsed < milliseconds; elapsed += 20)
    {
        runner.runSilence (static_cast<size_t> (runner.blockSize));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }
}

float hostValue (HostedRunner& runner, const char* name)
{
    auto* parameter = findParameter (*runner.plugin, name);
    EXPECT_NE (parameter, nullptr) << name;
    return parameter != nullptr ? parameter->getValue() : -1.0f;
}
} // namespace

TEST (HostView, ProgramChosenThroughTheProgramParameterShowsItsValues)
{
    HostedRunner runner (Format::vst3, sampleRate);
    ASSERT_TRUE (runner.loaded());
    runMessageLoop (runner);

    auto* program = findParameter (*runner.plugin, "Program");
    ASSERT_NE (program, nullptr);
    ASSERT_EQ (program->getNumSteps(), 6);

    // The program list as the parameter names it, step by step.
    const juce::StringArray names { "Default", "Alpenfrisch", "BergPanorama", "Eisbock", "Pfundig", "Almenrausch" };

    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ (program->getText (static_cast<float> (i) / 5.0f, 100), names[i]);

    struct Expected
    {
        const char* name;
        float value; ///< normalised, as the program stores it
    };

    const Expected eisbock[] = { { "LGain", 0.2069f }, { "CompThr", 0.375f }, { "CompRtio", 0.3333f }, { "CAG", 1.0f },
                                 { "MHiShlf", 0.6666f }, { "SHiShlf", 0.6666f }, { "MMidBand", 0.4f }, { "CompGain", 0.46875f } };
    const Expected bergPanorama[] = { { "L/R|M/S", 1.0f }, { "MGain", 0.45f }, { "SGain", 0.6f }, { "LGain", 0.0f },
                                      { "CompThr", 1.0f }, { "CAG", 0.0f }, { "MHiShlf", 0.5f } };

    const auto choose = [&] (int index, const auto& expected)
    {
        program->setValueNotifyingHost (static_cast<float> (index) / 5.0f);
        runMessageLoop (runner);

        EXPECT_EQ (runner.plugin->getCurrentProgram(), index);

        for (const auto& e : expected)
            EXPECT_FLOAT_EQ (hostValue (runner, e.name), e.value) << names[index] << " " << e.name;
    };

    choose (3, eisbock);
    choose (2, bergPanorama);
}

TEST (HostView, PartnerOfALinkedBandFollowsInTheHost)
{
    HostedRunner runner (Format::vst3, sampleRate);
    ASSERT_TRUE (runner.loaded());
    runMessageLoop (runner);

    // Relative links: the partner moves by the same change; absolute ones copy the value.
    runner.set ("MHiShlf", 0.6f);
    runner.set ("SMidBand", 0.3f);
    runner.set ("MLwShByp", 1.0f);
    runMessageLoop (runner);

    EXPECT_FLOAT_EQ (hostValue (runner, "SHiShlf"), 0.6f);
    EXPECT_FLOAT_EQ (hostValue (runner, "MMidBand"), 0.3f);
    EXPECT_FLOAT_EQ (hostValue (runner, "SLwShByp"), 1.0f);

    // With the link switched off the partner stays where it is.
    runner.set ("HgSlfLnk", 0.0f);
    runMessageLoop (runner);
    runner.set ("MHiShlf", 0.2f);
    runMessageLoop (runner);

    EXPECT_FLOAT_EQ (hostValue (runner, "SHiShlf"), 0.6f);
}

TEST (HostView, MetersAreReadOnly)
{
    // JUCE's VST3 hosting hands a plug-in's output values to the plug-in's own controller, not to
    // its copies of the parameters, so the meters' values are checked in a DAW (scripts/daw-check.sh)
    // and through the LV2's output ports; here only what the host is told about them.
    HostedRunner runner (Format::vst3, sampleRate);
    ASSERT_TRUE (runner.loaded());

    for (const auto* name : { "GR Expander", "GR Compressor", "GR Limiter" })
    {
        auto* meter = findParameter (*runner.plugin, name);
        ASSERT_NE (meter, nullptr) << name;
        EXPECT_FALSE (meter->isAutomatable()) << name;
    }
}
