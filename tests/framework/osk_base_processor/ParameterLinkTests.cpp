#include "helpers/FixtureProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using KelvaneTest::FixtureProcessor;
using Type = OSK::ParameterLink::Type;

namespace
{
void registerPairs (FixtureProcessor& p)
{
    p.createFloatParameter (0, "A", 0.5f, 0.0f, 1.0f, "", false);
    p.createFloatParameter (1, "B", 0.7f, 0.0f, 1.0f, "", false);
    p.createChoicesParameter (2, "X", { "Off", "On" }, 0, false);
    p.createChoicesParameter (3, "Y", { "Off", "On" }, 0, false);
}

struct Links : ::testing::Test
{
    FixtureProcessor processor { registerPairs };

    std::unique_ptr<OSK::ParameterLink> link (int first, int second, Type type, bool enabled = true)
    {
        std::unique_ptr<OSK::ParameterLink> created (
            processor.createParameterLink (first, second, type, OSK::ParameterLink::Direction::Both));
        created->enabled = enabled;
        return created;
    }
};
} // namespace

TEST_F (Links, AbsoluteLinkSwitchesTheChoicePartner)
{
    auto xy = link (2, 3, Type::Absolute);

    processor.set ("X", 1.0f);
    EXPECT_FLOAT_EQ (processor.get ("Y"), 1.0f);

    processor.set ("Y", 0.0f); // the link works in both directions
    EXPECT_FLOAT_EQ (processor.get ("X"), 0.0f);
}

TEST_F (Links, PartnerFollowsTheChangeOfTheMovedParameter)
{
    struct Step
    {
        const char* moved;
        float to;
        float expectedA, expectedB;
    };

    struct Case
    {
        Type type;
        float startA, startB;
        std::vector<Step> steps;
    };

    const Case cases[] = {
        { Type::Relative, 0.5f, 0.7f, { { "A", 0.6f, 0.6f, 0.8f }, { "A", 0.5f, 0.5f, 0.7f }, { "B", 0.9f, 0.7f, 0.9f } } },
        // At the end of its range the partner stops, and moving back takes it by the full change.
        { Type::Relative, 0.5f, 0.8f, { { "A", 0.9f, 0.9f, 1.0f }, { "A", 0.5f, 0.5f, 0.6f } } },
        { Type::InverseRelative, 0.5f, 0.5f, { { "A", 0.7f, 0.7f, 0.3f }, { "B", 0.4f, 0.6f, 0.4f } } },
        { Type::Absolute, 0.5f, 0.7f, { { "A", 0.2f, 0.2f, 0.2f }, { "B", 0.9f, 0.9f, 0.9f } } },
    };

    for (const auto& c : cases)
    {
        processor.set ("A", c.startA);
        processor.set ("B", c.startB);
        auto ab = link (0, 1, c.type);

        for (const auto& step : c.steps)
        {
            processor.set (step.moved, step.to);
            EXPECT_NEAR (processor.get ("A"), step.expectedA, 1.0e-6f) << static_cast<int> (c.type) << " " << step.moved << step.to;
            EXPECT_NEAR (processor.get ("B"), step.expectedB, 1.0e-6f) << static_cast<int> (c.type) << " " << step.moved << step.to;
        }
    }
}

TEST_F (Links, DisabledLinkOnlyFollowsTheValues)
{
    processor.set ("A", 0.5f);
    processor.set ("B", 0.7f);
    auto ab = link (0, 1, Type::Relative, false);

    processor.set ("A", 0.3f);
    EXPECT_NEAR (processor.get ("B"), 0.7f, 1.0e-6f);

    // Once enabled, the partner moves by the change since the last value the link saw (0.3).
    ab->enabled = true;
    processor.set ("A", 0.4f);
    EXPECT_NEAR (processor.get ("B"), 0.8f, 1.0e-6f);
}

TEST_F (Links, DestroyedLinkNoLongerListens)
{
    link (0, 1, Type::Absolute).reset();
    processor.set ("A", 0.1f);
    EXPECT_NEAR (processor.get ("B"), 0.7f, 1.0e-6f);
}

