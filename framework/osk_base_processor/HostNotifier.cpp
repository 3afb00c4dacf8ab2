#include "osk_base_processor/HostNotifier.h"

#include "osk_base_processor/ParameterLink.h"

namespace OSK
{
namespace
{
    /** Often enough that a host's display follows a link within a frame or two. */
    constexpr int flushIntervalMs = 30;

    /** A meter is the plug-in's output, never an edit to send. */
    bool isMeter (const juce::AudioProcessorParameter& parameter)
    {
        using Category = juce::AudioProcessorParameter::Category;
        const auto category = parameter.getCategory();
        return category != Category::genericParameter && category != Category::inputGain && category != Category::outputGain;
    }

    /** Compared with the thread JUCE names the message thread without taking JUCE's lock for it,
        which the audio thread must not wait for. */
    bool isMessageThread() noexcept
    {
        const auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
        return messageManager != nullptr && messageManager->getCurrentMessageThread() == juce::Thread::getCurrentThreadId();
    }
} // namespace

HostNotifier::HostNotifier (juce::AudioProcessor& processorToNotify) : processor (processorToNotify)
{
    startTimer (flushIntervalMs);
}

HostNotifier::~HostNotifier()
{
    stopTimer();
    cancelPendingUpdate();
}

void HostNotifier::request (int hostParameterIndex) noexcept
{
    if (! juce::isPositiveAndBelow (hostParameterIndex, maxParameters))
        return;

    pending[static_cast<size_t> (hostParameterIndex)].store (true, std::memory_order_relaxed);
    anyPending.store (true, std::memory_order_release);

    // Posting a message takes a lock and may allocate: only the message thread does it.
    if (isMessageThread())
        triggerAsyncUpdate();
}

void HostNotifier::requestAll() noexcept
{
    for (auto& flag : pending)
        flag.store (true, std::memory_order_relaxed);

    anyPending.store (true, std::memory_order_release);
}

void HostNotifier::timerCallback() { flush(); }

void HostNotifier::handleAsyncUpdate() { flush(); }

void HostNotifier::flush()
{
    if (! anyPending.exchange (false, std::memory_order_acquire))
        return;

    const auto& parameters = processor.getParameters();

    for (int i = 0; i < juce::jmin (parameters.size(), maxParameters); ++i)
        if (pending[static_cast<size_t> (i)].exchange (false, std::memory_order_relaxed) && ! isMeter (*parameters.getUnchecked (i)))
            send (*parameters.getUnchecked (i));
}

void HostNotifier::send (juce::AudioProcessorParameter& parameter)
{
    // The value stays as it is, and the wrapper passes it on to the host as if it had just been
    // set. Listeners inside the plug-in see no change, except where a link set the value without
    // notifying anyone: they hear of it here, and the links themselves let it pass.
    const ParameterLink::ScopedAnnouncement announcing;
    parameter.beginChangeGesture();
    parameter.sendValueChangedMessageToListeners (parameter.getValue());
    parameter.endChangeGesture();
}

} // namespace OSK
