// Hosts that call the processor in ways a careful host would not: odd and oversized blocks,
// extra channels, rates far from the usual ones, releases without preparation, a state restored
// while audio runs, many instances at once. None of it may crash, put a non-finite sample out or
// change the latency.

#include "helpers/ProcessorRunner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace KelvaneTest;

namespace
{
constexpr int latency = 2689;

bool allFinite (const juce::AudioBuffer<double>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (c, i)))
                return false;

    return true;
}

/** Processes the input in blocks of the given sizes, round and round, with a chain that works,
    prepared for blocks of at most 512 samples. */
Stereo processInBlocks (const Stereo& input, const std::vector<int>& sizes)
{
    ProcessorRunner runner (48000.0, 512);
    runner.setText ("CompThr", "-30");
    runner.setText ("CompRtio", "4");
    runner.setText ("LGain", "12");
    runner.settle();

    const auto output = runner.process (input, sizes);
    EXPECT_EQ (runner.processor.getLatencySamples(), latency);
    return output;
}
} // namespace

TEST (HostileHost, BlocksLargerThanPreparedGiveTheSameOutput)
{
    // A host that sends more samples than it prepared for (with empty and odd blocks between):
    // the partition must not show in the output.
    const auto input = noise (48000, 0.7, 5);
    const auto reference = processInBlocks (input, { 512 });

    for (const auto& sizes : std::vector<std::vector<int>> { { 4099, 0, 3 }, { 2048, 7 }, { 513 } })
    {
        const auto output = processInBlocks (input, sizes);

        for (int c = 0; c < 2; ++c)
            for (size_t n = 0; n < input.size(); ++n)
                ASSERT_NEAR (output.channel (c)[n], reference.channel (c)[n], 1.0e-12) << "block sizes from " << sizes[0] << ", " << n;
    }
}

TEST (HostileHost, ExtraChannelsAreLeftAloneAndTheStereoPairIsProcessed)
{
    ProcessorRunner runner;
    juce::AudioBuffer<double> buffer (6, 512);
    juce::MidiBuffer midi;
    juce::Random random (3);

    for (int block = 0; block < 20; ++block)
    {
        for (int c = 0; c < 6; ++c)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (c, i, c < 2 ? random.nextDouble() - 0.5 : 0.25);

        runner.processor.processBlock (buffer, midi);
        ASSERT_TRUE (allFinite (buffer));

        for (int c = 2; c < 6; ++c)
            ASSERT_EQ (buffer.getSample (c, 100), 0.25) << c;
    }
}

TEST (HostileHost, RatesFarFromTheUsualOnesAndBackMidStream)
{
    ProcessorRunner runner;
    runner.setText ("EQ Mode", "FIR");
    runner.setText ("MHiShlf", "6");
    juce::MidiBuffer midi;

    // 100 Hz gives a look-ahead shorter than one sample, which the limiter rounds up to one.
    for (const double rate : { 8000.0, 22050.0, 384000.0, 100.0, 48000.0, 8000.0 })
    {
        SCOPED_TRACE (rate);
        runner.processor.prepareToPlay (rate, 512);
        EXPECT_EQ (runner.processor.getLatencySamples(), latency);

        juce::AudioBuffer<double> buffer (2, 512);
        juce::Random random (7);

        for (int block = 0; block < 40; ++block)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (c, i, 0.9 * (random.nextDouble() - 0.5));

            runner.processor.processBlock (buffer, midi);
            ASSERT_TRUE (allFinite (buffer));
        }
    }
}

TEST (HostileHost, ReleaseWithoutPreparationAndTwice)
{
    OSK::KelvaneProcessor processor;
    processor.releaseResources();
    processor.releaseResources();

    // Processing before any preparation leaves the buffer as it was.
    juce::AudioBuffer<double> buffer (2, 64);
    buffer.clear();
    buffer.setSample (0, 3, 0.5);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    EXPECT_EQ (buffer.getSample (0, 3), 0.5);

    processor.prepareToPlay (48000.0, 64);
    processor.releaseResources();
    processor.releaseResources();
    processor.prepareToPlay (48000.0, 64);
    processor.processBlock (buffer, midi);
    EXPECT_TRUE (allFinite (buffer));
    EXPECT_EQ (processor.getLatencySamples(), latency);
}

TEST (HostileHost, StatesRestoredWhileAudioRuns)
{
    // The message thread restores states (programs of every kind) while the audio thread plays.
    ProcessorRunner runner;
    std::vector<juce::MemoryBlock> states;

    for (int program = 0; program < runner.processor.getNumPrograms(); ++program)
    {
        runner.processor.setCurrentProgram (program);
        states.emplace_back();
        runner.processor.getStateInformation (states.back());
    }

    std::atomic<bool> stop { false };
    std::atomic<bool> finite { true };

    std::thread audio ([&]
    {
        juce::AudioBuffer<double> buffer (2, 256);
        juce::MidiBuffer midi;
        juce::Random random (11);

        while (! stop.load())
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample (c, i, random.nextDouble() - 0.5);

            runner.processor.processBlock (buffer, midi);
            finite = finite && allFinite (buffer);
        }
    });

    for (int k = 0; k < 300; ++k)
    {
        const auto& state = states[static_cast<size_t> (k) % states.size()];
        runner.processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    }

    stop = true;
    audio.join();
    EXPECT_TRUE (finite.load());
    EXPECT_EQ (runner.processor.getLatencySamples(), latency);
}

TEST (HostileHost, SixteenInstancesAtOnceGiveTheSameOutput)
{
    // Instances share nothing: sixteen of them on their own threads, fed the same audio, agree.
    constexpr int instances = 16;
    const auto input = noise (24000, 0.6, 9);
    std::vector<Stereo> outputs (instances);
    std::vector<std::thread> threads;

    for (int k = 0; k < instances; ++k)
        threads.emplace_back ([&outputs, &input, k] { outputs[static_cast<size_t> (k)] = processInBlocks (input, { 256 }); });

    for (auto& thread : threads)
        thread.join();

    for (int k = 1; k < instances; ++k)
        ASSERT_EQ (outputs[static_cast<size_t> (k)].left, outputs[0].left) << k;
}
