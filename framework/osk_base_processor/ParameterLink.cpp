#include "osk_base_processor/ParameterLink.h"

#include <utility>

namespace OSK
{
ParameterLink::ParameterLink (juce::AudioProcessorValueTreeState& state, const juce::String& firstParameterId,
                              const juce::String& secondParameterId, Type linkType)
    : valueTreeState (state)
    , firstId (firstParameterId)
    , secondId (secondParameterId)
    , type (linkType)
{
    valueTreeState.addParameterListener (firstId, this);
    valueTreeState.addParameterListener (secondId, this);

    lastValues[0].store (valueTreeState.getParameter (firstId)->getValue());
    lastValues[1].store (valueTreeState.getParameter (secondId)->getValue());
}

ParameterLink::~ParameterLink()
{
    valueTreeState.removeParameterListener (firstId, this);
    valueTreeState.removeParameterListener (secondId, this);
}

void ParameterLink::parameterChanged (const juce::String& parameterID, float newValue)
{
    // The link moving its partner on this thread: the partner's own notification comes back here,
    // on the same thread, and is only recorded. Kept per thread, so that a change another thread
    // makes meanwhile is never taken for that echo, and no thread can leave a flag set for another.
    static thread_local const ParameterLink* movingOnThisThread = nullptr;

    const bool isFirst = parameterID == firstId;
    const auto slot = isFirst ? 0u : 1u;
    auto* changed = valueTreeState.getParameter (isFirst ? firstId : secondId);
    const float normalised = changed->convertTo0to1 (newValue);

    if (movingOnThisThread == this || holds.load() > 0 || ! enabled.load())
    {
        lastValues[slot].store (normalised);
        return;
    }

    const auto* const outer = std::exchange (movingOnThisThread, this);
    auto* partner = valueTreeState.getParameter (isFirst ? secondId : firstId);
    const float previous = lastValues[slot].exchange (normalised);
    const float current = partner->getValue();

    float target = normalised;

    if (type == Type::Relative)
        target = current + (normalised - previous);
    else if (type == Type::InverseRelative)
        target = current - (normalised - previous);

    partner->beginChangeGesture();
    partner->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, target));
    partner->endChangeGesture();

    if (onPartnerMoved)
        onPartnerMoved (isFirst ? 1 : 0);

    movingOnThisThread = outer;
}

} // namespace OSK
