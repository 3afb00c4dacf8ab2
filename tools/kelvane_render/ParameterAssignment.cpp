/*
 * Turns a command line's parameter ID and value text into a change of a KelvaneProcessor
 * parameter. findParameter looks the ID up exactly, then ignoring case. If both fail it throws
 * with up to three suggestions from closestParameterIds, which ranks IDs by editDistance.
 * valueForText checks the text against the choice names, or against the unit from unitOf and the
 * parameter's range, then lets the parameter's own parser produce the normalised value that
 * setAsUserDoes applies. Every rejection is a RenderError raised through fail.
 */
#include "ParameterAssignment.h"

#include "osk_base_processor/ChoiceParameter.h"
#include "osk_base_processor/NumberText.h"
#include "plugin/KelvaneParameters.h"
#include "RenderError.h"

#include <algorithm>
#include <vector>

namespace KelvaneRender
{
namespace
{
    // Declared noreturn so that findParameter, which must return a reference, needs no value after
    // its last call.
    [[noreturn]] void fail (const juce::String& message) { throw RenderError (message.toStdString()); }

    juce::StringArray productParameterIds (OSK::KelvaneProcessor& processor)
    {
        juce::StringArray ids;

        // The registry's first entries are the product's parameters; the host meters that
        // follow them in the value tree are read-only and not settable.
        for (int i = 0; i < processor.numParameters; ++i)
            ids.add (processor.parameterIds[static_cast<size_t> (i)]);

        return ids;
    }

    // The parameter's text at normalised 0 and at 1, each with its unit from withUnit, joined by "
    // to ".
    juce::String describeRange (juce::RangedAudioParameter& parameter)
    {
        return withUnit (parameter, parameter.getText (0.0f, 0)) + " to " + withUnit (parameter, parameter.getText (1.0f, 0));
    }

