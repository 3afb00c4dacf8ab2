/*
 * Builds the Turtle text of an LV2 bundle and writes it into three files. manifest.ttl names the
 * plugin, the UI and every preset and points to the other files. dsp.ttl describes the audio
 * ports, the fixed control ports and the ports from the layout. presets.ttl gives each program's
 * values by port symbol. Port indices come from the Lv2PortLayout constants and from one layout
 * built in writeTo, which dsp.ttl and presets.ttl share.
 */
#include "osk_lv2/Lv2Description.h"

#include "osk_base_processor/BaseProcessor.h"

#include <cstdio>

namespace OSK
{
namespace
{
    // The same prefix block heads each file, so every file parses on its own.
    const char* const prefixes =
        "@prefix atom:  <http://lv2plug.in/ns/ext/atom#> .\n"
        "@prefix bufs:  <http://lv2plug.in/ns/ext/buf-size#> .\n"
        "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
        "@prefix foaf:  <http://xmlns.com/foaf/0.1/> .\n"
        "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
        "@prefix opts:  <http://lv2plug.in/ns/ext/options#> .\n"
        "@prefix pg:    <http://lv2plug.in/ns/ext/port-groups#> .\n"
        "@prefix pprop: <http://lv2plug.in/ns/ext/port-props#> .\n"
        "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
        "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
        "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
        "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
        "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n"
        "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
        "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n"
        "@prefix xsd:   <http://www.w3.org/2001/XMLSchema#> .\n\n";

    /** A float as Turtle reads it back to the same float. */
    juce::String number (float value)
    {
        char text[32];
        // Nine significant digits are enough for a float to read back exactly: 0.1f prints as
        // 0.100000001.
        std::snprintf (text, sizeof (text), "%.9g", static_cast<double> (value));
        juce::String result (text);
        // In Turtle, a bare integer such as 1 is read as an integer, so ".0" is appended to make
        // it 1.0; text with a dot or an exponent is kept as it is.
        return result.containsAnyOf (".eE") ? result : result + ".0";
    }

    juce::String quoted (const juce::String& text)
    {
        // Backslashes are doubled first, so the backslashes added before quotes are not doubled
        // again: a"b becomes "a\"b".
        return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"") + "\"";
    }

    /** The minor and micro version of the LV2 description: the last two numbers of the version. */
    std::pair<int, int> minorAndMicro (const juce::String& version)
    {
        const auto parts = juce::StringArray::fromTokens (version, ".", "");
        // part counts from the back and gives 0 when there are too few parts: "1.4.2" yields 4 and
        // 2, and "3" yields 0 and 3.
        const auto part = [&parts] (int fromBack) { return parts.size() >= fromBack ? parts[parts.size() - fromBack].getIntValue() : 0; };
        return { part (2), part (1) };
    }

    juce::String audioPort (const juce::String& groupUri, uint32_t index, bool isInput, int channel)
    {
        // Channels are numbered from 1 in symbols and names: channel 0 becomes audio_in_1.
        const juce::String number (channel + 1);
        // Channel 0 is designated left, and any later channel is designated right.
        return juce::String ("\t\ta lv2:") + (isInput ? "InputPort" : "OutputPort") + " , lv2:AudioPort ;\n"
             + "\t\tlv2:index " + juce::String (index) + " ;\n"
             + "\t\tlv2:symbol \"" + (isInput ? "audio_in_" : "audio_out_") + number + "\" ;\n"
             + "\t\tlv2:name \"" + (isInput ? "Audio In " : "Audio Out ") + number + "\" ;\n"
             + "\t\tpg:group <" + groupUri + (isInput ? "#input" : "#output") + "> ;\n"
             + "\t\tlv2:designation pg:" + (channel == 0 ? "left" : "right") + " ;\n";
    }

    juce::String controlPort (const Lv2PortLayout::ControlPort& port)
    {
        juce::String text;
        text << "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
             << "\t\tlv2:index " << juce::String (port.index) << " ;\n"
             << "\t\tlv2:symbol " << quoted (port.symbol) << " ;\n"
             << "\t\tlv2:name " << quoted (port.name) << " ;\n"
             << "\t\tlv2:default " << number (port.defaultValue) << " ;\n"
             << "\t\tlv2:minimum " << number (port.minimum) << " ;\n"
             << "\t\tlv2:maximum " << number (port.maximum) << " ;\n";

        if (port.kind == Lv2PortLayout::ControlKind::toggle)
            text << "\t\tlv2:portProperty lv2:integer , lv2:toggled ;\n";

        if (port.kind == Lv2PortLayout::ControlKind::enumeration)
        {
            text << "\t\tlv2:portProperty lv2:integer , lv2:enumeration ;\n\t\tlv2:scalePoint ";

            // Choice i gets the scale-point value i, so a choice list A, B gives 0.0 and 1.0,
            // matching the integer port values.
            for (int i = 0; i < port.choices.size(); ++i)
                text << (i > 0 ? " , " : "") << "[ rdfs:label " << quoted (port.choices[i]) << " ; rdf:value "
                     << number (static_cast<float> (i)) << " ]";

            text << " ;\n";
        }

        return text;
    }

