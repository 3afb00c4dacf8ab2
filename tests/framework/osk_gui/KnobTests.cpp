// Knob: which film-strip frame it draws for a value, its caption, its right-button hooks and its
// snap table.

#include "framework/osk_gui/GuiTestSupport.h"
#include "osk_gui/EmbeddedResources.h"
#include "osk_gui/Knob.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

using KelvaneTest::countDifferentPixels;
using KelvaneTest::drawnFrame;
using KelvaneTest::snapshot;

namespace
{
// Loaded once on the first call and kept for the rest of the run, so every expected frame is cut
// from the same image.
const juce::Image& strip()
{
    static const auto image = OSK::EmbeddedResources::productImage ("KnobExp_png");
    return image;
}

juce::Image expectedFrame (int frame)
{
    // Frames are stacked from top to bottom, 144 pixels square each: frame 25 starts at y = 3600.
    // Each is drawn at 72 by 72, the knob's size.
    return drawnFrame (strip(), { 0, frame * 144, 144, 144 }, 72, 72);
}

// Confirms that the knob shows `frame` and neither of its neighbours.
void expectShowsFrame (OSK::Knob& knob, int frame)
{
    // Renders the knob as it would paint.
    const auto drawn = snapshot (knob);
    EXPECT_EQ (countDifferentPixels (drawn, expectedFrame (frame)), 0) << "frame " << frame;

    // Requiring each neighbour to differ shows that adjacent frames can be told apart, so a match
    // cannot also fit a frame one off. Neighbours outside 0 to 100 are skipped.
    for (auto neighbour : { frame - 1, frame + 1 })
    {
        if (neighbour >= 0 && neighbour <= 100)
        {
            EXPECT_GT (countDifferentPixels (drawn, expectedFrame (neighbour)), 0) << "neighbour " << neighbour;
        }
    }
}

struct FrameCase
{
    const char* name;
    double value;
    int frame;

    // Lets gtest print the case by its name in failure messages.
    friend std::ostream& operator<< (std::ostream& os, const FrameCase& c) { return os << c.name; }
};

// Test names end in the case's name field rather than its index.
template <typename Case>
std::string caseName (const ::testing::TestParamInfo<Case>& testCase)
{
    return testCase.param.name;
}

struct KnobFrame : ::testing::TestWithParam<FrameCase>
{
};
} // namespace

TEST (Knob, LoadsItsStripAndCutsIt)
{
    // Arguments are the resource name and the knob's position; the size comes out as 72 by 72,
    // half a 144-pixel frame.
    OSK::Knob knob ("KnobExp_png", 39, 164);

    EXPECT_EQ (knob.getBounds(), juce::Rectangle<int> (39, 164, 72, 72));
    EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::NoTextBox);
    // With 101 frames, each step of 0.01 on a unit range is one frame.
    EXPECT_EQ (knob.numFrames, 101);
    EXPECT_EQ (knob.frameWidth, 144);
    EXPECT_EQ (knob.frameHeight, 144);
    EXPECT_EQ (knob.labelColour, juce::Colour (0xff8a8a8a));
}

TEST (Knob, UnknownStripGivesEmptyFramesButAWorkingSlider)
{
    // An unknown resource leaves the frame size at zero, but the slider still keeps its range and
    // value.
    OSK::Knob knob ("NoSuchKnob_png", 0, 0);
    knob.setRange (0.0, 1.0);
    knob.setValue (0.5);

    EXPECT_EQ (knob.frameWidth, 0);
    EXPECT_EQ (knob.frameHeight, 0);
    EXPECT_DOUBLE_EQ (knob.getValue(), 0.5);

    const auto drawn = snapshot (knob);
    // Nothing is painted, so the centre pixel stays fully transparent.
    EXPECT_EQ (drawn.getPixelAt (36, 36).getAlpha(), 0);
}

TEST_P (KnobFrame, OnTheUnitRangeShowsTheFrameForTheValue)
{
    OSK::Knob knob ("KnobExp_png", 0, 0);
    knob.setRange (0.0, 1.0);
    // dontSendNotification only sets the value, with no listener callbacks.
    knob.setValue (GetParam().value, juce::dontSendNotification);
    expectShowsFrame (knob, GetParam().frame);
}

