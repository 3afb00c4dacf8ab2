#include "osk_base_processor/BaseProcessor.h"
#include "osk_base_processor/ChoiceParameter.h"
#include "osk_base_processor/FloatParameter.h"
#include "osk_base_processor/ParameterText.h"

#include <cmath>
#include <limits>

namespace OSK
{
namespace
{
    juce::AudioProcessorParameter::Category categoryOf (BaseProcessor::HostMeterType type) noexcept
    {
        switch (type)
        {
            case BaseProcessor::HostMeterType::ExpanderGateGainReduction:
                return juce::AudioProcessorParameter::expanderGateGainReductionMeter;
            case BaseProcessor::HostMeterType::CompressorLimiterGainReduction:
                break;
        }

        return juce::AudioProcessorParameter::compressorLimiterGainReductionMeter;
    }
} // namespace

void BaseProcessor::registerParameter (int index, const juce::String& id, float defaultRawValue)
{
    const auto slot = static_cast<size_t> (index);
    rawParameterValues[slot] = valueTreeState.getRawParameterValue (id);
    parameterObjects[slot] = valueTreeState.getParameter (id);
    lastParameterValues[slot] = defaultRawValue;
    lastNormalisedValues[slot] = std::numeric_limits<float>::quiet_NaN();
    parameterIds[slot] = id;
    ++numParameters;
}

void BaseProcessor::createFloatParameter_ (int index, const juce::String& id, float defaultValue,
                                           const juce::AudioParameterFloatAttributes& attributes)
{
    valueTreeState.createAndAddParameter (std::make_unique<FloatParameter> (juce::ParameterID { id, 1 }, id, defaultValue, attributes));
    registerParameter (index, id, defaultValue);
}

void BaseProcessor::createFloatParameter (int index, const juce::String& id, float defaultValue, float displayMin,
                                          float displayMax, const juce::String& suffix, bool meta)
{
    createFloatParameter_ (index, id, defaultValue,
                           juce::AudioParameterFloatAttributes()
                               .withStringFromValueFunction ([displayMin, displayMax, suffix] (float value, int) {
                                   return ParameterText::linearValueToText (value, displayMin, displayMax, suffix);
                               })
                               .withValueFromStringFunction ([displayMin, displayMax] (const juce::String& text) {
                                   return ParameterText::linearTextToValue (text, displayMin, displayMax);
                               })
                               .withMeta (meta));
}

void BaseProcessor::createFloatParameter (int index, const juce::String& id, float defaultValue,
                                          ValueToText valueToText, TextToValue textToValue)
{
    createFloatParameter_ (index, id, defaultValue,
                           juce::AudioParameterFloatAttributes()
                               .withStringFromValueFunction (std::move (valueToText))
                               .withValueFromStringFunction (std::move (textToValue)));
}

void BaseProcessor::createChoicesParameter (int index, const juce::String& id, const juce::StringArray& choices,
                                            int defaultIndex, bool meta)
{
    valueTreeState.createAndAddParameter (std::make_unique<ChoiceParameter> (
        juce::ParameterID { id, 1 }, id, choices, defaultIndex, juce::AudioProcessorParameterWithIDAttributes().withMeta (meta)));
    registerParameter (index, id, static_cast<float> (defaultIndex));
}

void BaseProcessor::createHostMeter (int index, const juce::String& id, HostMeterType type)
{
    const auto slot = static_cast<size_t> (index);
    hostMeterParameters[slot] = valueTreeState.createAndAddParameter (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { id, 1 }, id, juce::NormalisableRange<float> (0.0f, 1.0f), 0.0f,
        juce::AudioParameterFloatAttributes().withCategory (categoryOf (type))));
    hostMeterIds[slot] = id;
    hostMeterPublisher.addMeter (*hostMeterParameters[slot]);
    ++numHostMeters;
}

ParameterLink* BaseProcessor::createParameterLink (int firstIndex, int secondIndex, ParameterLink::Type type,
                                                   ParameterLink::Direction)
{
    const auto& firstId = parameterIds[static_cast<size_t> (firstIndex)];
    const auto& secondId = parameterIds[static_cast<size_t> (secondIndex)];
    auto* link = new ParameterLink (valueTreeState, firstId, secondId, type);

    // The link may move a partner inside a host's own call, where the wrapper does not pass the
    // change on; the host hears it from the message thread instead.
    const std::array<int, 2> hostIndices { valueTreeState.getParameter (firstId)->getParameterIndex(),
                                           valueTreeState.getParameter (secondId)->getParameterIndex() };
    link->onPartnerMoved = [this, hostIndices] (int moved) { hostNotifier.request (hostIndices[static_cast<size_t> (moved)]); };

    parameterLinks.push_back (link);
    return link;
}

void BaseProcessor::setParameterValue (int index, float value)
{
    if (auto* parameter = valueTreeState.getParameter (parameterIds[static_cast<size_t> (index)]))
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (value);
        parameter->endChangeGesture();
    }
}

void BaseProcessor::updateParameters() noexcept
{
    // Small moves are not worth a redesign in the engine; a forced update (after the playback
    // settings changed) re-sends everything once.
    const bool force = forceParameterUpdate.load (std::memory_order_relaxed);

    for (int i = 0; i < numParameters; ++i)
    {
        const auto slot = static_cast<size_t> (i);
        auto* const parameter = parameterObjects[slot];
        const float normalised = parameter->getValue();

        // Most blocks move no parameter: the conversion (a call through the range's function)
        // is left out where the normalised value has not changed, since it would give the same.
        if (normalised == lastNormalisedValues[slot] && ! force)
            continue;

        lastNormalisedValues[slot] = normalised;
        const float value = parameter->convertFrom0to1 (normalised);

        // The parameters keep a host's non-numbers out; nothing else may carry one to the engine.
        if (! std::isfinite (value))
            continue;

        if (std::abs (lastParameterValues[slot] - value) >= 0.0001f || force)
        {
            lastParameterValues[slot] = value;
            dsp->parameterChanged (i, value);
            parameterChanged (i, value);
        }
    }

    forceParameterUpdate.store (false, std::memory_order_relaxed);

    // Hosts draw these as gain-reduction meters; they reflect the engine after the previous
    // block. Telling the host takes locks, so the values only go into atomics here and the
    // publisher's thread sends them (HostMeterPublisher says why it is not the message thread).
    for (int j = 0; j < numHostMeters; ++j)
        hostMeterPublisher.store (j, static_cast<float> (dsp->getHostMeterValue (j)));
}

} // namespace OSK
