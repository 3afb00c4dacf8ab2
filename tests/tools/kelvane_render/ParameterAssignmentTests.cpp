/*
 * Checks how typed parameter texts become normalised values, and how bad ids and texts are
 * refused. Each test builds a fresh processor, looks a parameter up by id through findParameter
 * and hands that parameter and a text to valueForText or withUnit. Accepted texts must give
 * exactly the value the host's own getValueForText gives on an independent processor. Unknown ids,
 * unparsable texts and mismatched units must throw RenderError, and the suggestions for an unknown
 * id rest on editDistance.
 */
#include "ParameterAssignment.h"
#include "RenderError.h"

#include <gtest/gtest.h>

using namespace KelvaneRender;

namespace
{
// A parameter id paired with the text a user types for it.
struct TypedValue
{
    const char* id;
    const char* text;
};

/** What a user types for a table of parameters of every kind, as the plug-in shows them. */
const TypedValue typedValues[] = {
    { "CompThr", "-12" },   { "CompThr", "-12 dB" }, { "CompRtio", "4" },    { "CompRtio", "2.5:1" },
    { "CompGain", "6.25" }, { "Thresh", "-40" },     { "Ratio", "3" },       { "Attack", "10" },
    { "Attack", "0.333" },  { "Release", "0.5" },    { "CompRel", "1.25" },  { "LGain", "9.5" },
    { "LCeil", "-1.5" },    { "LRel", "0.08" },      { "MakeUp", "3" },      { "MHiShlf", "-4.5" },
    { "SLowShlf", "6" },    { "MGain", "3.25" },     { "SGain", "-30" },     { "EQ Mode", "IIR" },
    { "EQ Mode", "FIR" },   { "L/R|M/S", "M/S" },    { "MetSwi", "K-14" },   { "Power", "Off" },
    { "LByp", "On" },       { "CAG", "On" },         { "HgSlfLnk", "Off" },  { "Thresh", "-40dB" },
    { "Attack", "10 ms" },  { "Release", "0.5s" },   { "LRel", "0.08 S" },   { "CompRtio", "4 :1" },
};
} // namespace

TEST (ParameterAssignment, TextsGiveWhatTheHostsTextToValueGives)
{
    // Two processors keep the parameter under test apart from the one that supplies the expected
    // value.
    OSK::KelvaneProcessor renderer, host;

    for (const auto& typed : typedValues)
    {
        auto& parameter = findParameter (renderer, typed.id);
        auto* hostParameter = host.valueTreeState.getParameter (typed.id);
        // Stops this test here, because the comparison below dereferences hostParameter.
        ASSERT_NE (hostParameter, nullptr) << typed.id;

        // The host's parser reads the number and ignores a unit after it.
        EXPECT_EQ (valueForText (parameter, typed.text), hostParameter->getValueForText (typed.text))
            << typed.id << "=" << typed.text;
    }
}

TEST (ParameterAssignment, ChoicesAndIdsIgnoreCase)
{
    OSK::KelvaneProcessor processor;
    // The id is typed in lower case, yet the parameter found must report "EQ Mode".
    auto& mode = findParameter (processor, "eq mode");

    EXPECT_EQ (mode.getParameterID(), "EQ Mode");
    EXPECT_EQ (valueForText (mode, "iir"), mode.getValueForText ("IIR"));
    // Lower-case "m/s" must still select M/S, whose normalised value is expected to be 1.0.
    EXPECT_EQ (valueForText (findParameter (processor, "l/r|m/s"), "m/s"), 1.0f);
}

TEST (ParameterAssignment, UnknownIdsListTheClosestOnes)
{
    OSK::KelvaneProcessor processor;

    // findParameter must throw for "CompThresh", so reaching FAIL means it returned a parameter
    // instead.
    try
    {
        (void) findParameter (processor, "CompThresh");
        FAIL();
    }
    catch (const RenderError& error)
    {
        EXPECT_TRUE (juce::String (error.what()).contains ("did you mean CompThr")) << error.what();
    }

    // "Ceil" is one insertion away from "LCeil", so LCeil must come first in the list.
    EXPECT_EQ (closestParameterIds (processor, "Ceil")[0], "LCeil");
    EXPECT_TRUE (closestParameterIds (processor, "LRls").contains ("LRel"));
    // "Wobble" lies far from every id, so no suggestion is expected.
    EXPECT_TRUE (closestParameterIds (processor, "Wobble").isEmpty());
}

TEST (ParameterAssignment, TextsThatDoNotParseAreRefused)
{
    OSK::KelvaneProcessor processor;
    // Covers letters, empty text, a unit before the number, numbers the parameter does not take
    // and unknown choice names.
    const TypedValue refused[] = {
        { "CompThr", "abc" },  { "CompThr", "" },    { "CompThr", "-60" }, { "CompThr", "dB -12" }, { "LGain", "49" },
        { "Attack", "200" },   { "Release", "3" },   { "EQ Mode", "IIRR" }, { "Power", "1" },       { "MetSwi", "K-10" },
    };

    for (const auto& typed : refused)
        EXPECT_THROW ((void) valueForText (findParameter (processor, typed.id), typed.text), RenderError)
            << typed.id << "=" << typed.text;
}

TEST (ParameterAssignment, EditDistanceCountsSingleEdits)
{
    EXPECT_EQ (editDistance ("LCeil", "LCeil"), 0);
    EXPECT_EQ (editDistance ("LCeil", "LCeal"), 1);
    // Turning "CompThr" into "CompThresh" takes three insertions: e, s and h.
    EXPECT_EQ (editDistance ("CompThr", "CompThresh"), 3);
    // An empty string needs one insertion per character of "LGain", which makes five.
    EXPECT_EQ (editDistance ("", "LGain"), 5);
}

TEST (ParameterAssignment, AWrongUnitIsNamedNotIgnored)
{
    // "-40 ms" for a threshold is a slip the host's parser would silently read as -40 dB.
    OSK::KelvaneProcessor processor;
    struct Case
    {
        TypedValue typed;
        const char* message;
    };

    const Case cases[] = {
        { { "Thresh", "-40 ms" }, "Thresh is set in dB, not \"ms\"" },
        { { "Attack", "10 s" }, "Attack is set in ms, not \"s\"" },
        { { "Release", "500 ms" }, "Release is set in s, not \"ms\"" },
        { { "CompRtio", "4 dB" }, "CompRtio is set in a ratio (:1), not \"dB\"" },
        { { "LGain", "3 dbx" }, "LGain is set in dB, not \"dbx\"" },
    };

    for (const auto& c : cases)
    {
        try
        {
            (void) valueForText (findParameter (processor, c.typed.id), c.typed.text);
            // ADD_FAILURE rather than FAIL, so the remaining cases still run.
            ADD_FAILURE() << c.typed.id << "=" << c.typed.text << " was taken";
        }
        catch (const RenderError& error)
        {
            EXPECT_TRUE (juce::String (error.what()).contains (c.message)) << error.what();
        }
    }

    // The list shows every value with its unit.
    EXPECT_EQ (withUnit (findParameter (processor, "LCeil"), "-1.00"), "-1.00 dB");
    // A ratio text that already ends in ":1" gets no second unit, and a choice such as FIR gets
    // none at all.
    EXPECT_EQ (withUnit (findParameter (processor, "CompRtio"), "4.00:1"), "4.00:1");
    EXPECT_EQ (withUnit (findParameter (processor, "EQ Mode"), "FIR"), "FIR");
}