// These cases require 0.999 to show frame 99, so the index is not rounded to the nearest frame:
// 99.9 drops to 99, and only 1.0 reaches frame 100.
INSTANTIATE_TEST_SUITE_P (Knob, KnobFrame,
                          ::testing::Values (FrameCase { "Start", 0.0, 0 }, FrameCase { "Quarter", 0.25, 25 },
                                             FrameCase { "Middle", 0.5, 50 }, FrameCase { "JustBelowEnd", 0.999, 99 },
                                             FrameCase { "End", 1.0, 100 }),
                          caseName<FrameCase>);

TEST (Knob, SkewedRangePicksTheFrameLinearlyFromTheValue)
{
    OSK::Knob knob ("KnobExp_png", 0, 0);
    // A range of 0 to 100 with no step and a skew of 0.3.
    knob.setNormalisableRange ({ 0.0, 100.0, 0.0, 0.3 });
    knob.setValue (25.5, juce::dontSendNotification);

    // The slider's own position is far along its arc; the frame still follows the value.
    ASSERT_GT (knob.valueToProportionOfLength (25.5), 0.6);
    // 25.5 is 25.5% of the way from 0 to 100, which gives 25.5 frames and so frame 25; the skew
    // plays no part.
    expectShowsFrame (knob, 25);
}

TEST (Knob, ValueThatIsNoNumberShowsTheFirstFrame)
{
    // JUCE's attachment passes on a host's value as it came; a NaN must not pick a frame.
    OSK::Knob knob ("KnobExp_png", 0, 0);
    knob.setRange (0.0, 1.0);
    // The value is stored as NaN, as the next line confirms, so the knob has to handle it when it
    // paints.
    knob.setValue (std::numeric_limits<double>::quiet_NaN(), juce::dontSendNotification);
    ASSERT_TRUE (std::isnan (knob.getValue()));
    expectShowsFrame (knob, 0);
}

TEST (Knob, OffsetRangeCountsFromItsStart)
{
    OSK::Knob knob ("KnobExp_png", 0, 0);
    // The frame counts from the range's start: (-30 - (-60)) / 60 × 100 = 50.
    knob.setRange (-60.0, 0.0);
    knob.setValue (-30.0, juce::dontSendNotification);
    expectShowsFrame (knob, 50);
}

TEST (Knob, WithoutCaptionDrawsOnlyTheImage)
{
    OSK::Knob knob ("KnobExp_png", 0, 0);
    // A font is set but the label stays empty.
    const juce::Font font (12.0f);
    knob.labelFont = &font; // a font alone draws nothing
    knob.setRange (0.0, 1.0);
    knob.setValue (0.0, juce::dontSendNotification);

    // The drawing must match the bare frame pixel for pixel.
    EXPECT_EQ (countDifferentPixels (snapshot (knob), expectedFrame (0)), 0);
}

TEST (Knob, CaptionIsCentredOverTheImageInGrey)
{
    OSK::Knob knob ("KnobExp_png", 0, 0);
    // The interface typeface at a height of 12, the same font that draws the expected image below.
    const auto font = juce::Font (OSK::EmbeddedResources::createInterfaceTypeface()).withHeight (12.0f);
    knob.label = "Release";
    knob.labelFont = &font;
    knob.setRange (0.0, 1.0);
    knob.setValue (0.5, juce::dontSendNotification);

    // The expected image is frame 50 with "Release" drawn over it, centred across all 72 by 72
    // pixels in the same grey as labelColour.
    auto expected = expectedFrame (50);
    {
        juce::Graphics g (expected);
        g.setFont (font);
        g.setColour (juce::Colour (0xff8a8a8a));
        g.drawText ("Release", juce::Rectangle<float> (0.0f, 0.0f, 72.0f, 72.0f), juce::Justification::centred, false);
    }

    const auto drawn = snapshot (knob);
    EXPECT_EQ (countDifferentPixels (drawn, expected), 0);
    // More than 20 pixels must differ from the bare frame, so the caption is really visible.
    EXPECT_GT (countDifferentPixels (drawn, expectedFrame (50)), 20);
}

