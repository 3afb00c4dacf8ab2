#include "helpers/FixtureProcessor.h"

#include <gtest/gtest.h>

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

TEST_F (Links, BandMovedOnAnotherThreadHasItsPartnerMovedOnTheMessageThread)
{
    // Moving a partner inside another parameter's notification nests two listener locks; only
    // the message thread may do it, or two threads moving the two bands at once would each wait
    // for the other's lock. Another thread's move is recorded and made on the message thread.
    auto ab = link (0, 1, Type::Relative);
    auto xy = link (2, 3, Type::Absolute);

    std::vector<std::thread::id> moversOfB;
    const auto notifyHost = ab->onPartnerMoved;
    ab->onPartnerMoved = [&] (int moved)
    {
        notifyHost (moved);
        moversOfB.push_back (std::this_thread::get_id());
    };

    std::thread automation ([this]
    {
        processor.set ("A", 0.6f);
        processor.set ("A", 0.65f);
        processor.set ("X", 1.0f);
    });
    automation.join();

    EXPECT_FLOAT_EQ (processor.get ("B"), 0.7f) << "not moved on the automation thread";
    EXPECT_FLOAT_EQ (processor.get ("Y"), 0.0f);
    EXPECT_TRUE (moversOfB.empty());

    processor.deferredLinkMoves.applyNow();
    EXPECT_FLOAT_EQ (processor.get ("B"), 0.85f); // both changes, 0.15 in all
    EXPECT_FLOAT_EQ (processor.get ("Y"), 1.0f);
    ASSERT_EQ (moversOfB.size(), 1u);
    EXPECT_EQ (moversOfB[0], std::this_thread::get_id());

    // Nothing is moved twice, and the partner's own change did not come back to A.
    processor.deferredLinkMoves.applyNow();
    EXPECT_FLOAT_EQ (processor.get ("B"), 0.85f);
    EXPECT_FLOAT_EQ (processor.get ("A"), 0.65f);

    // The link goes on from there, now on the message thread.
    processor.set ("B", 0.75f);
    EXPECT_FLOAT_EQ (processor.get ("A"), 0.55f);
}

TEST_F (Links, StateRestoredAfterAnotherThreadMovedABandKeepsItsStoredValues)
{
    // A partner move recorded before a state is applied would otherwise land on top of the
    // state's own values.
    auto ab = link (0, 1, Type::Relative, false);
    juce::MemoryBlock state;
    processor.getStateInformation (state); // A 0.5, B 0.7
    ab->enabled = true;

    std::thread automation ([this] { processor.set ("A", 0.6f); });
    automation.join();

    processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    processor.deferredLinkMoves.applyNow();
    EXPECT_FLOAT_EQ (processor.get ("A"), 0.5f);
    EXPECT_FLOAT_EQ (processor.get ("B"), 0.7f);

    processor.set ("A", 0.4f);
    EXPECT_FLOAT_EQ (processor.get ("B"), 0.6f) << "the link still moves its partner";
}