    // Linear search of the kelvaneParameters table by ID. It returns nullptr for a parameter the
    // table does not list, and unitOf then gives no unit.
    const OSK::KelvaneParameterInfo* infoFor (const juce::RangedAudioParameter& parameter)
    {
        for (const auto& info : OSK::kelvaneParameters)
            if (parameter.getParameterID() == info.id)
                return &info;

        return nullptr;
    }
} // namespace

void setAsUserDoes (juce::RangedAudioParameter& parameter, float normalised)
{
    // The begin/end pair around the set turns this single value change into one complete gesture.
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (normalised);
    parameter.endChangeGesture();
}

juce::String unitOf (const juce::RangedAudioParameter& parameter)
{
    const auto* info = infoFor (parameter);

    if (info == nullptr)
        return {};

    // Choice, Attack and Release settle the unit here. Linear falls through to the suffix check
    // below.
    switch (info->kind)
    {
        case OSK::KelvaneParameterKind::Choice:  return {};
        case OSK::KelvaneParameterKind::Attack:  return "ms";
        case OSK::KelvaneParameterKind::Release: return "s";
        case OSK::KelvaneParameterKind::Linear:  break;
    }

    // The ratios show their unit in their text; every other level is in decibels.
    return juce::String (info->suffix).isNotEmpty() ? juce::String (info->suffix) : juce::String ("dB");
}

juce::String withUnit (const juce::RangedAudioParameter& parameter, const juce::String& valueText)
{
    const auto unit = unitOf (parameter);

    // Text that is empty-unit or already ends in its unit is returned unchanged, so "4.00:1" does
    // not become "4.00:1 :1".
    if (unit.isEmpty() || valueText.endsWith (unit))
        return valueText;

    return valueText + " " + unit;
}

// Two-row dynamic programme. previous holds the distances from a's first i-1 characters to each
// prefix of b, and current builds row i. For example, "Ceil" against "Ceal" gives 1, one
// substitution. The comparison is case-sensitive, so closestParameterIds lower-cases both sides
// first.
int editDistance (const juce::String& a, const juce::String& b)
{
    const auto n = static_cast<size_t> (a.length());
    const auto m = static_cast<size_t> (b.length());
    std::vector<int> previous (m + 1), current (m + 1);

    for (size_t j = 0; j <= m; ++j)
        previous[j] = static_cast<int> (j);

    for (size_t i = 1; i <= n; ++i)
    {
        current[0] = static_cast<int> (i);

        for (size_t j = 1; j <= m; ++j)
        {
            const int substitution = a[static_cast<int> (i - 1)] == b[static_cast<int> (j - 1)] ? 0 : 1;
            current[j] = std::min ({ previous[j] + 1, current[j - 1] + 1, previous[j - 1] + substitution });
        }

        // After the swap, previous is the finished row, which is why the result is read from
        // previous. When a is empty, no row is built and the result is m.
        std::swap (previous, current);
    }

    return previous[m];
}

juce::StringArray closestParameterIds (OSK::KelvaneProcessor& processor, const juce::String& id)
{
    const auto typed = id.toLowerCase();
    // The tolerance grows with the typed length by integer division: up to 8 characters allow 2, 9
    // to 11 allow 3, and 12 allow 4.
    const auto allowed = std::max (2, typed.length() / 3);
    std::vector<std::pair<int, juce::String>> candidates;

    for (const auto& candidate : productParameterIds (processor))
    {
        const auto lower = candidate.toLowerCase();
        auto distance = editDistance (typed, lower);

        // A typed fragment of a longer ID ("Ceil" for "LCeil") is as good as a near miss.
        if (typed.length() >= 3 && lower.contains (typed))
            distance = std::min (distance, 1);

        if (distance <= allowed)
            candidates.emplace_back (distance, candidate);
    }

    // stable_sort keeps equally distant IDs in registry order, so ties are suggested in the
    // processor's parameter order.
    std::stable_sort (candidates.begin(), candidates.end(),
                      [] (const auto& x, const auto& y) { return x.first < y.first; });

    juce::StringArray closest;

    // At most three suggestions. An empty list makes findParameter point to --list-parameters
    // instead.
    for (size_t k = 0; k < std::min<size_t> (3, candidates.size()); ++k)
        closest.add (candidates[k].second);

    return closest;
}

juce::RangedAudioParameter& findParameter (OSK::KelvaneProcessor& processor, const juce::String& id)
{
    const auto ids = productParameterIds (processor);
    // The exact match is tried first, so an ID spelled exactly wins over one that differs only in
    // case.
    auto index = ids.indexOf (id);

    if (index < 0)
        index = ids.indexOf (id, true);

    // If getParameter returns null for a listed ID, control falls through to the suggestion errors
    // like an unknown ID.
    if (index >= 0)
        if (auto* parameter = processor.valueTreeState.getParameter (ids[index]))
            return *parameter;

    const auto closest = closestParameterIds (processor, id);

    if (closest.isEmpty())
        fail ("unknown parameter \"" + id + "\" (see --list-parameters)");

    fail ("unknown parameter \"" + id + "\"; did you mean " + closest.joinIntoString (", ") + "?");
}

float valueForText (juce::RangedAudioParameter& parameter, const juce::String& text)
{
    const auto& id = parameter.getParameterID();

    // Choice parameters are recognised by their OSK type, so their names are matched instead of
    // parsed as numbers.
    if (auto* choice = dynamic_cast<OSK::ChoiceParameter*> (&parameter))
    {
        // Trimmed and matched ignoring case, so " off " selects the choice spelled "Off".
        const auto index = choice->choices.indexOf (text.trim(), true);

        if (index < 0)
            fail ("--set " + id + "=" + text + ": choose one of " + choice->choices.joinIntoString (", "));

        // The parameter's own parser, with the choice name spelled as it knows it.
        return parameter.getValueForText (choice->choices[index]);
    }

    // The parameter's parser reads a leading number and ignores the rest; a text without one
    // would silently become the bottom of the range.
    const auto typed = OSK::NumberText::leadingNumber (text);

    if (! typed)
        fail ("--set " + id + "=" + text + ": not a number (the range is " + describeRange (parameter) + ")");

    // The range ends are read back from the parameter's own texts at 0 and 1, and become 0 when
    // such a text has no leading number.
    const auto lowest = OSK::NumberText::leadingNumber (parameter.getText (0.0f, 0)).value_or (0.0);
    const auto highest = OSK::NumberText::leadingNumber (parameter.getText (1.0f, 0)).value_or (0.0);
    // A relative tolerance, so that typing exactly a displayed end is not refused by rounding. For
    // example, ends of -60 and 0 give a slack of 6e-8.
    const auto slack = 1.0e-9 * std::max ({ 1.0, std::abs (lowest), std::abs (highest) });

    // What follows the number is nothing or the parameter's unit; "-12 ms" for a threshold is a
    // mistake to name, not a number to take.
    const auto unit = unitOf (parameter);
    const auto trimmed = text.trim();
    const auto numberLength = OSK::NumberText::leadingNumberLength (trimmed);
    const auto rest = trimmed.substring (numberLength).trim();

    // The unit is compared ignoring case, so "10 MS" is accepted for an attack, while any other
    // trailing word is reported. The ratio unit ":1" is named as "a ratio (:1)" in the message.
    if (rest.isNotEmpty() && ! rest.equalsIgnoreCase (unit))
        fail ("--set " + id + "=" + text + ": " + id + " is set in " + (unit == ":1" ? juce::String ("a ratio (:1)") : unit)
              + ", not \"" + rest + "\"");

    // Uses min and max because the text at 0 may be the larger end.
    if (*typed < std::min (lowest, highest) - slack || *typed > std::max (lowest, highest) + slack)
        fail ("--set " + id + "=" + text + ": out of range (" + describeRange (parameter) + ")");

    // Only the numeric prefix reaches the parser. The result is clamped, so a value within the
    // slack of an end still maps inside 0..1.
    return juce::jlimit (0.0f, 1.0f, parameter.getValueForText (trimmed.substring (0, numberLength)));
}

} // namespace KelvaneRender
