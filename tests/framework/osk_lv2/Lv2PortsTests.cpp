// The LV2 control-port layer on a Kelvane processor, in process: the port layout, the host's
// values becoming parameter changes, the meters as outputs, the editor's write-back and the
// bundle description's presets.

#include "osk_lv2/Lv2ControlPorts.h"
#include "osk_lv2/Lv2Description.h"
#include "osk_lv2/Lv2PortLayout.h"
#include "osk_lv2/Lv2UiPortWriter.h"

#include "helpers/ExpectedHostOrder.h"
#include "plugin/KelvaneProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <thread>

using OSK::Lv2ControlPorts;
using OSK::Lv2PortLayout;

namespace
{
class Lv2PortsFixture : public ::testing::Test
{
protected:
    Lv2PortsFixture()
    {
        for (const auto& port : layout.controls())
            hostValues[port.index] = port.defaultValue;

        for (const auto& port : layout.controls())
            controls.connect (port.index, &hostValues[port.index]);

        for (const auto& port : layout.meters())
            controls.connect (port.index, &meterValues[port.index]);

        processor.prepareToPlay (48000.0, 512);
    }

    const Lv2PortLayout::ControlPort& port (const juce::String& name) const
    {
        for (const auto& p : layout.controls())
            if (p.name == name)
                return p;

        ADD_FAILURE() << name;
        return layout.controls().front();
    }

    float& host (const juce::String& name) { return hostValues[port (name).index]; }
    /** The parameter's value, as the engine reads it (a link's move reaches the value tree state later). */
    float plugin (const juce::String& id)
    {
        auto* parameter = processor.valueTreeState.getParameter (id);
        return parameter->convertFrom0to1 (parameter->getValue());
    }

    /** A host run: the changed ports are applied, the block is processed, the meters written. */
    void run()
    {
        controls.applyHostValues();
        juce::AudioBuffer<float> buffer (2, 512);

        // A loud square wave, so the compressor has something to reduce.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (c, i, (i / 24) % 2 == 0 ? 0.9f : -0.9f);

        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        controls.writeMeters();
    }

    OSK::KelvaneProcessor processor;
    const Lv2PortLayout layout { processor };
    Lv2ControlPorts controls { processor, layout };
    std::map<uint32_t, float> hostValues, meterValues;
};
} // namespace

TEST_F (Lv2PortsFixture, LayoutHasEveryParameterInTheHostsOrderAndTheMetersLast)
{
    ASSERT_EQ (layout.controls().size(), 56u);
    ASSERT_EQ (layout.meters().size(), 3u);
    EXPECT_EQ (layout.numPorts(), Lv2PortLayout::firstControlPort + 59u);

    std::set<juce::String> symbols;
    uint32_t expectedIndex = Lv2PortLayout::firstControlPort;

    for (size_t i = 0; i < layout.controls().size(); ++i)
    {
        const auto& c = layout.controls()[i];
        EXPECT_EQ (c.name, KelvaneTest::expectedHostOrder[i]);
        EXPECT_EQ (c.index, expectedIndex++);
        EXPECT_TRUE (symbols.insert (c.symbol).second) << c.symbol;
    }

    for (size_t j = 0; j < layout.meters().size(); ++j)
    {
        EXPECT_EQ (layout.meters()[j].name, KelvaneTest::expectedHostOrder[56 + j]);
        EXPECT_EQ (layout.meters()[j].index, expectedIndex++);
        EXPECT_TRUE (symbols.insert (layout.meters()[j].symbol).second);
    }

    EXPECT_EQ (port ("Power").kind, Lv2PortLayout::ControlKind::toggle);
    EXPECT_EQ (port ("EQ Mode").kind, Lv2PortLayout::ControlKind::enumeration);
    EXPECT_EQ (port ("MetSwi").maximum, 2.0f);
    EXPECT_EQ (port ("CompThr").kind, Lv2PortLayout::ControlKind::continuous);
    EXPECT_EQ (port ("CompThr").defaultValue, 1.0f);
}

TEST (Lv2PortLayout, SymbolsAreValidIdentifiers)
{
    const std::pair<const char*, const char*> cases[] = {
        { "Power", "Power" }, { "L/R|M/S", "L_R_M_S" }, { "EQ Mode", "EQ_Mode" }, { "GR Expander", "GR_Expander" },
        { "3dB", "_3dB" },    { "", "_" },              { "Gain\xc3\xa9", "Gain_" },
    };

    for (const auto& [id, symbol] : cases)
        EXPECT_EQ (Lv2PortLayout::symbolFor (juce::String::fromUTF8 (id)), symbol) << id;
}

TEST_F (Lv2PortsFixture, OnlyValuesTheHostChangedAreApplied)
{
    // The plug-in moved a value itself (a state, a link): the host's unchanged port leaves it.
    processor.valueTreeState.getParameter ("CompThr")->setValueNotifyingHost (0.25f);
    run();
    EXPECT_EQ (plugin ("CompThr"), 0.25f);

    host ("CompThr") = 0.5f;
    host ("EQ Mode") = 0.0f;
    run();
    EXPECT_EQ (plugin ("CompThr"), 0.5f);
    EXPECT_EQ (plugin ("EQ Mode"), 0.0f);

    // A host moving one linked band moves the partner inside the plug-in.
    host ("MHiShlf") = 0.6f;
    run();
    EXPECT_FLOAT_EQ (plugin ("SHiShlf"), 0.6f);
}

