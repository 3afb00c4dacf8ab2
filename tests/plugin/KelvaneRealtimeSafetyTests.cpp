// The audio thread allocates nothing, takes no lock that can block and makes no system call that
// can wait, whatever the message thread does meanwhile: every parameter automated, programs
// changed, states saved and restored, links, modes and the power switch flipped, timers firing.
// The binary's interposer (helpers/BlockingCallInterposer.c) counts such calls on the thread that
// runs the blocks, and the replaced operator new counts the allocations.

#include "helpers/AllocationCounter.h"
#include "helpers/BlockingCallCounter.h"
#include "helpers/MessagePump.h"
#include "plugin/KelvaneDsp.h"
#include "plugin/KelvaneParameters.h"
#include "plugin/KelvaneProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <thread>
#include <type_traits>

using namespace KelvaneTest;

namespace
{
constexpr int blockSize = 64;

/** What the message thread did while the audio thread ran. */
struct MessageThreadWork
{
    long parameterWrites = 0, programChanges = 0, stateSaves = 0, stateRestores = 0, switchFlips = 0;
};

/** Values a careless host or a damaged session may send, beside ordinary ones. */
float hostValue (juce::Random& random)
{
    switch (random.nextInt (12))
    {
        case 0: return 0.0f;
        case 1: return 1.0f;
        case 2: return -0.5f;
        case 3: return 1.5f;
        default: return random.nextFloat();
    }
}

struct Setting
{
    double sampleRate;
    bool doublePrecision;
};

class RealtimeSafety : public ::testing::TestWithParam<Setting>
{
};

template <typename Sample>
void fillWithNoise (juce::AudioBuffer<Sample>& buffer, juce::Random& random)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, static_cast<Sample> (0.8 * (random.nextDouble() - 0.5)));
}

template <typename Sample>
bool allFinite (const juce::AudioBuffer<Sample>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (c, i)))
                return false;

    return true;
}
} // namespace

TEST (RealtimeSafetyCounter, SeesLocksSleepsAndAllocationsOnAMarkedThreadOnly)
{
    // Without this the zeros below would prove nothing.
    std::mutex mutex;
    kelvane_reset_blocking_counts();

    int operatorNews = -1, mallocsAlone = -1;

    std::thread marked ([&]
    {
        const ScopedRealtimeThread realtime;
        const ScopedAllocationCounter allocations;
        { const std::lock_guard<std::mutex> lock (mutex); }
        std::this_thread::sleep_for (std::chrono::microseconds (10));
        void* volatile memory = std::malloc (16); // volatile: the pair may not be optimised away
        std::free (memory);
        mallocsAlone = allocations.count();
        int* volatile allocated = new int (3);
        delete allocated;
        operatorNews = allocations.count();
        (void) mutex.try_lock();
        mutex.unlock();
    });
    marked.join();

    const auto counts = BlockingCallCounts::now();
    EXPECT_EQ (mallocsAlone, 0);
    EXPECT_EQ (operatorNews, 1);
    EXPECT_EQ (counts[kelvaneMutexLock], 1);
    EXPECT_EQ (counts[kelvaneSleep], 1);
    EXPECT_EQ (counts[kelvaneHeap], 4); // malloc, free, and operator new's malloc and delete's free
    EXPECT_EQ (counts[kelvaneTryLock], 1);

    // This thread is not marked.
    { const std::lock_guard<std::mutex> lock (mutex); }
    void* volatile memory = std::malloc (16);
    std::free (memory);
    EXPECT_EQ (BlockingCallCounts::now().counts, counts.counts);
}

