#include "AtomicFile.h"
#include "AudioInput.h"
#include "ChainRenderer.h"
#include "ChainSettings.h"
#include "DemoPiece.h"
#include "RenderOptions.h"
#include "RenderTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace KelvaneRender;
using namespace KelvaneRenderTest;

namespace
{
/** A limiter setting and output gain for a pass. */
struct Setting
{
    float drive, ceiling;
    double gainDb;
};
} // namespace

// A target search keeps the limiter's input from its first pass and starts the others from it.
// Such a pass must write the very file, and report the very figures and reductions, that a pass
// through the whole chain gives: with either equaliser mode, at a low and the highest rate, with
// and without latency compensation, and however far the drive and ceiling lie from the first's.
TEST (ChainRenderer, PassesFromTheKeptLimiterInputMatchPassesThroughTheWholeChain)
{
    struct Case
    {
        const char* program;
        double rate;
        bool compensated;
    };

    const Setting first { 0.1f, 0.95f, 0.0 };
    const Setting others[] = { { 0.45f, 0.7f, -1.5 }, { 0.0f, 1.0f, 0.0 }, { 0.1f, 0.95f, 0.0 } };

    for (const auto& c : { Case { "Eisbock", 44100.0, true }, Case { "Default", 192000.0, true },
                           Case { "BergPanorama", 48000.0, false } })
    {
        ScratchFolder folder;
        const auto music = folder.file ("music.wav");
        writeAudioFile (music, makeDemoPiece (c.rate, 2.0), c.rate, 24);

        RenderOptions options;
        options.program = c.program;
        const ChainSettings settings (options);
        AudioInput input (music);
        ASSERT_TRUE (input.loadIntoMemory (size_t { 1 } << 28));

        PassRequest base;
        base.settings = &settings;
        base.input = &input;
        base.format = chooseOutputFormat (music, c.rate, 2, 24, false, OutputBits::sameAsInput);
        base.latencyCompensation = c.compensated;
        base.ditherSeed = 5;

        const auto render = [&] (const Setting& setting, LimiterInputStore* store, const juce::String& name)
        {
            AtomicAudioFile file (folder.file (name), base.format);
            auto request = base;
            request.limiterDrive = setting.drive;
            request.limiterCeiling = setting.ceiling;
            request.outputGainDb = setting.gainDb;
            request.limiterInput = store;
            request.destination = &file;
            const auto result = renderPass (request);
            file.commit();
            return result;
        };

        LimiterInputStore store;
        (void) render (first, &store, "kept.wav");
        ASSERT_TRUE (store.filled) << c.program;

        for (const auto& setting : others)
        {
            const auto replayed = render (setting, &store, "replayed.wav");
            const auto whole = render (setting, nullptr, "whole.wav");
            const auto context = juce::String (c.program) + " at " + juce::String (c.rate) + " Hz, drive "
                               + juce::String (setting.drive);

            juce::MemoryBlock replayedBytes, wholeBytes;
            ASSERT_TRUE (folder.file ("replayed.wav").loadFileAsData (replayedBytes));
            ASSERT_TRUE (folder.file ("whole.wav").loadFileAsData (wholeBytes));
            EXPECT_TRUE (replayedBytes == wholeBytes) << context;

            EXPECT_EQ (replayed.output.integratedLufs, whole.output.integratedLufs) << context;
            EXPECT_EQ (replayed.output.truePeakDb, whole.output.truePeakDb) << context;
            EXPECT_EQ (replayed.output.reconstructedPeakDb, whole.output.reconstructedPeakDb) << context;
            EXPECT_EQ (replayed.reductions.expanderDb, whole.reductions.expanderDb) << context;
            EXPECT_EQ (replayed.reductions.compressorDb, whole.reductions.compressorDb) << context;
            EXPECT_EQ (replayed.reductions.limiterDb, whole.reductions.limiterDb) << context;
        }

        // And what the store holds is what those passes play: silence kept gives silence, but
        // for the dither.
        for (auto& channel : store.samples)
            std::fill (channel.begin(), channel.end(), 0.0);

        EXPECT_LT (render (others[0], &store, "silent.wav").output.samplePeakDb, -120.0) << c.program;
    }
}
