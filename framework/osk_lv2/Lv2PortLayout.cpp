/*
 * Builds the LV2 port layout of a processor. It walks the parameters in host order, skips the host
 * meters, and gives each other parameter an input control port numbered on from firstControlPort,
 * with its raw range, default, symbol and choices. One output port per host meter then follows.
 * controlForParameter finds a port by linear search.
 */
#include "osk_lv2/Lv2PortLayout.h"

#include "osk_base_processor/BaseProcessor.h"
#include "osk_base_processor/ChoiceParameter.h"

namespace OSK
{
namespace
{
    bool isHostMeter (const BaseProcessor& processor, const juce::AudioProcessorParameter* parameter) noexcept
    {
        for (int j = 0; j < processor.numHostMeters; ++j)
            if (processor.hostMeterParameters[static_cast<size_t> (j)] == parameter)
                return true;

        return false;
    }

    juce::StringArray choicesOf (const juce::RangedAudioParameter& parameter)
    {
        juce::StringArray choices;

        if (auto* choice = dynamic_cast<const ChoiceParameter*> (&parameter))
            choices = choice->choices;

        return choices;
    }
} // namespace

Lv2PortLayout::Lv2PortLayout (BaseProcessor& processor)
{
    auto next = firstControlPort;

    // Inputs in the host's parameter order, so a generic host panel reads like the VST3's.
    for (auto* p : processor.getParameters())
    {
        if (isHostMeter (processor, p))
            continue;

        // Every parameter that is not a host meter must be a RangedAudioParameter; the reference
        // cast throws std::bad_cast otherwise.
        auto& parameter = dynamic_cast<juce::RangedAudioParameter&> (*p);
        const auto& range = parameter.getNormalisableRange();

        ControlPort port;
        port.index = next++;
        port.symbol = symbolFor (parameter.getParameterID());
        port.name = parameter.getName (64);
        port.parameter = &parameter;
        port.minimum = range.start;
        port.maximum = range.end;
        // The default is held normalised, so it is converted to raw units to sit within the port's
        // minimum and maximum.
        port.defaultValue = parameter.convertFrom0to1 (parameter.getDefaultValue());
        port.choices = choicesOf (parameter);

        // Only the exact list "Off", "On" in that order makes a toggle; any other choice list is
        // an enumeration, and parameters without choices stay continuous.
        if (port.choices == juce::StringArray ("Off", "On"))
            port.kind = ControlKind::toggle;
        else if (! port.choices.isEmpty())
            port.kind = ControlKind::enumeration;

        controlPorts.push_back (port);
    }

    for (int j = 0; j < processor.numHostMeters; ++j)
    {
        const auto& id = processor.hostMeterIds[static_cast<size_t> (j)];
        // Meter ports follow the last control port: with ten control ports at 7..16, the first
        // meter is port 17.
        meterPorts.push_back ({ next++, symbolFor (id), id, j });
    }
}

uint32_t Lv2PortLayout::numPorts() const noexcept
{
    return firstControlPort + static_cast<uint32_t> (controlPorts.size() + meterPorts.size());
}

const Lv2PortLayout::ControlPort* Lv2PortLayout::controlForParameter (int hostParameterIndex) const noexcept
{
    for (const auto& port : controlPorts)
        if (port.parameter->getParameterIndex() == hostParameterIndex)
            return &port;

    return nullptr;
}

juce::String Lv2PortLayout::symbolFor (const juce::String& id)
{
    juce::String symbol;

    for (const auto c : id)
        symbol << (juce::CharacterFunctions::isLetterOrDigit (c) && c < 128 ? juce::String::charToString (c) : "_");

    // An ID like "2band" becomes "_2band"; an empty ID becomes "_".
    if (symbol.isEmpty() || juce::CharacterFunctions::isDigit (symbol[0]))
        symbol = "_" + symbol;

    return symbol;
}

} // namespace OSK
