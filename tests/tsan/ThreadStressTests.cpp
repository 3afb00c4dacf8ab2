// A host's threads at once, for ThreadSanitizer to watch: the audio thread plays blocks of 64
// samples; an automation thread writes parameters as a host's does, numbers that are not finite
// or lie outside 0..1 among them; the message thread meanwhile opens and closes the editor,
// changes programs, saves and restores states and flips links, modes and the power switch, with
// its message loop (timers, asynchronous updates, the editor's drawing) running in between.
// The output stays finite and no value that is not a finite number reaches the engine; the run
// script makes any report of ThreadSanitizer fail the test.

#include "helpers/MessagePump.h"
#include "plugin/KelvaneParameters.h"
#include "tsan/HostThreads.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <limits>

using namespace KelvaneTest;

namespace
{
/** The run's length: KELVANE_STRESS_SECONDS, 25 s when it is not set. */
std::chrono::milliseconds runLength()
{
    const auto* text = std::getenv ("KELVANE_STRESS_SECONDS");
    const auto seconds = text != nullptr ? juce::String (text).getDoubleValue() : 25.0;
    return std::chrono::milliseconds (static_cast<long> (1000.0 * (seconds > 0.0 ? seconds : 25.0)));
}

juce::RangedAudioParameter& parameter (OSK::KelvaneProcessor& processor, int index)
{
    return *processor.valueTreeState.getParameter (processor.parameterIds[static_cast<size_t> (index)]);
}

/** What a host's automation or a damaged session can send. */
float automationValue (juce::Random& random)
{
    switch (random.nextInt (40))
    {
        case 0: return std::numeric_limits<float>::quiet_NaN();
        case 1: return std::numeric_limits<float>::infinity();
        case 2: return -std::numeric_limits<float>::infinity();
        case 3: return -0.25f - random.nextFloat();
        case 4: return 1.25f + random.nextFloat();
        default: return random.nextFloat();
    }
}

struct MessageThreadWork
{
    long editorOpenings = 0, programChanges = 0, stateSaves = 0, stateRestores = 0, switchFlips = 0, editorGestures = 0;
};
} // namespace

TEST (ThreadStress, AudioAutomationAndMessageThreadsAtOnce)
{
    OSK::KelvaneProcessor processor;

    std::vector<juce::MemoryBlock> states;

    for (int program = 0; program < processor.getNumPrograms(); ++program)
    {
        processor.ignoreNextProgramChange = false;
        processor.setCurrentProgram (program);
        processor.getStateInformation (states.emplace_back());
    }

    AudioThread audio ({ &processor });

    // The automation thread, as a host's sequencer: one parameter after another, every 0.2 ms.
    std::atomic<bool> stopAutomation { false };
    std::atomic<long> automationWrites { 0 };

    std::thread automation ([&]
    {
        juce::Random random (5);

        while (! stopAutomation.load())
        {
            auto& p = parameter (processor, random.nextInt (OSK::numKelvaneParameters));
            p.setValueNotifyingHost (automationValue (random));
            ++automationWrites;
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    // The message thread.
    MessageThreadWork work;
    juce::Random random (7);
    std::unique_ptr<OpenEditor> editor;
    const auto end = std::chrono::steady_clock::now() + runLength();

    for (int round = 0; std::chrono::steady_clock::now() < end; ++round)
    {
        switch (round % 6)
        {
            case 0:
                if (editor == nullptr)
                {
                    editor = std::make_unique<OpenEditor> (processor);
                    EXPECT_TRUE (editor->isShowing());
                    ++work.editorOpenings;
                }
                else
                {
                    editor.reset();
                }
                break;

            case 1:
                processor.setCurrentProgram (random.nextInt (processor.getNumPrograms()));
                ++work.programChanges;
                break;

            case 2:
            {
                juce::MemoryBlock saved;
                processor.getStateInformation (saved);
                ++work.stateSaves;
                const auto& state = random.nextBool() ? saved : states[static_cast<size_t> (random.nextInt (static_cast<int> (states.size())))];
                processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
                ++work.stateRestores;
                break;
            }

            case 3:
                for (const auto index : { OSK::HgSlfLnk, OSK::HgBndLnk, OSK::MdBndLnk, OSK::LwBndLnk, OSK::LwSlfLnk, OSK::GainLnk,
                                          OSK::EqMode, OSK::LrMs, OSK::Power, OSK::CAG, OSK::GainInvr, OSK::MetSwi })
                {
                    auto& p = parameter (processor, index);
                    p.setValueNotifyingHost (p.getValue() >= 0.5f ? 0.0f : 1.0f);
                    ++work.switchFlips;
                }
                break;

            default:
                // A knob dragged in the editor: a gesture on a band of either channel, which may
                // be linked to the other's while the automation thread moves that one.
                processor.setParameterValue ((random.nextBool() ? OSK::MHiShlf : OSK::SHiShlf) + random.nextInt (6), random.nextFloat());
                ++work.editorGestures;
                break;
        }

        pumpMessages (5);
    }

    editor.reset();
    stopAutomation = true;
    automation.join();
    audio.stop();
    pumpMessages (50);

    std::cout << "[ counts   ] audio thread: " << audio.blocks.load() << " blocks of " << AudioThread::blockSize << " ("
              << audio.bypassedBlocks.load() << " bypassed); automation thread: " << automationWrites.load()
              << " parameter writes; message thread: " << work.editorOpenings << " editor openings, " << work.programChanges
              << " program changes, " << work.stateSaves << " state saves, " << work.stateRestores << " state restores, "
              << work.switchFlips << " switch flips, " << work.editorGestures << " editor gestures" << std::endl;

    EXPECT_GT (audio.blocks.load(), 1000);
    EXPECT_GT (automationWrites.load(), 1000);
    EXPECT_GT (work.editorOpenings, 5);
    EXPECT_GT (work.stateRestores, 5);
    EXPECT_EQ (audio.nonFiniteSamples.load(), 0);
    EXPECT_EQ (audio.nonFiniteEngineValues.load(), 0);
}
