#pragma once

#include "osk_lv2/Lv2PortLayout.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace OSK
{
class BaseProcessor;

/** The Turtle files of an LV2 bundle for a processor: the plug-in with its ports (dsp.ttl), the
    manifest, and the factory programs as presets (presets.ttl).

    A preset carries every input port's value, which hosts show and set, and the program's number,
    which the plug-in's state restore applies with the links held, so each parameter lands on its
    stored value.
*/
struct Lv2Description
{
    juce::String pluginUri;
    juce::String uiUri;
    juce::String programKeyUri; ///< state key under which a preset names its program
    juce::String name, description, manufacturer, website, email, version;
    juce::String binaryName;    ///< the shared library's file name inside the bundle

    [[nodiscard]] juce::String manifest (BaseProcessor& processor) const;
    [[nodiscard]] juce::String plugin (const Lv2PortLayout& layout) const;
    [[nodiscard]] juce::String presets (BaseProcessor& processor, const Lv2PortLayout& layout) const;

    /** The URI of the preset of a program. */
    [[nodiscard]] juce::String presetUri (int program) const;

    /** Writes the three files into the bundle folder; false if one cannot be written. */
    bool writeTo (const juce::File& bundleFolder, BaseProcessor& processor) const;
};

} // namespace OSK
