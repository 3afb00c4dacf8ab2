#pragma once

#include "osk_lv2/Lv2PortLayout.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>

namespace OSK
{
/** While an LV2 editor is open, writes the values the plug-in sets itself back to the host's
    input ports, so the host shows, saves and automates them.

    A plain LV2 plug-in cannot change its own input ports; only its interface can, through the
    host's write function on the interface thread. Every value set on the message thread (a knob
    the user turns, a partner a link moved, a program) is marked here and written at the next
    idle call. Values set on the audio thread came from the host's own ports and are not echoed.
*/
class Lv2UiPortWriter : private juce::AudioProcessorListener
{
public:
    using WriteFunction = std::function<void (uint32_t portIndex, float value)>;

    /** Starts listening to the processor's parameters (interface thread). */
    Lv2UiPortWriter (juce::AudioProcessor& processor, const Lv2PortLayout& layout);
    ~Lv2UiPortWriter() override;

    /** Writes every marked value to its port (interface thread). */
    void flush (const WriteFunction& write);

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float newValue) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    juce::AudioProcessor& processor;
    const Lv2PortLayout& layout;
    std::unique_ptr<std::atomic<bool>[]> pending;
    int numPending = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Lv2UiPortWriter)
};

} // namespace OSK
