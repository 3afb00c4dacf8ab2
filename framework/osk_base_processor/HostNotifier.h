#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

namespace OSK
{
/** Tells the host about parameter values that the plug-in set itself.

    The format wrappers keep a host's own change from echoing back to it, and with it everything
    that happens inside that call: when the host moves one band of a linked pair, or chooses a
    program through its program parameter, the values the plug-in sets in response never reach
    the host. Such values are marked here from any thread (the audio thread included: a mark is
    an atomic store) and a timer on the message thread later sends each marked parameter's current
    value again, as one gesture, outside any host call, where every wrapper passes it on.

    The links set a partner's value without notifying anyone (ParameterLink says why), so the
    partner's listeners inside the plug-in, the editor among them, hear of it here too. A mark made
    on the message thread is sent as soon as the current message is done, so that a partner's
    knob follows the user's hand; the links ignore what is sent.
*/
class HostNotifier : private juce::Timer, private juce::AsyncUpdater
{
public:
    static constexpr int maxParameters = 128;

    /** Starts the message-thread timer for the processor's parameters (message thread). */
    explicit HostNotifier (juce::AudioProcessor& processorToNotify);
    ~HostNotifier() override;

    /** Marks one parameter, by its index in the processor's parameter list (any thread, lock-free
        on every thread but the message thread). */
    void request (int hostParameterIndex) noexcept;

    /** Marks every parameter but the meters (any thread, lock-free). */
    void requestAll() noexcept;

    /** Sends every marked parameter's value now (message thread). */
    void flush();

private:
    void timerCallback() override;
    void handleAsyncUpdate() override;
    static void send (juce::AudioProcessorParameter& parameter);

    juce::AudioProcessor& processor;
    std::array<std::atomic<bool>, maxParameters> pending {};
    std::atomic<bool> anyPending { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HostNotifier)
};

} // namespace OSK
