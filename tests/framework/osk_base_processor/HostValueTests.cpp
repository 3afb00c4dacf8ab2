// What the product's float and choice parameters make of the numbers a careless host sends: a
// value that is not a finite number leaves the parameter as it was, any other is limited to the
// range, and none of them reaches the engine, the links or the saved state.

#include "helpers/FixtureProcessor.h"
#include "osk_base_processor/ChoiceParameter.h"
#include "osk_base_processor/FloatParameter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using KelvaneTest::FixtureProcessor;

namespace
{
// NaN compares unequal even to itself, so the tests never compare against it and check instead
// that the earlier value stayed.
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

// Two floats over -15..15 and two choices at engine indices 0 to 3, so the last test can walk all
// four through parameterIds and link the two floats. Mode starts at index 1 of three, which reads
// as normalised 0.5.
void registerTwoOfEach (FixtureProcessor& p)
{
    p.createFloatParameter (0, "Level", 0.5f, -15.0f, 15.0f, " dB", false);
    p.createFloatParameter (1, "Other", 0.5f, -15.0f, 15.0f, " dB", false);
    p.createChoicesParameter (2, "Mode", { "A", "B", "C" }, 1, false);
    p.createChoicesParameter (3, "Switch", { "Off", "On" }, 0, false);
}

struct HostValues : ::testing::Test
{
    FixtureProcessor processor { registerTwoOfEach };

    void SetUp() override { processor.prepareToPlay (48000.0, 64); }

    juce::RangedAudioParameter& parameter (const juce::String& id) { return *processor.valueTreeState.getParameter (id); }
};
} // namespace

TEST_F (HostValues, FloatIgnoresNonNumbersAndLimitsTheRest)
{
    auto& level = parameter ("Level");
    ASSERT_NE (dynamic_cast<OSK::FloatParameter*> (&level), nullptr);
    // Sets a known finite value, so each rejected value can be checked against 0.25 both in the
    // parameter and in rawParameterValues[0].
    level.setValueNotifyingHost (0.25f);

    for (const auto value : { notANumber, infinity, -infinity })
    {
        level.setValueNotifyingHost (value);
        EXPECT_EQ (level.getValue(), 0.25f) << value;
        EXPECT_EQ (processor.rawParameterValues[0]->load(), 0.25f) << value;
    }

    // Finite values outside 0..1 are clamped: 1.5 becomes 1.0 and -0.5 becomes 0.0.
    level.setValueNotifyingHost (1.5f);
    EXPECT_EQ (level.getValue(), 1.0f);
    level.setValueNotifyingHost (-0.5f);
    EXPECT_EQ (level.getValue(), 0.0f);
}

TEST_F (HostValues, ChoiceIgnoresNonNumbersAndRoundsTheRestToAChoice)
{
    auto& mode = parameter ("Mode");
    auto* choice = dynamic_cast<OSK::ChoiceParameter*> (&mode);
    ASSERT_NE (choice, nullptr);
    EXPECT_EQ (choice->getIndex(), 1);
    EXPECT_EQ (mode.getValue(), 0.5f);
    EXPECT_EQ (mode.getNumSteps(), 3);
    EXPECT_TRUE (mode.isDiscrete());

    // Moves to the last choice, so the loop below shows the index stays at 2 rather than falling
    // back to the default 1.
    mode.setValueNotifyingHost (1.0f);

    for (const auto value : { notANumber, infinity, -infinity })
    {
        mode.setValueNotifyingHost (value);
        EXPECT_EQ (choice->getIndex(), 2) << value;
    }

    // Each pair is a normalised value and the index expected from three choices spaced 0.5 apart.
    // The index rounds to nearest: 0.2 gives 0, 0.3 gives 1, 0.74 gives 1 and 0.76 gives 2, while
    // -3 and 7 clamp to the ends.
    const std::pair<float, int> cases[] = { { -3.0f, 0 }, { 0.2f, 0 }, { 0.3f, 1 }, { 0.74f, 1 }, { 0.76f, 2 }, { 7.0f, 2 } };

    for (const auto& [value, index] : cases)
    {
        mode.setValueNotifyingHost (value);
        EXPECT_EQ (choice->getIndex(), index) << value;
        EXPECT_EQ (processor.rawParameterValues[2]->load(), static_cast<float> (index)) << value;
        // The stored normalised value is snapped to index/2, so setting 0.74 reads back as 0.5.
        EXPECT_EQ (mode.getValue(), static_cast<float> (index) / 2.0f) << value;
    }
}

TEST_F (HostValues, ChoiceTextsAreTheChoices)
{
    auto& mode = parameter ("Mode");
    EXPECT_EQ (mode.getText (0.0f, 0), "A");
    EXPECT_EQ (mode.getText (0.5f, 0), "B");
    EXPECT_EQ (mode.getText (1.0f, 0), "C");
    EXPECT_EQ (mode.getValueForText ("C"), 1.0f);
    // Text that matches no choice maps to normalised 0, the first choice.
    EXPECT_EQ (mode.getValueForText ("nothing"), 0.0f);
    EXPECT_EQ (mode.getDefaultValue(), 0.5f);
    EXPECT_EQ (mode.getAllValueStrings(), juce::StringArray ({ "A", "B", "C" }));
}

TEST_F (HostValues, NoNonNumberReachesTheEngineTheLinksOrTheState)
{
    // A relative link in both directions between the two floats, so every value sent to one also
    // passes through what the link forwards to the other. The test owns the returned pointer and
    // deletes it at the end.
    auto* link = processor.createParameterLink (0, 1, OSK::ParameterLink::Type::Relative, OSK::ParameterLink::Direction::Both);
    link->enabled = true;
    // One block, then clearing the record, so that engine.received holds only what the loop below
    // produces.
    processor.runBlock();
    processor.engine.received.clear();

    for (int i = 0; i < 4; ++i)
        for (const auto value : { notANumber, infinity, -infinity, 2.0f, -1.0f })
        {
            // Each parameter takes every value in turn, with a block after each one, so anything
            // that got through would be pushed to the engine.
            parameter (processor.parameterIds[static_cast<size_t> (i)]).setValueNotifyingHost (value);
            processor.runBlock();
        }

    for (const auto& [index, value] : processor.engine.received)
        EXPECT_TRUE (std::isfinite (value)) << index;

    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE (std::isfinite (parameter (processor.parameterIds[static_cast<size_t> (i)]).getValue())) << i;

    for (const auto& value : link->lastValues)
        EXPECT_TRUE (std::isfinite (value.load()));

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    // The saved state is searched as text for "nan" and "inf", the strings that would appear there
    // if a non-finite number had been written into it.
    EXPECT_FALSE (state.toString().containsIgnoreCase ("nan"));
    EXPECT_FALSE (state.toString().containsIgnoreCase ("inf"));
    delete link;
}
