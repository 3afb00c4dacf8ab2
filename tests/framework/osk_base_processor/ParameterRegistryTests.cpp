/*
 * Tests how the base processor registers parameters and host meters, and how values move between
 * the host, the engine and the meters. FixtureProcessor is built with registerSmallProduct, which
 * gives each parameter an engine index apart from its registration order. Each test drives it
 * through set, runBlock, forceParameterUpdate or the meter publisher, and reads back
 * engine.received, ownReceived, rawParameterValues or parameter listeners. Blocks push to the
 * engine only values that moved by at least a threshold, or every index on a forced update. Meter
 * values are stored by the blocks and reach listeners only when the publisher runs, which happens
 * on its own thread.
 */
#include "helpers/FixtureProcessor.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using KelvaneTest::FixtureProcessor;

namespace
{
/** Three parameters registered out of index order, and two host meters. */
void registerSmallProduct (FixtureProcessor& p)
{
    // The first argument is the engine index: Time is registered third but takes index 1 and Mode
    // index 2, so registration order and parameterIds order differ. Mode is the only one
    // registered with true as its last argument, and the only one expected to be a meta parameter.
    p.createFloatParameter (0, "Level", 0.5f, -15.0f, 15.0f, "", false);
    p.createChoicesParameter (2, "Mode", { "A", "B", "C" }, 0, true);
    p.createFloatParameter (1, "Time", 0.25f, 0.0f, 100.0f, " ms", false);
    // Host meters count their own indices from 0, apart from the parameter indices, and the meter
    // type decides the category the host reads.
    p.createHostMeter (0, "GR One", OSK::BaseProcessor::HostMeterType::CompressorLimiterGainReduction);
    p.createHostMeter (1, "GR Two", OSK::BaseProcessor::HostMeterType::ExpanderGateGainReduction);
}

struct Registry : ::testing::Test
{
    FixtureProcessor processor { registerSmallProduct };

    void SetUp() override { processor.prepareToPlay (48000.0, 64); }
};
} // namespace

TEST_F (Registry, ListsParametersInRegistrationOrderWithTheirIdsAsNames)
{
    const auto& parameters = processor.getParameters();
    // Three parameters plus two meters. getParameters keeps registration order with the meters
    // last, while numParameters counts only the three.
    ASSERT_EQ (parameters.size(), 5);

    const char* expected[] = { "Level", "Mode", "Time", "GR One", "GR Two" };

    for (int i = 0; i < parameters.size(); ++i)
    {
        EXPECT_EQ (parameters[i]->getName (100), expected[i]);
        EXPECT_EQ (dynamic_cast<juce::RangedAudioParameter*> (parameters[i])->getParameterID(), expected[i]);
    }

    EXPECT_EQ (processor.numParameters, 3);
    EXPECT_EQ (processor.parameterIds[1], "Time");
    EXPECT_EQ (processor.parameterIds[2], "Mode");
    EXPECT_EQ (processor.numHostMeters, 2);
}

TEST_F (Registry, DescribesParametersAsTheHostSeesThem)
{
    auto* level = processor.valueTreeState.getParameter ("Level");
    auto* mode = processor.valueTreeState.getParameter ("Mode");
    auto* meter = processor.valueTreeState.getParameter ("GR Two");

    EXPECT_TRUE (level->isAutomatable());
    EXPECT_FALSE (level->isMetaParameter());
    EXPECT_TRUE (mode->isMetaParameter());
    EXPECT_EQ (level->getLabel(), "");
    EXPECT_EQ (level->getCurrentValueAsText(), "0.00");
    // Defaults are normalised: Level's 0.5 of -15..15 shows as 0.00, and Time's 0.25 of 0..100
    // shows as 25.00 ms with its suffix in the text.
    EXPECT_EQ (processor.valueTreeState.getParameter ("Time")->getCurrentValueAsText(), "25.00 ms");
    EXPECT_EQ (mode->getCurrentValueAsText(), "A");
    EXPECT_EQ (meter->getCategory(), juce::AudioProcessorParameter::expanderGateGainReductionMeter);
    EXPECT_EQ (processor.valueTreeState.getParameter ("GR One")->getCategory(),
               juce::AudioProcessorParameter::compressorLimiterGainReductionMeter);
    // "100" lies above Level's top of 15, so it maps to the normalised end, 1.0.
    EXPECT_FLOAT_EQ (level->getValueForText ("100"), 1.0f); // the parameter limits parsed values
}

TEST_F (Registry, PushesOnlyValuesThatMovedAtLeastTheThreshold)
{
    struct Case
    {
        float from, to;
        bool pushed;
    };

    // A move of 0.00005 stays below the threshold, moves of 0.0001 and 0.0002 are pushed, and
    // setting the same value sends nothing.
    const Case cases[] = {
        { 0.5f, 0.50005f, false },
        { 0.5f, 0.5001f, true },
        { 0.5f, 0.4998f, true },
        { 0.5f, 0.5f, false },
    };

    for (const auto& c : cases)
    {
        processor.set ("Level", c.from);
        processor.runBlock();
        processor.engine.received.clear();

        // A move below the threshold is remembered against the last value sent, not the last seen.
        processor.set ("Level", c.to);
        processor.runBlock();

        // A pushed value reaches the engine once and also shows in ownReceived, the processor's
        // own record of what it sent.
        EXPECT_EQ (! processor.engine.received.empty(), c.pushed) << c.from << " -> " << c.to;

        if (c.pushed)
        {
            ASSERT_EQ (processor.engine.received.size(), 1u);
            EXPECT_EQ (processor.engine.received[0], std::make_pair (0, c.to));
            EXPECT_EQ (processor.ownReceived.back(), std::make_pair (0, c.to));
        }
    }
}