    juce::String meterPort (const Lv2PortLayout::MeterPort& port)
    {
        return "\t\ta lv2:OutputPort , lv2:ControlPort ;\n"
               "\t\tlv2:index " + juce::String (port.index) + " ;\n"
               "\t\tlv2:symbol " + quoted (port.symbol) + " ;\n"
               "\t\tlv2:name " + quoted (port.name) + " ;\n"
               "\t\tlv2:minimum 0.0 ;\n"
               "\t\tlv2:maximum 1.0 ;\n";
    }
} // namespace

// Preset URIs count from 1: program 0 becomes pluginUri + ":preset1". manifest and presets both
// call this, so their URIs agree.
juce::String Lv2Description::presetUri (int program) const { return pluginUri + ":preset" + juce::String (program + 1); }

juce::String Lv2Description::manifest (BaseProcessor& processor) const
{
    juce::String text (prefixes);
    // The plugin and the UI name the same binary. addEscapeChars keeps characters such as spaces
    // in its file name valid inside the angle brackets.
    text << "<" << pluginUri << ">\n"
         << "\ta lv2:Plugin ;\n"
         << "\tlv2:binary <" << juce::URL::addEscapeChars (binaryName, false) << "> ;\n"
         << "\trdfs:seeAlso <dsp.ttl> .\n\n"
         << "<" << uiUri << ">\n"
         << "\ta ui:X11UI ;\n"
         << "\tlv2:binary <" << juce::URL::addEscapeChars (binaryName, false) << "> ;\n"
         << "\trdfs:seeAlso <ui.ttl> .\n";

    // One preset entry per program, each pointing to presets.ttl for its values.
    for (int i = 0; i < processor.numPrograms; ++i)
        text << "\n<" << presetUri (i) << ">\n"
             << "\ta pset:Preset ;\n"
             << "\tlv2:appliesTo <" << pluginUri << "> ;\n"
             << "\trdfs:label " << quoted (processor.getProgramName (i)) << " ;\n"
             << "\trdfs:seeAlso <presets.ttl> .\n";

    return text;
}

juce::String Lv2Description::plugin (const Lv2PortLayout& layout) const
{
    // The version is written whole as the release revision, and its last two numbers become
    // lv2:minorVersion and lv2:microVersion.
    const auto [minor, micro] = minorAndMicro (version);

    juce::String text (prefixes);
    text << "<" << pluginUri << "#input>\n\ta pg:InputGroup , pg:StereoGroup ;\n\tlv2:symbol \"input\" ;\n\tlv2:name \"Input\" .\n\n"
         << "<" << pluginUri << "#output>\n\ta pg:OutputGroup , pg:StereoGroup ;\n\tlv2:symbol \"output\" ;\n\tlv2:name \"Output\" .\n\n"
         << "<" << pluginUri << ">\n"
         << "\ta lv2:Plugin , lv2:DynamicsPlugin ;\n"
         << "\tdoap:name " << quoted (name) << " ;\n"
         << "\tdoap:description " << quoted (description) << " ;\n"
         << "\tdoap:maintainer [\n"
         << "\t\ta foaf:Organization ;\n"
         << "\t\tfoaf:name " << quoted (manufacturer) << " ;\n"
         << "\t\tfoaf:homepage <" << website << "> ;\n"
         << "\t\tfoaf:mbox <" << email << "> ;\n"
         << "\t] ;\n"
         << "\tdoap:release [\n\t\ta doap:Version ;\n\t\tdoap:revision " << quoted (version) << " ;\n\t] ;\n"
         << "\tlv2:minorVersion " << juce::String (minor) << " ;\n"
         << "\tlv2:microVersion " << juce::String (micro) << " ;\n"
         << "\tui:ui <" << uiUri << "> ;\n"
         << "\tlv2:optionalFeature lv2:hardRTCapable ;\n"
         << "\tlv2:requiredFeature urid:map , opts:options , bufs:boundedBlockLength ;\n"
         << "\topts:supportedOption bufs:maxBlockLength ;\n"
         << "\tlv2:extensionData state:interface ;\n"
         << "\tpg:mainInput <" << pluginUri << "#input> ;\n"
         << "\tpg:mainOutput <" << pluginUri << "#output> ;\n"
         << "\tlv2:port [\n";

    // Port blocks are collected first and then joined, so the "] , [" separator falls only between
    // entries.
    juce::StringArray ports;

    // Audio inputs come first, then outputs, each run starting at its own constant index.
    for (int c = 0; c < static_cast<int> (Lv2PortLayout::numAudioChannels); ++c)
        ports.add (audioPort (pluginUri, Lv2PortLayout::firstAudioInput + static_cast<uint32_t> (c), true, c));

    for (int c = 0; c < static_cast<int> (Lv2PortLayout::numAudioChannels); ++c)
        ports.add (audioPort (pluginUri, Lv2PortLayout::firstAudioOutput + static_cast<uint32_t> (c), false, c));

    // Latency, free-wheeling and enabled ports have fixed indices and are marked optional to
    // connect and hidden from generic interfaces.
    ports.add ("\t\ta lv2:OutputPort , lv2:ControlPort ;\n"
               "\t\tlv2:index " + juce::String (Lv2PortLayout::latencyPort) + " ;\n"
               "\t\tlv2:symbol \"latency\" ;\n"
               "\t\tlv2:name \"Latency\" ;\n"
               "\t\tlv2:designation lv2:latency ;\n"
               "\t\tlv2:portProperty lv2:reportsLatency , lv2:integer , lv2:connectionOptional , pprop:notOnGUI ;\n"
               "\t\tunits:unit units:frame ;\n");

    ports.add ("\t\ta lv2:InputPort , lv2:ControlPort ;\n"
               "\t\tlv2:index " + juce::String (Lv2PortLayout::freeWheelingPort) + " ;\n"
               "\t\tlv2:symbol \"freeWheeling\" ;\n"
               "\t\tlv2:name \"Free Wheeling\" ;\n"
               "\t\tlv2:designation lv2:freeWheeling ;\n"
               "\t\tlv2:default 0.0 ;\n\t\tlv2:minimum 0.0 ;\n\t\tlv2:maximum 1.0 ;\n"
               "\t\tlv2:portProperty lv2:toggled , lv2:connectionOptional , pprop:notOnGUI ;\n");

    ports.add ("\t\ta lv2:InputPort , lv2:ControlPort ;\n"
               "\t\tlv2:index " + juce::String (Lv2PortLayout::enabledPort) + " ;\n"
               "\t\tlv2:symbol \"enabled\" ;\n"
               "\t\tlv2:name \"Enabled\" ;\n"
               "\t\tlv2:designation lv2:enabled ;\n"
               "\t\tlv2:default 1.0 ;\n\t\tlv2:minimum 0.0 ;\n\t\tlv2:maximum 1.0 ;\n"
               "\t\tlv2:portProperty lv2:toggled , lv2:connectionOptional , pprop:notOnGUI ;\n");

    // Layout controls, then meters, each carrying its own index from the layout.
    for (const auto& port : layout.controls())
        ports.add (controlPort (port));

    for (const auto& port : layout.meters())
        ports.add (meterPort (port));

    text << ports.joinIntoString ("\t] , [\n") << "\t] .\n";
    return text;
}

