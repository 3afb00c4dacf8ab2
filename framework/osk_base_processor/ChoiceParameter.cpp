/*
 * Maps a normalised value onto whole-step choice indices through one range and keeps the index in
 * an atomic. Value, text and default are all derived from that same range. setValue drops
 * non-finite input, then clamps and snaps it to an index.
 */
#include "osk_base_processor/ChoiceParameter.h"

#include <cmath>

namespace OSK
{
namespace
{
    /** 0..n-1 in whole steps; a normalised value rounds to the nearest index. */
    juce::NormalisableRange<float> indexRange (int numChoices)
    {
        // jmax keeps the range non-empty: a single choice would give 0..0, and converting to 0..1
        // would divide by zero.
        const auto last = static_cast<float> (juce::jmax (1, numChoices - 1));

        // The third lambda snaps: with four choices a normalised 0.4 becomes 1.2, rounds to index
        // 1, and reads back as 1/3.
        return { 0.0f, last,
                 [] (float start, float end, float normalised) { return juce::jlimit (start, end, start + normalised * (end - start)); },
                 [] (float start, float end, float index) { return juce::jlimit (0.0f, 1.0f, (index - start) / (end - start)); },
                 [] (float start, float end, float index) { return static_cast<float> (juce::roundToInt (juce::jlimit (start, end, index))); } };
    }
} // namespace

// An out-of-range default is clamped and then rounded: defaultIndex 7 with four choices becomes
// index 3, which is normalised 1.
ChoiceParameter::ChoiceParameter (const juce::ParameterID& parameterId, const juce::String& parameterName,
                                  const juce::StringArray& choiceNames, int defaultIndex,
                                  const juce::AudioProcessorParameterWithIDAttributes& attributes)
    : juce::RangedAudioParameter (parameterId, parameterName, attributes),
      choices (choiceNames),
      range (indexRange (choiceNames.size())),
      defaultValue (range.convertTo0to1 (range.snapToLegalValue (static_cast<float> (defaultIndex)))),
      index (range.snapToLegalValue (static_cast<float> (defaultIndex)))
{
    jassert (choices.size() > 1);
}

int ChoiceParameter::getIndex() const noexcept { return juce::roundToInt (index.load (std::memory_order_relaxed)); }

float ChoiceParameter::getValue() const { return range.convertTo0to1 (index.load (std::memory_order_relaxed)); }

void ChoiceParameter::setValue (float newValue)
{
    // This check comes first because jlimit returns a NaN unchanged: every comparison with it is
    // false.
    if (std::isfinite (newValue))
        index.store (range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, newValue))), std::memory_order_relaxed);
}

float ChoiceParameter::getDefaultValue() const { return defaultValue; }

int ChoiceParameter::getNumSteps() const { return choices.size(); }

bool ChoiceParameter::isDiscrete() const { return true; }

juce::String ChoiceParameter::getText (float normalisedValue, int) const
{
    return choices[juce::roundToInt (range.snapToLegalValue (range.convertFrom0to1 (normalisedValue)))];
}

float ChoiceParameter::getValueForText (const juce::String& text) const
{
    // indexOf gives -1 for an unknown name, and the range clamps that to 0.
    return range.convertTo0to1 (static_cast<float> (choices.indexOf (text)));
}

const juce::NormalisableRange<float>& ChoiceParameter::getNormalisableRange() const { return range; }

} // namespace OSK
