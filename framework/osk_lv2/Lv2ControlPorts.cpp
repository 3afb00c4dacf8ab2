#include "osk_lv2/Lv2ControlPorts.h"

#include "osk_base_processor/BaseProcessor.h"

#include <cmath>

namespace OSK
{
Lv2ControlPorts::Lv2ControlPorts (BaseProcessor& processorToDrive, const Lv2PortLayout& portLayout)
    : processor (processorToDrive), layout (portLayout), inputs (portLayout.controls().size()),
      meterOutputs (portLayout.meters().size(), nullptr)
{
    // A host starts its ports at the described defaults: until it moves one, the value the
    // plug-in holds (perhaps from a state restored before the first run) stands.
    for (size_t i = 0; i < inputs.size(); ++i)
        inputs[i].lastSeen = layout.controls()[i].defaultValue;
}

bool Lv2ControlPorts::connect (uint32_t index, void* data) noexcept
{
    const auto& controls = layout.controls();

    if (index >= Lv2PortLayout::firstControlPort && index < Lv2PortLayout::firstControlPort + controls.size())
    {
        inputs[index - Lv2PortLayout::firstControlPort].port = static_cast<const float*> (data);
        return true;
    }

    const auto firstMeter = Lv2PortLayout::firstControlPort + static_cast<uint32_t> (controls.size());

    if (index >= firstMeter && index < firstMeter + meterOutputs.size())
    {
        meterOutputs[index - firstMeter] = static_cast<float*> (data);
        return true;
    }

    return false;
}

void Lv2ControlPorts::adoptHostValuesAtNextRun() noexcept { adoptHostValues.store (true, std::memory_order_release); }

void Lv2ControlPorts::applyHostValues() noexcept
{
    if (adoptHostValues.exchange (false, std::memory_order_acquire))
    {
        for (auto& input : inputs)
            if (input.port != nullptr && std::isfinite (*input.port))
                input.lastSeen = *input.port;

        return;
    }

    const auto& controls = layout.controls();

    for (size_t i = 0; i < inputs.size(); ++i)
    {
        auto& input = inputs[i];

        if (input.port == nullptr)
            continue;

        const float value = *input.port;

        if (value == input.lastSeen || ! std::isfinite (value))
            continue;

        input.lastSeen = value;

        const auto& control = controls[i];
        const auto normalised = control.parameter->convertTo0to1 (juce::jlimit (control.minimum, control.maximum, value));

        if (normalised != control.parameter->getValue())
            control.parameter->setValueNotifyingHost (normalised);
    }
}

void Lv2ControlPorts::writeMeters() noexcept
{
    const auto& meters = layout.meters();

    for (size_t j = 0; j < meterOutputs.size(); ++j)
        if (meterOutputs[j] != nullptr)
            *meterOutputs[j] = static_cast<float> (processor.dsp->getHostMeterValue (meters[j].meterIndex));
}

} // namespace OSK