TEST_F (Links, BandMovedOnAnotherThreadSetsItsPartnerAndTheMessageThreadTellsItsListeners)
{
    // Notifying the partner's listeners inside the moved parameter's notification nests two
    // listener locks; a second thread doing it the other way round at the same moment would wait
    // for ever with the first. So another thread than the message thread only sets the partner's
    // value, which the engine reads at its next block, and the listeners hear of it from the
    // message thread.
    auto ab = link (0, 1, Type::Relative);
    auto xy = link (2, 3, Type::Absolute);

    struct Recorder : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override { threads.push_back (std::this_thread::get_id()); }
        void parameterGestureChanged (int, bool) override {}
        std::vector<std::thread::id> threads;
    } listenerOfB;

    auto* b = processor.valueTreeState.getParameter ("B");
    b->addListener (&listenerOfB);

    std::thread automation ([this]
    {
        processor.set ("A", 0.6f);
        processor.set ("A", 0.65f);
        processor.set ("X", 1.0f);
    });
    automation.join();

    EXPECT_FLOAT_EQ (processor.get ("B"), 0.85f); // both changes, 0.15 in all
    EXPECT_FLOAT_EQ (processor.get ("Y"), 1.0f);
    EXPECT_TRUE (listenerOfB.threads.empty()) << "notified on the automation thread";
    EXPECT_FLOAT_EQ (processor.rawParameterValues[1]->load(), 0.7f);

    // The engine has it at the next block.
    processor.engine.received.clear();
    processor.runBlock();
    const auto received = std::find_if (processor.engine.received.begin(), processor.engine.received.end(),
                                        [] (const auto& change) { return change.first == 1; });
    ASSERT_NE (received, processor.engine.received.end());
    EXPECT_FLOAT_EQ (received->second, 0.85f);

    // The message thread tells the listeners; the partner's notification moves nothing back.
    processor.hostNotifier.flush();
    b->removeListener (&listenerOfB);
    ASSERT_FALSE (listenerOfB.threads.empty());
    EXPECT_EQ (listenerOfB.threads.back(), std::this_thread::get_id());
    EXPECT_FLOAT_EQ (processor.rawParameterValues[1]->load(), 0.85f);
    EXPECT_FLOAT_EQ (processor.get ("A"), 0.65f);

    // The link goes on from there, now on the message thread.
    processor.set ("B", 0.75f);
    EXPECT_FLOAT_EQ (processor.get ("A"), 0.55f);
}

TEST_F (Links, StateRestoredBeforeTheListenersHeardOfAPartnerMoveKeepsItsStoredValues)
{
    // The value tree state only sets parameters whose stored value differs from its own copy,
    // which a partner moved off the message thread has not reached yet.
    auto ab = link (0, 1, Type::Relative, false);
    juce::MemoryBlock state;
    processor.getStateInformation (state); // A 0.5, B 0.7
    ab->enabled = true;

    std::thread automation ([this] { processor.set ("A", 0.6f); });
    automation.join();
    ASSERT_FLOAT_EQ (processor.get ("B"), 0.8f);

    // A state saved now has the partner where it is.
    juce::MemoryBlock moved;
    processor.getStateInformation (moved);
    const auto xml = OSK::BaseProcessor::readStateBlob (moved.getData(), static_cast<int> (moved.getSize()), "OK");
    ASSERT_NE (xml, nullptr);
    ASSERT_NE (xml->getChildByAttribute ("id", "B"), nullptr);
    EXPECT_FLOAT_EQ (static_cast<float> (xml->getChildByAttribute ("id", "B")->getDoubleAttribute ("value")), 0.8f);

    processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    processor.hostNotifier.flush();
    EXPECT_FLOAT_EQ (processor.get ("A"), 0.5f);
    EXPECT_FLOAT_EQ (processor.get ("B"), 0.7f);

    processor.set ("A", 0.4f);
    EXPECT_FLOAT_EQ (processor.get ("B"), 0.6f) << "the link still moves its partner";
}