TEST_F (Lv2PortsFixture, HostileValuesAreIgnoredOrLimited)
{
    struct Case
    {
        const char* name;
        float hostValue, expected;
    };

    const Case cases[] = {
        { "CompThr", std::nanf (""), 1.0f }, { "CompThr", INFINITY, 1.0f }, { "CompThr", 7.0f, 1.0f },
        { "LGain", -2.0f, 0.0f },            { "MetSwi", 1.6f, 2.0f },      { "MetSwi", 40.0f, 2.0f },
        { "EQ Mode", -1.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        host (c.name) = c.hostValue;
        run();
        EXPECT_EQ (plugin (c.name), c.expected) << c.name << " " << c.hostValue;
    }
}

TEST_F (Lv2PortsFixture, RestoredStateStandsOverTheHostsOlderValues)
{
    // The low bands are linked; the host's copy of the partner is older than the state, and a
    // host restores it along with the state.
    processor.valueTreeState.getParameter ("SLoBand")->setValueNotifyingHost (0.8f);
    controls.adoptHostValues();
    host ("SLoBand") = 0.3f;
    run();
    EXPECT_FLOAT_EQ (plugin ("SLoBand"), 0.8f);

    host ("SLoBand") = 0.4f;
    run();
    EXPECT_FLOAT_EQ (plugin ("SLoBand"), 0.4f);
}

TEST_F (Lv2PortsFixture, ValuesTheHostSetsAfterARestoreStillAct)
{
    // A host that restores a state and then sets its own values before the first run (as it does
    // when it re-creates an instance) must be heard.
    processor.valueTreeState.getParameter ("CompThr")->setValueNotifyingHost (0.25f);
    controls.adoptHostValues();
    host ("CompThr") = 0.5f;
    host ("Power") = 0.0f;
    run();
    EXPECT_FLOAT_EQ (plugin ("CompThr"), 0.5f);
    EXPECT_FLOAT_EQ (plugin ("Power"), 0.0f);
}

TEST_F (Lv2PortsFixture, MetersAreWrittenToTheirOutputs)
{
    host ("EQ Mode") = 0.0f;
    host ("CompThr") = 0.5f;
    host ("CompRtio") = 1.0f;

    for (int block = 0; block < 200; ++block)
        run();

    const auto& compressor = layout.meters()[1];
    EXPECT_EQ (compressor.name, "GR Compressor");
    EXPECT_GT (meterValues[compressor.index], 0.5f);
    EXPECT_FLOAT_EQ (meterValues[compressor.index], static_cast<float> (processor.dsp->getHostMeterValue (1)));
}

TEST_F (Lv2PortsFixture, EditorWritesBackOnlyWhatTheMessageThreadSet)
{
    OSK::Lv2UiPortWriter writer (processor, layout);
    std::vector<std::pair<uint32_t, float>> written;
    const auto write = [&written] (uint32_t index, float value) { written.emplace_back (index, value); };

    // A knob turned in the editor, on the message thread; a choice goes back as its index.
    processor.valueTreeState.getParameter ("CompRtio")->setValueNotifyingHost (0.4f);
    processor.valueTreeState.getParameter ("MetSwi")->setValueNotifyingHost (1.0f);

    // A value the host's own port set, on the audio thread: not echoed.
    std::thread audio ([this] { processor.valueTreeState.getParameter ("LGain")->setValueNotifyingHost (0.7f); });
    audio.join();

    writer.flush (write);
    EXPECT_EQ (written, (std::vector<std::pair<uint32_t, float>> { { port ("CompRtio").index, 0.4f }, { port ("MetSwi").index, 2.0f } }));

    written.clear();
    writer.flush (write);
    EXPECT_TRUE (written.empty());
}

TEST (Lv2Description, PresetsCarryEveryProgramValueExactly)
{
    OSK::KelvaneProcessor processor;
    const Lv2PortLayout layout (processor);
    OSK::Lv2Description description;
    description.pluginUri = "urn:kelvane";
    description.programKeyUri = "urn:kelvane:Program";
    const auto text = description.presets (processor, layout);

    for (int p = 0; p < processor.numPrograms; ++p)
    {
        const auto block = text.fromFirstOccurrenceOf ("<" + description.presetUri (p) + ">", false, false)
                               .upToFirstOccurrenceOf (" .\n", false, false);
        EXPECT_TRUE (block.contains ("rdfs:label \"" + processor.getProgramName (p) + "\""));
        EXPECT_TRUE (block.contains ("<urn:kelvane:Program> \"" + juce::String (p) + "\"^^xsd:int"));

        for (int k = 0; k < 56; ++k)
        {
            auto* parameter = processor.valueTreeState.getParameter (processor.parameterIds[static_cast<size_t> (k)]);
            const auto* port = layout.controlForParameter (parameter->getParameterIndex());
            ASSERT_NE (port, nullptr);

            const auto entry = block.fromFirstOccurrenceOf ("lv2:symbol \"" + port->symbol + "\" ; pset:value ", false, false)
                                   .upToFirstOccurrenceOf (" ]", false, false);
            const auto expected = parameter->convertFrom0to1 (processor.programs[static_cast<size_t> (p)].values[static_cast<size_t> (k)]);
            EXPECT_EQ (entry.getFloatValue(), expected) << processor.getProgramName (p) << " " << port->name;
        }
    }
}
