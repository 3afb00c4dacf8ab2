// The editor's life while audio plays, with JUCE's leak detector counting every object of the
// framework, the product and JUCE itself (the run script fails a run whose exit reports a leak):
// opened and closed two hundred times, and eight editors of eight instances open at once while a
// single audio thread plays through all eight processors, as a host with eight tracks does.

#include "helpers/MessagePump.h"
#include "tsan/HostThreads.h"

#include <gtest/gtest.h>

using namespace KelvaneTest;

namespace
{
int windowsOnTheDesktop() { return juce::Desktop::getInstance().getNumComponents(); }
} // namespace

TEST (EditorLifetime, OpenedAndClosedTwoHundredTimesWhileAudioPlays)
{
    OSK::KelvaneProcessor processor;
    const auto windowsBefore = windowsOnTheDesktop();
    AudioThread audio ({ &processor });

    for (int k = 0; k < 200; ++k)
    {
        {
            const OpenEditor editor (processor);
            ASSERT_TRUE (editor.isShowing()) << k;
            ASSERT_NE (processor.getActiveEditor(), nullptr);

            // Now and then long enough for the meters' timer and a repaint.
            pumpMessages (k % 20 == 0 ? 100 : 1);
        }

        ASSERT_EQ (processor.getActiveEditor(), nullptr) << k;
    }

    pumpMessages (20);
    audio.stop();

    std::cout << "[ counts   ] 200 editor openings over " << audio.blocks.load() << " blocks" << std::endl;
    EXPECT_EQ (windowsOnTheDesktop(), windowsBefore);
    EXPECT_GT (audio.blocks.load(), 100);
    EXPECT_EQ (audio.nonFiniteSamples.load(), 0);
}

TEST (EditorLifetime, EightEditorsOfEightInstancesOpenAtOnceWhileProcessing)
{
    constexpr int instances = 8;
    std::vector<std::unique_ptr<OSK::KelvaneProcessor>> processors;
    std::vector<OSK::KelvaneProcessor*> toPlay;

    for (int k = 0; k < instances; ++k)
        toPlay.push_back (processors.emplace_back (std::make_unique<OSK::KelvaneProcessor>()).get());

    const auto windowsBefore = windowsOnTheDesktop();
    AudioThread audio (toPlay);
    std::vector<std::unique_ptr<OpenEditor>> editors;

    for (auto* processor : toPlay)
        editors.push_back (std::make_unique<OpenEditor> (*processor));

    EXPECT_EQ (windowsOnTheDesktop(), windowsBefore + instances);

    // Two seconds of playing with every editor's meters running and drawing.
    pumpMessages (2000);

    for (size_t k = 0; k < editors.size(); ++k)
    {
        EXPECT_TRUE (editors[k]->isShowing()) << k;
        EXPECT_NE (toPlay[k]->getActiveEditor(), nullptr) << k;
    }

    // Closed in another order than they were opened.
    for (size_t k = 0; k < editors.size(); k += 2)
        editors[k].reset();

    pumpMessages (50);
    editors.clear();
    pumpMessages (50);
    audio.stop();

    std::cout << "[ counts   ] " << instances << " instances with their editors open, " << audio.blocks.load()
              << " blocks each" << std::endl;
    EXPECT_EQ (windowsOnTheDesktop(), windowsBefore);
    EXPECT_GT (audio.blocks.load(), 100);
    EXPECT_EQ (audio.nonFiniteSamples.load(), 0);
    EXPECT_EQ (audio.nonFiniteEngineValues.load(), 0);
}

TEST (LeakCheck, DISABLED_LeaksAnObjectOnPurpose)
{
    // The run script runs this alone, to see that a leak makes a run fail: JUCE's leak detector
    // reports it as the program ends.
    auto* leaked = new juce::MemoryBlock (16);
    EXPECT_NE (leaked, nullptr);
}
