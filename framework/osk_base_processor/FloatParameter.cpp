/*
 * Stores a normalised 0..1 value in an atomic, dropping non-finite input and clamping the rest.
 * Values turn into text and back through the attribute functions, or through a two-decimal
 * fallback.
 */
#include "osk_base_processor/FloatParameter.h"

#include <cmath>

namespace OSK
{
// The default is clamped before it seeds the stored value, so even the first getValue lies in
// 0..1.
FloatParameter::FloatParameter (const juce::ParameterID& parameterId, const juce::String& parameterName, float defaultValueToUse,
                                const juce::AudioParameterFloatAttributes& attributes)
    : juce::RangedAudioParameter (parameterId, parameterName, attributes.getAudioProcessorParameterWithIDAttributes()),
      defaultValue (juce::jlimit (0.0f, 1.0f, defaultValueToUse)),
      value (defaultValue),
      valueToText (attributes.getStringFromValueFunction()),
      textToValue (attributes.getValueFromStringFunction())
{
}

float FloatParameter::getValue() const { return value.load (std::memory_order_relaxed); }

void FloatParameter::setValue (float newValue)
{
    // A NaN would pass through jlimit unchanged, so non-finite values are dropped here and the old
    // value stays.
    if (std::isfinite (newValue))
        value.store (juce::jlimit (0.0f, 1.0f, newValue), std::memory_order_relaxed);
}

float FloatParameter::getDefaultValue() const { return defaultValue; }

juce::String FloatParameter::getText (float normalisedValue, int maximumLength) const
{
    const auto limited = range.convertFrom0to1 (normalisedValue);

    if (valueToText != nullptr)
        return valueToText (limited, maximumLength);

    // The fallback prints 0.5 as "0.50"; a positive maximumLength cuts it, so 2 gives "0.".
    const juce::String text (limited, 2);
    return maximumLength > 0 ? text.substring (0, maximumLength) : text;
}

float FloatParameter::getValueForText (const juce::String& text) const
{
    // A number typed beyond the range means its end.
    return range.convertTo0to1 (textToValue != nullptr ? textToValue (text) : text.getFloatValue());
}

const juce::NormalisableRange<float>& FloatParameter::getNormalisableRange() const { return range; }

} // namespace OSK
