#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace OSK
{
/** A parameter that picks one of a list of choices, keeping what a host sends inside its range.

    The normalised value maps onto the choice indices 0..n-1, each index a step; the value tree
    state and the engine see the index. A normalised value that is not a finite number is ignored
    (the parameter keeps its choice) instead of landing on some choice, as it would with JUCE's
    own choice parameter; any other is limited to 0..1 and rounded to the nearest choice. The
    index is stored in an atomic: any thread may read or set it.
*/
class ChoiceParameter : public juce::RangedAudioParameter
{
public:
    /** Creates the parameter at its default choice (message thread). */
    ChoiceParameter (const juce::ParameterID& parameterId, const juce::String& parameterName, const juce::StringArray& choiceNames,
                     int defaultIndex, const juce::AudioProcessorParameterWithIDAttributes& attributes);

    /** The current choice's index (any thread). */
    [[nodiscard]] int getIndex() const noexcept;

    /** The current choice's index as a normalised value (any thread). */
    float getValue() const override;

    /** Takes the choice nearest to a finite value, limited to 0..1; ignores NaN and infinities (any thread). */
    void setValue (float newValue) override;

    float getDefaultValue() const override;
    int getNumSteps() const override;
    bool isDiscrete() const override;

    /** The name of the choice a normalised value picks. */
    juce::String getText (float normalisedValue, int maximumLength) const override;

    /** The normalised value of the choice with that name; 0 for a name that is not a choice. */
    float getValueForText (const juce::String& text) const override;

    const juce::NormalisableRange<float>& getNormalisableRange() const override;

    /** The names of the choices, in index order. */
    const juce::StringArray choices;

private:
    const juce::NormalisableRange<float> range;
    const float defaultValue;
    std::atomic<float> index;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChoiceParameter)
};

} // namespace OSK
