// Settings reach the chain as the plug-in's own: typed texts through each parameter's
// text-to-value function, programs, and the state blob a host stores, in both directions.

#include "RenderTestSupport.h"

#include "plugin/KelvaneProcessor.h"

#include <gtest/gtest.h>

using namespace KelvaneRenderTest;

namespace
{
// Processes one block of 64 silent stereo frames, the block size HostedProcessor gives
// prepareToPlay.
void runBlock (OSK::KelvaneProcessor& processor)
{
    juce::AudioBuffer<double> buffer (2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
}

/** A processor that a host has prepared and run, so that programs and links act as in a host. */
struct HostedProcessor
{
    OSK::KelvaneProcessor processor;

    // Prepared at 48 kHz with 64-frame blocks and run once before any setting is changed.
    HostedProcessor()
    {
        processor.prepareToPlay (48000.0, 64);
        runBlock (processor);
    }

    // A block is run after loading, as in a host, before any value is read.
    void loadState (const juce::File& file)
    {
        const auto blob = fileBytes (file);
        processor.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
        runBlock (processor);
    }

    void saveState (const juce::File& file)
    {
        juce::MemoryBlock blob;
        processor.getStateInformation (blob);
        ASSERT_TRUE (file.replaceWithData (blob.getData(), blob.getSize()));
    }

    // getValue gives the normalised value from 0 to 1, so comparisons are on the host's scale, not
    // in each parameter's units.
    float value (const juce::String& id) { return processor.valueTreeState.getParameter (id)->getValue(); }
};

juce::AudioBuffer<double> shortMusic()
{
    auto audio = silence (2, 24000);
    addSine (audio, 220.0, 48000.0, 0.2);
    addSine (audio, 3300.0, 48000.0, 0.05);
    addNoise (audio, 4000, 8000, 0.3, 3);
    return audio;
}
} // namespace

// Each text goes both to the renderer through --set and to a hosted processor through
// getValueForText; the renderer's saved state, loaded into a fresh processor, must give the same
// normalised values.
TEST (RenderSettings, TypedTextsLandAsTheHostsTextToValue)
{
    ScratchFolder folder;
    const std::vector<std::pair<const char*, const char*>> typed {
        { "CompThr", "-12" }, { "CompRtio", "4" },  { "EQ Mode", "IIR" }, { "Attack", "12.5" }, { "LRel", "0.35" },
        { "LCeil", "-0.8" },  { "MGain", "2.5" },   { "MetSwi", "K-12" }, { "L/R|M/S", "M/S" }, { "CAG", "On" },
    };

    juce::StringArray arguments { "--save-state", folder.file ("typed.state").getFullPathName() };
    HostedProcessor host;

    for (const auto& [id, text] : typed)
    {
        arguments.addArray ({ "--set", juce::String (id) + "=" + text });
        auto* parameter = host.processor.valueTreeState.getParameter (id);
        parameter->setValueNotifyingHost (parameter->getValueForText (text));
    }

    // No input is given, so the run only writes the state.
    const auto run = runRender (arguments);
    ASSERT_EQ (run.exitCode, 0) << run.output;

    HostedProcessor loaded;
    loaded.loadState (folder.file ("typed.state"));

    for (const auto& [id, text] : typed)
        EXPECT_EQ (loaded.value (id), host.value (id)) << id << "=" << text;
}

// A program change and edits are made with blocks run after the program change and between edits,
// as a host's would be; the renderer reads that state and writes it again, and every parameter
// must survive.
TEST (RenderSettings, StateRoundTripsThroughTheRenderer)
{
    ScratchFolder folder;
    HostedProcessor host;
    host.processor.setCurrentProgram (4);
    runBlock (host.processor);
    host.processor.valueTreeState.getParameter ("MHiShlf")->setValueNotifyingHost (0.61f);
    host.processor.valueTreeState.getParameter ("HgSlfLnk")->setValueNotifyingHost (0.0f);
    runBlock (host.processor);
    host.processor.valueTreeState.getParameter ("SHiShlf")->setValueNotifyingHost (0.27f);
    host.saveState (folder.file ("host.state"));

    // No audio: one state is read and saved again.
    const auto run = runRender ({ "--state", folder.file ("host.state").getFullPathName(), "--save-state",
                                  folder.file ("again.state").getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    HostedProcessor loaded;
    loaded.loadState (folder.file ("again.state"));

    for (int i = 0; i < host.processor.numParameters; ++i)
    {
        const auto& id = host.processor.parameterIds[static_cast<size_t> (i)];
        EXPECT_EQ (loaded.value (id), host.value (id)) << id;
    }
}

TEST (RenderSettings, AStateRendersAsTheProgramItHolds)
{
    ScratchFolder folder;
    writeAudioFile (folder.file ("in.wav"), shortMusic(), 48000.0, 24);

    HostedProcessor host;
    // setCurrentProgram counts from 0, so 3 is the program the renderer numbers 4 and names
    // Eisbock, as the listing test below shows.
    host.processor.setCurrentProgram (3);
    runBlock (host.processor);
    host.saveState (folder.file ("eisbock.state"));

    // Hosts that keep projects as text hold the blob in base64; that reads too.
    const auto blob = fileBytes (folder.file ("eisbock.state"));
    ASSERT_TRUE (folder.file ("eisbock.txt").replaceWithText (juce::Base64::toBase64 (blob.getData(), blob.getSize())));

    const auto in = folder.file ("in.wav").getFullPathName();
    // The same program chosen by name, by number and by the state in both forms; all four outputs
    // must be identical.
    ASSERT_EQ (runRender ({ in, folder.file ("program.wav").getFullPathName(), "--program", "Eisbock", "-q" }).exitCode, 0);
    ASSERT_EQ (runRender ({ in, folder.file ("number.wav").getFullPathName(), "--program", "4", "-q" }).exitCode, 0);
    ASSERT_EQ (runRender ({ in, folder.file ("state.wav").getFullPathName(), "--state",
                            folder.file ("eisbock.state").getFullPathName(), "-q" }).exitCode, 0);
    ASSERT_EQ (runRender ({ in, folder.file ("text.wav").getFullPathName(), "--state",
                            folder.file ("eisbock.txt").getFullPathName(), "-q" }).exitCode, 0);

    const auto expected = fileBytes (folder.file ("program.wav"));
    EXPECT_EQ (fileBytes (folder.file ("number.wav")), expected);
    EXPECT_EQ (fileBytes (folder.file ("state.wav")), expected);
    EXPECT_EQ (fileBytes (folder.file ("text.wav")), expected);
    // The chain must change the audio, or all four could match by passing the input through.
    EXPECT_NE (fileBytes (folder.file ("in.wav")), expected);
}

TEST (RenderSettings, ListsShowEveryParameterAndProgram)
{
    const auto parameters = runRender ({ "--list-parameters", "--program", "Eisbock", "--set", "CompThr=-12" });
    ASSERT_EQ (parameters.exitCode, 0) << parameters.output;

    const auto lines = juce::StringArray::fromLines (parameters.output.trim());
    // The expected number of lines in the parameter listing.
    EXPECT_EQ (lines.size(), 56);
    // The listing shows values after --program and --set are applied, with each parameter's range.
    EXPECT_TRUE (parameters.output.contains ("CompThr     -12.0 dB    (-48.0 dB to 0.00 dB)")) << parameters.output;
    EXPECT_TRUE (parameters.output.contains ("CompRtio    4.00:1")) << parameters.output;
    EXPECT_TRUE (parameters.output.contains ("CompAtt     ")) << parameters.output;
    EXPECT_TRUE (parameters.output.contains ("ms    (0.100 ms to 100.0 ms)")) << parameters.output;
    EXPECT_TRUE (parameters.output.contains ("EQ Mode     FIR ")) << parameters.output;

    // The programs, and which of them a target cannot work with as they stand.
    const auto programs = runRender ({ "--list-programs" });
    ASSERT_EQ (programs.exitCode, 0);
    const auto programLines = juce::StringArray::fromLines (programs.output.trim());
    // Six programs are listed; four are checked, and the listing's numbers start at 1, hence
    // number - 1 as the index.
    ASSERT_EQ (programLines.size(), 6);

    for (const auto& [number, name, bypassed] : { std::tuple { 1, "Default", false }, std::tuple { 4, "Eisbock", false },
                                                  std::tuple { 5, "Pfundig", true }, std::tuple { 6, "Almenrausch", true } })
    {
        const auto& line = programLines[number - 1];
        EXPECT_TRUE (line.startsWith (juce::String (number) + "  " + name)) << line;
        // Only Pfundig and Almenrausch of the checked programs are marked with the limiter
        // bypassed.
        EXPECT_EQ (line.contains ("limiter bypassed"), bypassed) << line;
    }
}
