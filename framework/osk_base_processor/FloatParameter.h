#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

namespace OSK
{
/** A float parameter on the range 0..1 that keeps what a host sends inside its range.

    Hosts and wrappers set parameters from any thread with whatever number they hold. JUCE's own
    float parameter limits a finite number to its range but stores a NaN as it comes, and from there
    it would reach the engine, the links between bands and the saved state. Here a value that is
    not a finite number is ignored (the parameter keeps its value) and any other is limited to
    0..1. Values are stored in an atomic: any thread may read or set them.
*/
class FloatParameter : public juce::RangedAudioParameter
{
public:
    using ValueToText = std::function<juce::String (float, int)>;
    using TextToValue = std::function<float (const juce::String&)>;

    /** Creates the parameter at its default (message thread). */
    FloatParameter (const juce::ParameterID& parameterId, const juce::String& parameterName, float defaultValue,
                    const juce::AudioParameterFloatAttributes& attributes);

    /** The value, 0..1 (any thread). */
    float getValue() const override;

    /** Takes a finite value, limited to 0..1; ignores NaN and infinities (any thread). */
    void setValue (float newValue) override;

    float getDefaultValue() const override;

    /** The text of a value, limited to 0..1, through the text function given at construction. */
    juce::String getText (float normalisedValue, int maximumLength) const override;

    /** The value a text gives through the function given at construction, limited to 0..1. */
    float getValueForText (const juce::String& text) const override;

    const juce::NormalisableRange<float>& getNormalisableRange() const override;

private:
    const juce::NormalisableRange<float> range { 0.0f, 1.0f };
    const float defaultValue;
    std::atomic<float> value;
    const ValueToText valueToText;
    const TextToValue textToValue;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FloatParameter)
};

} // namespace OSK
