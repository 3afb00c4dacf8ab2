#include "helpers/FixtureProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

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

TEST_F (Links, StateRestoredWhileAnotherThreadMovesALinkedBandLeavesTheLinkWorking)
{
    // A host's automation thread moves A, and the link has just moved B, when the message thread
    // restores a state: the restore's hold on the links begins while the link is still at work
    // and ends after it has finished. Each thread waits for the other at that point, so the two
    // overlap the same way in every run. Afterwards the link must still move its partner.
    auto ab = link (0, 1, Type::Relative, false);
    processor.set ("A", 0.6f);
    processor.set ("B", 0.2f);
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    processor.set ("A", 0.5f);
    processor.set ("B", 0.7f);
    ab->enabled = true;

    struct Interleaving : juce::AudioProcessorListener
    {
        // The message thread, restoring: the hold is on and the restore sets B.
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
        {
            if (armed.load() && index == 1 && std::this_thread::get_id() != automationThread && ! restoreSeen.exchange (true))
            {
                restoreHolding.signal();
                automationDone.wait (5000);
            }
        }

        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

        std::atomic<bool> armed { false }, restoreSeen { false };
        std::thread::id automationThread;
        juce::WaitableEvent go, partnerMoved, restoreHolding, automationDone;
    } interleaving;

    // The automation thread, in the link: B has been moved, the link has not finished.
    const auto notifyHost = ab->onPartnerMoved;
    ab->onPartnerMoved = [&] (int moved)
    {
        notifyHost (moved);

        if (std::this_thread::get_id() == interleaving.automationThread)
        {
            interleaving.partnerMoved.signal();
            interleaving.restoreHolding.wait (5000);
        }
    };

    processor.addListener (&interleaving);
    interleaving.armed = true;

    std::thread automation ([&]
    {
        interleaving.go.wait();
        processor.set ("A", 0.6f);
        interleaving.automationDone.signal();
    });

    interleaving.automationThread = automation.get_id();
    interleaving.go.signal();
    ASSERT_TRUE (interleaving.partnerMoved.wait (5000));
    processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    automation.join();
    interleaving.armed = false;
    processor.removeListener (&interleaving);
    EXPECT_TRUE (interleaving.restoreSeen.load());

    EXPECT_FLOAT_EQ (processor.get ("A"), 0.6f);
    EXPECT_FLOAT_EQ (processor.get ("B"), 0.2f);

    processor.set ("A", 0.5f);
    EXPECT_FLOAT_EQ (processor.get ("B"), 0.1f) << "the link no longer moves its partner";
}
