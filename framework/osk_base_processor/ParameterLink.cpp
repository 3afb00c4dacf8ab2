#include "osk_base_processor/ParameterLink.h"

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
    /** How deep the calling thread is in announcements (ScopedAnnouncement). */
    thread_local int announcementDepth = 0;
} // namespace

ParameterLink::ScopedAnnouncement::ScopedAnnouncement() noexcept { ++announcementDepth; }
ParameterLink::ScopedAnnouncement::~ScopedAnnouncement() { --announcementDepth; }

void ParameterLink::parameterChanged (const juce::String& parameterID, float newValue)
{
    // A value the plug-in announces again (its own earlier move of this very partner, say): the
    // link has seen it when it was set.
    if (announcementDepth > 0)
        return;

    const bool isFirst = parameterID == firstId;
    const auto slot = isFirst ? 0u : 1u;
    const auto partnerSlot = 1u - slot;
    auto* changed = valueTreeState.getParameter (isFirst ? firstId : secondId);
    const float normalised = changed->convertTo0to1 (newValue);

    if (holds.load() > 0 || ! enabled.load())
    {
        lastValues[slot].store (normalised);
        return;
    }

    const float change = normalised - lastValues[slot].exchange (normalised);

    if (change == 0.0f)
        return;

    auto* partner = valueTreeState.getParameter (partnerSlot == 0 ? firstId : secondId);
    float target = normalised;

    if (type == Type::Relative)
        target = partner->getValue() + change;
    else if (type == Type::InverseRelative)
        target = partner->getValue() - change;

    target = juce::jlimit (0.0f, 1.0f, target);

    // The value only, and the last value seen with it: the listeners hear of the move later,
    // outside this notification, through onPartnerMoved.
    lastValues[partnerSlot].store (target);
    partner->setValue (target);

    if (onPartnerMoved)
        onPartnerMoved (static_cast<int> (partnerSlot));
}

} // namespace OSK
