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

    void addTo (std::atomic<float>& value, float change) noexcept
    {
        for (auto expected = value.load(); ! value.compare_exchange_weak (expected, expected + change);)
        {
        }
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

    if (! isMessageThread())
    {
        if (type == Type::Absolute)
            deferredTarget[partnerSlot].store (normalised);
        else
            addTo (deferredChange[partnerSlot], type == Type::Relative ? change : -change);

        movePending[partnerSlot].store (true, std::memory_order_release);
        return;
    }

    auto* partner = valueTreeState.getParameter (isFirst ? secondId : firstId);
    const float current = partner->getValue();

    if (type == Type::Absolute)
        movePartner (partnerSlot, normalised);
    else
        movePartner (partnerSlot, type == Type::Relative ? current + change : current - change);
}

void ParameterLink::applyDeferredMoves()
{
    for (size_t partnerSlot = 0; partnerSlot < 2; ++partnerSlot)
    {
        if (! movePending[partnerSlot].exchange (false, std::memory_order_acquire))
            continue;

        if (type == Type::Absolute)
        {
            movePartner (partnerSlot, deferredTarget[partnerSlot].load());
        }
        else
        {
            const auto* partner = valueTreeState.getParameter (partnerSlot == 0 ? firstId : secondId);
            movePartner (partnerSlot, partner->getValue() + deferredChange[partnerSlot].exchange (0.0f));
        }
    }
}

void ParameterLink::cancelDeferredMoves() noexcept
{
    for (size_t partnerSlot = 0; partnerSlot < 2; ++partnerSlot)
    {
        movePending[partnerSlot].store (false);
        deferredChange[partnerSlot].store (0.0f);
    }
}

void ParameterLink::movePartner (size_t partnerSlot, float target)
{
    auto* partner = valueTreeState.getParameter (partnerSlot == 0 ? firstId : secondId);
    const auto* const outer = std::exchange (linkMovingOnThisThread, this);

    partner->beginChangeGesture();
    partner->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, target));
    partner->endChangeGesture();

    if (onPartnerMoved)
        onPartnerMoved (static_cast<int> (partnerSlot));

    linkMovingOnThisThread = outer;
}

} // namespace OSK