juce::String Lv2Description::presets (BaseProcessor& processor, const Lv2PortLayout& layout) const
{
    juce::String text (prefixes);

    for (int i = 0; i < processor.numPrograms; ++i)
    {
        // Programs are indexed by program number, and their k-th value belongs to parameterIds[k].
        const auto& program = processor.programs[static_cast<size_t> (i)];
        juce::StringArray values;

        for (int k = 0; k < program.numValues; ++k)
        {
            auto* parameter = processor.valueTreeState.getParameter (processor.parameterIds[static_cast<size_t> (k)]);

            // A parameter that cannot be found or has no control port is left out of the preset.
            // The stored normalised value is converted back to the plain value the port range
            // uses.
            if (const auto* port = parameter != nullptr ? layout.controlForParameter (parameter->getParameterIndex()) : nullptr)
                values.add ("[ lv2:symbol " + quoted (port->symbol) + " ; pset:value "
                            + number (parameter->convertFrom0to1 (program.values[static_cast<size_t> (k)])) + " ]");
        }

        // Besides the port values, the program number i is recorded as state under programKeyUri.
        text << "<" << presetUri (i) << ">\n"
             << "\ta pset:Preset ;\n"
             << "\tlv2:appliesTo <" << pluginUri << "> ;\n"
             << "\trdfs:label " << quoted (program.name) << " ;\n"
             << "\tlv2:port\n\t\t" << values.joinIntoString (" ,\n\t\t") << " ;\n"
             << "\tstate:state [\n\t\t<" << programKeyUri << "> \"" << juce::String (i) << "\"^^xsd:int ;\n\t] .\n\n";
    }

    return text;
}

bool Lv2Description::writeTo (const juce::File& bundleFolder, BaseProcessor& processor) const
{
    // One layout serves both dsp.ttl and presets.ttl, so preset symbols match the described ports.
    const Lv2PortLayout layout (processor);

    // The && stops at the first file that fails to write and returns false; files already written
    // stay replaced.
    return bundleFolder.getChildFile ("manifest.ttl").replaceWithText (manifest (processor))
        && bundleFolder.getChildFile ("dsp.ttl").replaceWithText (plugin (layout))
        && bundleFolder.getChildFile ("presets.ttl").replaceWithText (presets (processor, layout));
}

} // namespace OSK
