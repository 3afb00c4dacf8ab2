#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

namespace OSK
{
/** Shows the host gain-reduction meters to the host without a lock on the audio thread.

    A meter is a read-only parameter, and sending a parameter's value to the host goes through
    JUCE's listener lists: each holds a critical section while it calls its listeners, and the
    message thread holds the same ones while it calls into the host. The audio thread could wait
    there for as long as the host takes. So the audio thread only stores each meter's value in an
    atomic, once per block, and a publishing thread sends the values that moved about 30 times a
    second: it sets the parameter and notifies its listeners, wrappers included.

    That thread is deliberately not the message thread. JUCE's VST3 wrapper turns a value set on the
    message thread into an edit of the controller (performEdit, meant for a user's own moves, which
    a host may record or echo back), but a value set on any other thread into an output parameter
    change of the next block, the way VST3 reads a read-only meter: so hosts see the meters exactly
    as they did when the audio thread sent them itself. The LV2 layer writes its meter ports from
    the engine directly and does not depend on this. One thread serves every instance in the
    process; it sleeps between rounds and takes no lock the audio thread ever takes.
*/
class HostMeterPublisher
{
public:
    static constexpr int maxMeters = 64;

    /** Joins the process's publishing thread, starting it for the first instance (message thread). */
    HostMeterPublisher();

    /** Leaves the publishing thread; once this returns no round touches the meters any more (message thread). */
    ~HostMeterPublisher();

    /** Adds a meter parameter; meters are numbered in the order they are added (message thread,
        while the processor is built). */
    void addMeter (juce::AudioProcessorParameter& parameter);

    /** Records a meter's value for the host: two atomic stores, no lock, no allocation (audio thread). */
    void store (int meterIndex, float value) noexcept;

    /** Sends every meter whose parameter does not hold its recorded value, as the publishing thread
        does in each round: a value the host wrote into a meter is put right too. Rounds never
        overlap (the publishing thread; tests). */
    void publish();

    /** How often the publishing thread runs a round. */
    static constexpr int intervalMs = 33;

private:
    class PublishingThread;

    std::array<juce::AudioProcessorParameter*, maxMeters> parameters {};
    std::atomic<int> numMeters { 0 };
    /** The values stored by the audio thread; NaN until the first block. */
    std::array<std::atomic<float>, maxMeters> values;
    std::atomic<bool> anyStored { false };
    juce::CriticalSection publishLock;
    juce::SharedResourcePointer<PublishingThread> thread;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HostMeterPublisher)
};

} // namespace OSK
