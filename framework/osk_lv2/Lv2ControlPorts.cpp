/*
 * Connects the host's LV2 port buffers to the processor's parameters and meters. connect stores
 * each pointer the host hands over by index: the control inputs take the run of indices starting
 * at Lv2PortLayout::firstControlPort, and the meters follow directly after. On each run,
 * applyHostValues passes only changed, finite input values on to parameters, and writeMeters then
 * fills the meter outputs. adoptHostValues, called after a restore, resets what counts as already
 * seen, so the host's older copies do not override restored values.
 */
#include "osk_lv2/Lv2ControlPorts.h"

#include "osk_base_processor/BaseProcessor.h"

#include <cmath>

namespace OSK
{
// inputs and meterOutputs have one entry per layout control and meter, in layout order, so one
// position indexes both the vector and the layout.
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

    // If the controls started at port 7 and there were three of them, indices 7 to 9 would map to
    // inputs 0 to 2.
    if (index >= Lv2PortLayout::firstControlPort && index < Lv2PortLayout::firstControlPort + controls.size())
    {
        inputs[index - Lv2PortLayout::firstControlPort].port = static_cast<const float*> (data);
        return true;
    }

    // Meters start right after the last control: in that example, at index 10.
    const auto firstMeter = Lv2PortLayout::firstControlPort + static_cast<uint32_t> (controls.size());

    if (index >= firstMeter && index < firstMeter + meterOutputs.size())
    {
        meterOutputs[index - firstMeter] = static_cast<float*> (data);
        return true;
    }

    return false;
}

void Lv2ControlPorts::adoptHostValues() noexcept
{
    // Whether the link is on may still change with the state's first block: any band a link
    // can hold counts.
    const auto linked = [this] (const juce::String& id)
    {
        // Each link is checked on both sides, so the scan is linear in the number of links.
        for (const auto* link : processor.parameterLinks)
            if (link->firstId == id || link->secondId == id)
                return true;

        return false;
    };

    for (size_t i = 0; i < inputs.size(); ++i)
    {
        auto& input = inputs[i];
        // Such a port skips applying at its next run and only records what the host sends then.
        input.adoptAtFirstRun = input.port == nullptr || linked (layout.controls()[i].parameter->paramID);

        // A non-finite host value leaves lastSeen at its previous value.
        if (input.port != nullptr && std::isfinite (*input.port))
            input.lastSeen = *input.port;
    }
}

void Lv2ControlPorts::applyHostValues() noexcept
{
    const auto& controls = layout.controls();

    for (size_t i = 0; i < inputs.size(); ++i)
    {
        auto& input = inputs[i];

        if (input.port == nullptr)
            continue;

        const float value = *input.port;

        // The restored parameter value stays, and only a later change from the host is applied.
        if (input.adoptAtFirstRun)
        {
            input.adoptAtFirstRun = false;
            input.lastSeen = std::isfinite (value) ? value : input.lastSeen;
            continue;
        }

        // NaN never equals lastSeen, so only the isfinite test keeps it from being applied on
        // every run.
        if (value == input.lastSeen || ! std::isfinite (value))
            continue;

        // The raw value is recorded before limiting, so a steady out-of-range value is applied
        // once and not again on every run.
        input.lastSeen = value;

        const auto& control = controls[i];
        // With a range of 0 to 10, a host value of 12 is limited to 10 before it is normalised.
        const auto normalised = control.parameter->convertTo0to1 (juce::jlimit (control.minimum, control.maximum, value));

        // An unchanged value is skipped so that no needless host notification is sent.
        if (normalised != control.parameter->getValue())
            control.parameter->setValueNotifyingHost (normalised);
    }
}

void Lv2ControlPorts::writeMeters() noexcept
{
    const auto& meters = layout.meters();

    // Unconnected meters are skipped; meterIndex maps each port to its host meter, and the value
    // is narrowed to float.
    for (size_t j = 0; j < meterOutputs.size(); ++j)
        if (meterOutputs[j] != nullptr)
            *meterOutputs[j] = static_cast<float> (processor.dsp->getHostMeterValue (meters[j].meterIndex));
}

} // namespace OSK