TEST_P (RealtimeSafety, AudioThreadNeitherAllocatesNorBlocksWhileTheMessageThreadChangesEverything)
{
    const auto setting = GetParam();
    OSK::KelvaneProcessor processor;
    processor.setRateAndBufferSizeDetails (setting.sampleRate, blockSize);
    processor.prepareToPlay (setting.sampleRate, blockSize);

    // States of every program and of the defaults, to restore while audio runs.
    std::vector<juce::MemoryBlock> states (1);
    processor.getStateInformation (states[0]);

    for (int program = 0; program < processor.getNumPrograms(); ++program)
    {
        processor.ignoreNextProgramChange = false;
        processor.setCurrentProgram (program);
        processor.getStateInformation (states.emplace_back());
    }

    // The audio thread: as a host's, blocks of 64 samples at a little faster than real time,
    // with a host bypass now and then.
    std::atomic<bool> stop { false };
    std::atomic<long> blocks { 0 }, bypassedBlocks { 0 }, allocations { 0 }, nonFinite { 0 };
    kelvane_reset_blocking_counts();

    std::thread audio ([&]
    {
        juce::AudioBuffer<double> doubles (2, blockSize);
        juce::AudioBuffer<float> floats (2, blockSize);
        juce::MidiBuffer midi;
        juce::Random random (17);
        const auto blockDuration = std::chrono::duration<double> (blockSize / setting.sampleRate);
        auto next = std::chrono::steady_clock::now();

        for (long block = 0; ! stop.load(); ++block)
        {
            const bool bypassed = block % 600 >= 560;
            fillWithNoise (doubles, random);
            fillWithNoise (floats, random);

            {
                const ScopedRealtimeThread realtime;
                const ScopedAllocationCounter counter;

                if (setting.doublePrecision)
                    bypassed ? processor.processBlockBypassed (doubles, midi) : processor.processBlock (doubles, midi);
                else
                    bypassed ? processor.processBlockBypassed (floats, midi) : processor.processBlock (floats, midi);

                allocations += counter.count();
            }

            if (! (setting.doublePrecision ? allFinite (doubles) : allFinite (floats)))
                ++nonFinite;

            ++blocks;
            bypassedBlocks += bypassed ? 1 : 0;

            // Half the real-time pace: the message thread, on a machine with few cores, gets its turn.
            next += std::chrono::duration_cast<std::chrono::steady_clock::duration> (blockDuration * 0.5);
            std::this_thread::sleep_until (next);
        }
    });

    // The message thread: rounds of every kind of change, with the message loop run between them.
    MessageThreadWork work;
    juce::Random random (23);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (4);

    for (int round = 0; std::chrono::steady_clock::now() < end; ++round)
    {
        switch (round % 4)
        {
            case 0:
                for (int i = 0; i < OSK::numKelvaneParameters; ++i)
                {
                    auto* parameter = processor.valueTreeState.getParameter (processor.parameterIds[static_cast<size_t> (i)]);
                    parameter->beginChangeGesture();
                    parameter->setValueNotifyingHost (hostValue (random));
                    parameter->endChangeGesture();
                    ++work.parameterWrites;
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

            default:
                for (const auto index : { OSK::HgSlfLnk, OSK::HgBndLnk, OSK::MdBndLnk, OSK::LwBndLnk, OSK::LwSlfLnk, OSK::GainLnk,
                                          OSK::EqMode, OSK::LrMs, OSK::Power, OSK::CAG, OSK::GainInvr })
                {
                    auto* parameter = processor.valueTreeState.getParameter (processor.parameterIds[static_cast<size_t> (index)]);
                    parameter->setValueNotifyingHost (parameter->getValue() >= 0.5f ? 0.0f : 1.0f);
                    ++work.switchFlips;
                }
                break;
        }

        pumpMessages (2);
    }

    stop = true;
    audio.join();

    const auto counts = BlockingCallCounts::now();
    std::cout << "[ counts   ] " << blocks.load() << " blocks (" << bypassedBlocks.load() << " bypassed); message thread: "
              << work.parameterWrites << " parameter writes, " << work.programChanges << " program changes, "
              << work.stateSaves << " state saves, " << work.stateRestores << " state restores, " << work.switchFlips
              << " switch flips" << std::endl;
    std::cout << "[ counts   ] on the audio thread: " << allocations.load() << " operator new";

    for (int k = 0; k < kelvaneNumKinds; ++k)
        std::cout << ", " << counts.counts[static_cast<size_t> (k)] << " " << nameOf (k);

    std::cout << std::endl;

    for (const auto& stack : recordedCallStacks())
        std::cout << stack;

    EXPECT_GT (blocks.load(), 1000);
    EXPECT_GT (work.programChanges, 10);
    EXPECT_GT (work.stateRestores, 10);
    EXPECT_EQ (nonFinite.load(), 0);
    EXPECT_EQ (allocations.load(), 0);
    EXPECT_EQ (counts[kelvaneHeap], 0);
    EXPECT_EQ (counts.blocking(), 0);
    EXPECT_EQ (counts[kelvaneOtherSyscall], 0);
}

INSTANTIATE_TEST_SUITE_P (Settings, RealtimeSafety,
                          ::testing::Values (Setting { 48000.0, true }, Setting { 192000.0, false }),
                          [] (const auto& setting)
                          {
                              return std::to_string (static_cast<int> (setting.param.sampleRate)) + (setting.param.doublePrecision ? "Hz_double" : "Hz_float");
                          });
