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

namespace
{
    /** The link moving its partner on this thread: the partner's own notification comes back to
        the link on the same thread, and is only recorded. Kept per thread, so that a change
        another thread makes meanwhile is never taken for that echo. */
    thread_local const ParameterLink* linkMovingOnThisThread = nullptr;

    /** Compared with the thread JUCE names the message thread without its lock, which the audio
        thread must not wait for. */
    bool isMessageThread() noexcept
    {
        const auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
        return messageManager != nullptr && messageManager->getCurrentMessageThread() == juce::Thread::getCurrentThreadId();
    }
} // namespace

void ParameterLink::parameterChanged (const juce::String& parameterID, float newValue)
{
    const bool isFirst = parameterID == firstId;
    const auto slot = isFirst ? 0u : 1u;
    const auto partnerSlot = 1u - slot;
    auto* changed = valueTreeState.getParameter (isFirst ? firstId : secondId);
    const float normalised = changed->convertTo0to1 (newValue);

    if (linkMovingOnThisThread == this || holds.load() > 0 || ! enabled.load())
    {
        lastValues[slot].store (normalised);
        return;
    }

    const float change = normalised - lastValues[slot].exchange (normalised);

    // Nothing moved: the notification of a value the link itself set earlier, say, which the
    // plug-in passes on to its listeners later.
    if (change == 0.0f)
        return;

    auto* partner = valueTreeState.getParameter (partnerSlot == 0 ? firstId : secondId);
    const float current = partner->getValue();
    float target = normalised;

    if (type == Type::Relative)
        target = current + change;
    else if (type == Type::InverseRelative)
        target = current - change;

    target = juce::jlimit (0.0f, 1.0f, target);

    if (isMessageThread())
    {
        const auto* const outer = std::exchange (linkMovingOnThisThread, this);
        partner->beginChangeGesture();
        partner->setValueNotifyingHost (target);
        partner->endChangeGesture();
        linkMovingOnThisThread = outer;
    }
    else
    {
        // The value only: the engine reads it at its next block, and the listeners (value tree
        // state, editor, host) hear of it on the message thread, through onPartnerMoved.
        lastValues[partnerSlot].store (target);
        partner->setValue (target);
    }

    if (onPartnerMoved)
        onPartnerMoved (static_cast<int> (partnerSlot));
}

} // namespace OSK
