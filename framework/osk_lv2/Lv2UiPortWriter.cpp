/*
 * Keeps one atomic flag per parameter index, set by the listener and cleared by flush, which looks
 * up each flagged parameter's port and writes its current raw value. Flagged parameters without a
 * control port, such as host meters, are cleared without a write.
 */
#include "osk_lv2/Lv2UiPortWriter.h"

namespace OSK
{
Lv2UiPortWriter::Lv2UiPortWriter (juce::AudioProcessor& processorToWatch, const Lv2PortLayout& portLayout)
    : processor (processorToWatch), layout (portLayout), numPending (processorToWatch.getParameters().size())
{
    pending = std::make_unique<std::atomic<bool>[]> (static_cast<size_t> (numPending));
    processor.addListener (this);
}

Lv2UiPortWriter::~Lv2UiPortWriter() { processor.removeListener (this); }

void Lv2UiPortWriter::audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float)
{
    // Indices beyond the parameter count taken at construction have no flag and are ignored.
    if (! juce::isPositiveAndBelow (parameterIndex, numPending))
        return;

    // The audio thread only sets what the host's ports asked for.
    if (! juce::MessageManager::existsAndIsCurrentThread())
        return;

    pending[static_cast<size_t> (parameterIndex)].store (true, std::memory_order_relaxed);
}

void Lv2UiPortWriter::flush (const WriteFunction& write)
{
    for (int i = 0; i < numPending; ++i)
    {
        // The exchange clears the mark before the value is read, so a change arriving after it
        // marks again for the next flush.
        if (! pending[static_cast<size_t> (i)].exchange (false, std::memory_order_relaxed))
            continue;

        if (const auto* port = layout.controlForParameter (i))
            write (port->index, port->parameter->convertFrom0to1 (port->parameter->getValue()));
    }
}

} // namespace OSK
