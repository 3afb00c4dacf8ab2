#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <vector>

namespace OSK
{
class BaseProcessor;

/** The ports a processor shows an LV2 host: stereo audio, the latency, free-wheeling and enabled
    controls, one input control port per parameter and one output control port per host meter.

    Every value a host shows of an LV2 plug-in comes from a control port: hosts read a port's
    default from the description, set it from presets and sessions, and draw output ports as
    meters. A port carries the parameter's raw value (0..1 for a float parameter, the choice index
    for a choice parameter), so LV2 values, presets and automation read like the VST3's.
*/
class Lv2PortLayout
{
public:
    /** How a host should draw an input control. */
    enum class ControlKind
    {
        continuous,
        toggle,     ///< two choices, "Off" and "On"
        enumeration ///< named choices
    };

    struct ControlPort
    {
        uint32_t index = 0;
        juce::String symbol, name;
        juce::RangedAudioParameter* parameter = nullptr;
        float minimum = 0.0f, maximum = 1.0f, defaultValue = 0.0f;
        ControlKind kind = ControlKind::continuous;
        juce::StringArray choices;
    };

    struct MeterPort
    {
        uint32_t index = 0;
        juce::String symbol, name;
        int meterIndex = 0;
    };

    static constexpr uint32_t firstAudioInput = 0;
    static constexpr uint32_t numAudioChannels = 2;
    static constexpr uint32_t firstAudioOutput = 2;
    static constexpr uint32_t latencyPort = 4;
    static constexpr uint32_t freeWheelingPort = 5;
    static constexpr uint32_t enabledPort = 6;
    static constexpr uint32_t firstControlPort = 7;

    /** The layout of a fully constructed processor (message thread). */
    explicit Lv2PortLayout (BaseProcessor& processor);

    [[nodiscard]] const std::vector<ControlPort>& controls() const noexcept { return controlPorts; }
    [[nodiscard]] const std::vector<MeterPort>& meters() const noexcept { return meterPorts; }
    [[nodiscard]] uint32_t numPorts() const noexcept;

    /** The input control port of a parameter, by its index in the processor's parameter list, or null. */
    [[nodiscard]] const ControlPort* controlForParameter (int hostParameterIndex) const noexcept;

    /** A port symbol made of an ID: letters, digits and underscores, not starting with a digit. */
    [[nodiscard]] static juce::String symbolFor (const juce::String& id);

private:
    std::vector<ControlPort> controlPorts;
    std::vector<MeterPort> meterPorts;
};

} // namespace OSK
