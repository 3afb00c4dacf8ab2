#include "osk_base_processor/HostMeterPublisher.h"

#include <cmath>
#include <limits>

namespace OSK
{
/** The thread that runs the publishing rounds of every instance in the process. */
class HostMeterPublisher::PublishingThread : private juce::Thread
{
public:
    PublishingThread() : juce::Thread ("Kelvane host meters") { startThread (Priority::low); }

    ~PublishingThread() override { stopThread (2000); }

    void add (HostMeterPublisher& publisher)
    {
        const juce::ScopedLock sl (lock);
        publishers.addIfNotAlreadyThere (&publisher);
    }

    /** Waits for a round that is sending this publisher's meters to finish. */
    void remove (HostMeterPublisher& publisher)
    {
        const juce::ScopedLock sl (lock);
        publishers.removeFirstMatchingValue (&publisher);
    }

private:
    void run() override
    {
        while (! threadShouldExit())
        {
            wait (intervalMs);

            const juce::ScopedLock sl (lock);

            for (auto* publisher : publishers)
                publisher->publish();
        }
    }

    juce::CriticalSection lock;
    juce::Array<HostMeterPublisher*> publishers;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PublishingThread)
};

HostMeterPublisher::HostMeterPublisher()
{
    for (auto& value : values)
        value.store (std::numeric_limits<float>::quiet_NaN(), std::memory_order_relaxed);

    thread->add (*this);
}

HostMeterPublisher::~HostMeterPublisher() { thread->remove (*this); }

void HostMeterPublisher::addMeter (juce::AudioProcessorParameter& parameter)
{
    const auto index = numMeters.load (std::memory_order_relaxed);

    if (index >= maxMeters)
    {
        jassertfalse;
        return;
    }

    // The slot is filled before the count that lets a round see it.
    parameters[static_cast<size_t> (index)] = &parameter;
    numMeters.store (index + 1, std::memory_order_release);
}

void HostMeterPublisher::store (int meterIndex, float value) noexcept
{
    if (! juce::isPositiveAndBelow (meterIndex, maxMeters))
        return;

    values[static_cast<size_t> (meterIndex)].store (value, std::memory_order_relaxed);
    anyStored.store (true, std::memory_order_release);
}

void HostMeterPublisher::publish()
{
    const juce::ScopedLock sl (publishLock);

    // Nothing to send before the first block; a host's own write into a meter stands until then.
    if (! anyStored.load (std::memory_order_acquire))
        return;

    const auto count = numMeters.load (std::memory_order_acquire);

    for (int j = 0; j < count; ++j)
    {
        const auto value = values[static_cast<size_t> (j)].load (std::memory_order_relaxed);
        auto* parameter = parameters[static_cast<size_t> (j)];

        // A meter is the plug-in's output, not an edit: no gesture around it.
        if (std::isfinite (value) && parameter->getValue() != value)
            parameter->setValueNotifyingHost (value);
    }
}

} // namespace OSK