TEST (Knob, RightButtonRunsTheHooksAndTheLeftButtonDoesNot)
{
    OSK::Knob knob ("KnobExp_png", 0, 0);
    int downs = 0, ups = 0;
    // The hooks only count calls, so the test sees each hook run exactly once.
    knob.onRightMouseDown = [&downs] { ++downs; };
    knob.onRightMouseUp = [&ups] { ++ups; };

    const auto middle = juce::Point<float> (36.0f, 36.0f);
    // Synthetic press and release at the centre with the right button held.
    knob.mouseDown (KelvaneTest::mouseEventAt (knob, middle, juce::ModifierKeys::rightButtonModifier));
    knob.mouseUp (KelvaneTest::mouseEventAt (knob, middle, juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (downs, 1);
    EXPECT_EQ (ups, 1);

    // A left press and release must leave both counts at 1: the hooks run only for the right
    // button.
    knob.mouseDown (KelvaneTest::mouseEventAt (knob, middle, juce::ModifierKeys::leftButtonModifier));
    knob.mouseUp (KelvaneTest::mouseEventAt (knob, middle, juce::ModifierKeys::leftButtonModifier));
    EXPECT_EQ (downs, 1);
    EXPECT_EQ (ups, 1);
}

TEST (Knob, RightClickWithoutHooksLeavesTheValueAlone)
{
    OSK::Knob knob ("KnobExp_png", 0, 0);
    knob.setRange (0.0, 1.0);
    knob.setValue (0.3, juce::dontSendNotification);

    const auto middle = juce::Point<float> (36.0f, 36.0f);
    // With no hooks set, a right press and release must not drag or change the value.
    knob.mouseDown (KelvaneTest::mouseEventAt (knob, middle, juce::ModifierKeys::rightButtonModifier));
    knob.mouseUp (KelvaneTest::mouseEventAt (knob, middle, juce::ModifierKeys::rightButtonModifier));
    EXPECT_DOUBLE_EQ (knob.getValue(), 0.3);
}

//==================================================================================================
namespace
{
// Thresholds and values are paired by index; proposed is the value offered to snapValue, and
// expected is what it must return.
struct SnapCase
{
    const char* name;
    bool enabled;
    std::vector<double> thresholds;
    std::vector<double> values;
    double proposed;
    double expected;

    friend std::ostream& operator<< (std::ostream& os, const SnapCase& c) { return os << c.name; }
};

struct KnobSnap : ::testing::TestWithParam<SnapCase>
{
};
} // namespace

TEST_P (KnobSnap, FollowsTheTable)
{
    const auto& c = GetParam();
    OSK::Knob knob ("KnobExp_png", 0, 0);
    knob.snapEnabled = c.enabled;

    for (auto t : c.thresholds)
        knob.snapThresholds.add (t);

    for (auto v : c.values)
        knob.snapValues.add (v);

    // absoluteDrag is passed as the drag mode; the result depends only on the table.
    EXPECT_DOUBLE_EQ (knob.snapValue (c.proposed, juce::Slider::absoluteDrag), c.expected);
}

// Traced: with snapping on, 0.1 and 0.25 (at or below 0.25) give the first value, 0.0; 0.5 (below
// 0.75) gives the second value, 0.5. Beyond every threshold, and with an empty table, the result
// is 1.0. A threshold with no paired value gives 0.0. With snapping off, the proposed value comes
// back unchanged.
INSTANTIATE_TEST_SUITE_P (
    Knob, KnobSnap,
    ::testing::Values (SnapCase { "OffKeepsTheValue", false, { 0.25, 0.75 }, { 0.0, 0.5 }, 0.1, 0.1 },
                       SnapCase { "OffWithoutTable", false, {}, {}, 0.63, 0.63 },
                       SnapCase { "BelowFirstThreshold", true, { 0.25, 0.75 }, { 0.0, 0.5 }, 0.1, 0.0 },
                       SnapCase { "AtFirstThreshold", true, { 0.25, 0.75 }, { 0.0, 0.5 }, 0.25, 0.0 },
                       SnapCase { "BelowSecondThreshold", true, { 0.25, 0.75 }, { 0.0, 0.5 }, 0.5, 0.5 },
                       SnapCase { "BeyondEveryThreshold", true, { 0.25, 0.75 }, { 0.0, 0.5 }, 0.9, 1.0 },
                       SnapCase { "ThresholdWithoutValue", true, { 0.25, 0.75 }, { 0.3 }, 0.5, 0.0 },
                       SnapCase { "EmptyTable", true, {}, {}, 0.2, 1.0 }),
    caseName<SnapCase>);
