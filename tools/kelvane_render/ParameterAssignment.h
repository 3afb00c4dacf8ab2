#pragma once

#include "plugin/KelvaneProcessor.h"

namespace KelvaneRender
{
/** Finds one of the product's 56 parameters by its ID, exactly or ignoring case. Throws
    RenderError naming the closest IDs when there is no such parameter. */
[[nodiscard]] juce::RangedAudioParameter& findParameter (OSK::KelvaneProcessor& processor, const juce::String& id);

/** The IDs closest to a mistyped one (by edit distance, ignoring case), best first, at most three. */
[[nodiscard]] juce::StringArray closestParameterIds (OSK::KelvaneProcessor& processor, const juce::String& id);

/** The normalised value a text gives a parameter, read by the parameter's own text-to-value
    function as the plug-in does when a user types it. A choice takes one of its choice names
    (ignoring case); any other parameter a number inside its range, optionally followed by the
    parameter's unit ("-12dB", "-12 dB", "10 ms", "4:1"). Throws RenderError otherwise, and for
    a wrong unit. */
[[nodiscard]] float valueForText (juce::RangedAudioParameter& parameter, const juce::String& text);

/** Sets a parameter to a normalised value as one gesture of a user in a host does: the links
    and the host see a complete edit. */
void setAsUserDoes (juce::RangedAudioParameter& parameter, float normalised);

/** The unit a parameter's values are in: "dB", "ms", "s" or ":1" (a ratio); empty for a choice. */
[[nodiscard]] juce::String unitOf (const juce::RangedAudioParameter& parameter);

/** A value text with its unit, as a list shows it ("-60.0 dB", "4.00:1", "Off"). */
[[nodiscard]] juce::String withUnit (const juce::RangedAudioParameter& parameter, const juce::String& valueText);

/** The edit distance between two texts: insertions, deletions and substitutions. */
[[nodiscard]] int editDistance (const juce::String& a, const juce::String& b);

} // namespace KelvaneRender