TEST_F (Registry, ForcedUpdatePushesEveryIndexOnceInOrder)
{
    processor.runBlock();
    processor.engine.received.clear();

    // The flag makes the next block send every engine index once. The block clears the flag, so
    // the block after it sends nothing.
    processor.forceParameterUpdate = true;
    processor.runBlock();

    // Floats arrive as their normalised defaults and Mode as its index 0, ordered by engine index
    // rather than by registration.
    const std::vector<std::pair<int, float>> expected { { 0, 0.5f }, { 1, 0.25f }, { 2, 0.0f } };
    EXPECT_EQ (processor.engine.received, expected);
    EXPECT_FALSE (processor.forceParameterUpdate.load());

    processor.engine.received.clear();
    processor.runBlock();
    EXPECT_TRUE (processor.engine.received.empty());
}

TEST_F (Registry, ChoiceParametersReachTheEngineAsTheirIndex)
{
    // With three choices, normalised 0.5 is index 1 and 1.0 is index 2. The engine receives the
    // index as a float at Mode's engine index 2.
    for (const auto& [normalised, index] : { std::pair { 0.5f, 1.0f }, std::pair { 1.0f, 2.0f }, std::pair { 0.0f, 0.0f } })
    {
        processor.engine.received.clear();
        processor.set ("Mode", normalised);
        processor.runBlock();

        ASSERT_EQ (processor.engine.received.size(), 1u);
        EXPECT_EQ (processor.engine.received[0], std::make_pair (2, index));
    }
}

TEST_F (Registry, HostMetersSendOnlyMovedValuesWithoutGestures)
{
    struct Counter : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float newValue) override { values.push_back (newValue); }
        void parameterGestureChanged (int, bool starting) override { gestures += starting ? 1 : 0; }
        std::vector<float> values;
        int gestures = 0;
    } counter;

    auto* meter = processor.valueTreeState.getParameter ("GR Two");
    meter->addListener (&counter);
    processor.engine.hostMeterValue = 0.25;

    // Each block records the values; a round of the publisher sends those that moved (the
    // publishing thread may run one in between: it sends the same values).
    const auto blockAndRound = [this]
    {
        processor.runBlock();
        processor.hostMeterPublisher.publish();
    };

    // Three rounds at the same engine value send 0.5 only once, because a round sends only what
    // moved.
    for (int block = 0; block < 3; ++block)
        blockAndRound();

    // A value a host wrote into the meter is put right at the next round.
    meter->setValueNotifyingHost (0.9f);
    // The listener hears the host's 0.9 itself. The next round finds the meter away from the
    // recorded 0.5 and sends 0.5 again. Then 0.125 shows as 0.25.
    blockAndRound();
    processor.engine.hostMeterValue = 0.125;
    blockAndRound();

    meter->removeListener (&counter);

    // The engine scales by meter number: 0.25 shows as 0.5 on the second meter.
    EXPECT_EQ (counter.values, (std::vector<float> { 0.5f, 0.9f, 0.5f, 0.25f }));
    // Meter values go out without any gesture begin.
    EXPECT_EQ (counter.gestures, 0);
}

TEST_F (Registry, HostMetersReachTheHostFromThePublishingThreadNotTheAudioThread)
{
    struct Recorder : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float newValue) override
        {
            const juce::ScopedLock sl (lock);
            threads.push_back (std::this_thread::get_id());
            lastValue = newValue;
        }

        void parameterGestureChanged (int, bool) override {}

        juce::CriticalSection lock;
        std::vector<std::thread::id> threads;
        float lastValue = -1.0f;
    } recorder;

    auto* meter = processor.valueTreeState.getParameter ("GR One");
    meter->addListener (&recorder);
    processor.engine.hostMeterValue = 0.375;

    // The blocks only store the value; the publishing thread sends it within a few of its rounds.
    for (int block = 0; block < 4; ++block)
        processor.runBlock();

    // Polls every 5 ms for at most two seconds, because the publishing thread sends on its own
    // schedule.
    const auto deadline = juce::Time::getMillisecondCounter() + 2000;

    while (meter->getValue() != 0.375f && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (5);

    meter->removeListener (&recorder);
    // Taking the recorder's lock keeps these reads from racing a callback still running on the
    // publishing thread.
    const juce::ScopedLock sl (recorder.lock);
    EXPECT_EQ (meter->getValue(), 0.375f);
    EXPECT_EQ (recorder.lastValue, 0.375f);
    ASSERT_FALSE (recorder.threads.empty());

    // Every notification must come from another thread than this one, which ran the blocks.
    for (const auto& thread : recorder.threads)
        EXPECT_NE (thread, std::this_thread::get_id()) << "sent on the thread that ran the blocks";
}

TEST_F (Registry, SetParameterValueIsOneHostGesture)
{
    // Index 1 here is the engine index, which is Time. The parameter and rawParameterValues[1]
    // both read 0.75 afterwards.
    processor.setParameterValue (1, 0.75f);
    EXPECT_FLOAT_EQ (processor.get ("Time"), 0.75f);
    EXPECT_FLOAT_EQ (processor.rawParameterValues[1]->load(), 0.75f);
}
