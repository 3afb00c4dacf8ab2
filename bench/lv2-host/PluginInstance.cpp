/*
 * Wraps one LV2 plug-in instance. The constructor finds the plug-in by URI, checks its required
 * features, builds a buffer for every port by type, applies command-line control values,
 * instantiates, connects ports, restores an optional preset, queues patch:Set messages and
 * activates. Each block the caller connects audio with connectAudio and calls run, which times
 * only lilv_instance_run on the thread CPU clock. observeOutputs then folds control outputs and
 * numeric patch:Set replies into ranges for printObservations. controlValues, indexed by port
 * number, is shared by control ports, settings and preset restore.
 */
#include "PluginInstance.h"

namespace BenchHost
{
PluginInstance::PluginInstance (LilvWorld* world, const LilvPlugins* all, const PluginRequest& requestIn, Vocabulary& v,
                                HostFeatures& host, double sampleRate, uint32_t blockSize)
    : request (requestIn)
    , vocab (v)
    , map (host.map)
    , block (blockSize)
{
    // The temporary URI node is freed at once; the plug-in found with it is not.
    LilvNode* uri = lilv_new_uri (world, request.uri.c_str());
    plugin = lilv_plugins_get_by_uri (all, uri);
    lilv_node_free (uri);

    if (plugin == nullptr)
        fail ("plug-in <" + request.uri + "> not found; is its bundle on LV2_PATH?");

    LilvNode* nameNode = lilv_plugin_get_name (plugin);
    name = nameNode != nullptr ? lilv_node_as_string (nameNode) : request.uri;
    lilv_node_free (nameNode);

    // applyControlSettings relies on the symbol table and port ranges that createPortBuffers
    // fills, so the order is fixed.
    checkRequirements (host);
    createPortBuffers();
    applyControlSettings();

    instance = lilv_plugin_instantiate (plugin, sampleRate, host.featurePointers.data());

    if (instance == nullptr)
        fail ("could not instantiate " + name + " <" + request.uri + ">");

    // Ports can be connected only once an instance exists; audio ports are left to connectAudio.
    connectPorts();

    // The preset is restored after connecting, so lilv_state_restore works on a live instance.
    if (! request.preset.empty())
        restorePreset (world, host);

    resolvePatches();
    lilv_instance_activate (instance);
}

PluginInstance::~PluginInstance()
{
    if (instance != nullptr)
    {
        lilv_instance_deactivate (instance);
        lilv_instance_free (instance);
    }
}

void PluginInstance::connectAudio (float* const inputs[2], float* const outputs[2])
{
    // Inputs past the second all read the right channel: three inputs get left, right, right; a
    // mono plug-in gets the left only.
    for (size_t i = 0; i < audioInputs.size(); ++i)
        lilv_instance_connect_port (instance, audioInputs[i], inputs[std::min<size_t> (i, 1)]);

    // Outputs past the second write into the shared spareOutput, so only two reach the caller.
    for (size_t i = 0; i < audioOutputs.size(); ++i)
        lilv_instance_connect_port (instance, audioOutputs[i], i < 2 ? outputs[i] : spareOutput.data());
}

int64_t PluginInstance::run (uint32_t frames)
{
    // Each atom input is reset to an empty sequence every block, so no event is delivered twice.
    for (auto& in : atomInputs)
    {
        auto* seq = in.sequence();
        seq->atom.type = vocab.atomSequence;
        seq->atom.size = sizeof (LV2_Atom_Sequence_Body);
        seq->body.unit = 0;
        seq->body.pad = 0;
    }

    // Queued patches overwrite the first input's empty sequence and the queue is then cleared, so
    // they go out in the first block only.
    if (! pendingPatches.empty())
        writePendingPatches();

    for (auto& out : atomOutputs)
    {
        // An output's size holds its capacity until the plug-in writes the real one.
        auto* seq = out.sequence();
        seq->atom.type = vocab.atomChunk;
        // With the default 65536-byte buffer the size reads 65528, the space after the 8-byte atom
        // header.
        seq->atom.size = out.capacity - static_cast<uint32_t> (sizeof (LV2_Atom));
    }

    timespec start {}, end {};
    // Only the run call lies between the two readings; preparing buffers is not counted.
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &start);
    lilv_instance_run (instance, frames);
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &end);

    // Start 1 s 999999000 ns and end 2 s 1000 ns give 1e9 - 999998000 = 2000 ns.
    return (end.tv_sec - start.tv_sec) * 1000000000LL + (end.tv_nsec - start.tv_nsec);
}

void PluginInstance::observeOutputs()
{
    for (auto& c : controlOutputs)
        c.range.add (controlValues[c.port]);

    for (auto& out : atomOutputs)
    {
        auto* seq = out.sequence();

        // A buffer still typed Chunk means the plug-in wrote nothing; a size past the capacity
        // would read beyond it.
        if (seq->atom.type != vocab.atomSequence || seq->atom.size + sizeof (LV2_Atom) > out.capacity)
            continue;

        LV2_ATOM_SEQUENCE_FOREACH (seq, ev)
        {
            if (ev->body.type != vocab.atomObject && ev->body.type != vocab.atomBlank)
                continue;

            const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&ev->body);

            if (object->body.otype != vocab.patchSet)
                continue;

            const LV2_Atom* property = nullptr;
            const LV2_Atom* value = nullptr;
            lv2_atom_object_get (object, vocab.patchProperty, &property, vocab.patchValue, &value, 0);

            // The property must be a URID, since it keys patchOutputs.
            if (property == nullptr || value == nullptr || property->type != vocab.atomUrid)
                continue;

            const LV2_URID key = reinterpret_cast<const LV2_Atom_URID*> (property)->body;

            // Only float, double and int values are recorded; a property gets its entry when first
            // seen.
            if (value->type == vocab.atomFloat)
                patchOutputs[key].add (reinterpret_cast<const LV2_Atom_Float*> (value)->body);
            else if (value->type == vocab.atomDouble)
                patchOutputs[key].add (reinterpret_cast<const LV2_Atom_Double*> (value)->body);
            else if (value->type == vocab.atomInt)
                patchOutputs[key].add (reinterpret_cast<const LV2_Atom_Int*> (value)->body);
        }
    }
}

void PluginInstance::clearObservations()
{
    for (auto& c : controlOutputs)
        c.range = {};

    patchOutputs.clear();
}

double PluginInstance::latency() const
{
    // Returns the first latency output's value; 0.0 also when none exists, which hasLatencyPort
    // tells apart.
    for (const auto& c : controlOutputs)
        if (c.isLatency)
            return controlValues[c.port];

    return 0.0;
}

bool PluginInstance::hasLatencyPort() const
{
    return std::any_of (controlOutputs.begin(), controlOutputs.end(), [] (const ControlOutput& c) { return c.isLatency; });
}

void PluginInstance::printObservations (const std::string& pattern) const
{
    // An empty pattern turns this report off; otherwise it is compiled on every call and may match
    // anywhere in a name.
    if (pattern.empty())
        return;

    const std::regex re (pattern);

    for (const auto& c : controlOutputs)
    {
        // Latency is shown in the chain table instead; outputs never observed are skipped too.
        if (c.isLatency || ! c.range.seen() || ! std::regex_search (c.symbol, re))
            continue;

        // Meters of this kind are linear gains; the decibel figure is what one compares.
        std::printf ("      output %-24s min %-10.6g max %-10.6g last %-10.6g", c.symbol.c_str(), c.range.lo, c.range.hi, c.range.last);

        // Decibels only for a positive minimum: zero would give minus infinity.
        if (c.range.lo > 0.0)
            std::printf ("  (%.2f .. %.2f dB)", toDecibels (c.range.lo), toDecibels (c.range.hi));

        std::printf ("\n");
    }

    for (const auto& [key, range] : patchOutputs)
    {
        const char* uri = map.unmap (key);
        std::string shortName = uri != nullptr ? uri : "?";
        // Only the part after the last ':', '#' or '/' is matched and printed, so 'ex:meter#gain'
        // becomes 'gain'.
        const auto cut = shortName.find_last_of (":#/");

        if (cut != std::string::npos)
            shortName = shortName.substr (cut + 1);

        if (! std::regex_search (shortName, re))
            continue;

        std::printf ("      patch  %-24s min %-10.6g max %-10.6g last %-10.6g\n", shortName.c_str(), range.lo, range.hi, range.last);
    }
}

void PluginInstance::checkRequirements (const HostFeatures& host)
{
    LilvNodes* required = lilv_plugin_get_required_features (plugin);

    LILV_FOREACH (nodes, i, required)
    {
        const std::string feature = lilv_node_as_uri (lilv_nodes_get (required, i));

        if (! host.supports (feature))
        {
            lilv_nodes_free (required);
            fail (name + " requires the feature <" + feature + ">, which this host does not provide");
        }
    }

    lilv_nodes_free (required);

    LilvNodes* options = lilv_plugin_get_value (plugin, vocab.requiredOption);

    LILV_FOREACH (nodes, i, options)
    {
        const std::string option = lilv_node_as_uri (lilv_nodes_get (options, i));
        // Only the three block lengths and the sample rate are set; another required option gets a
        // warning, not a failure.
        const bool provided = option == LV2_BUF_SIZE__maxBlockLength || option == LV2_BUF_SIZE__minBlockLength
                           || option == LV2_BUF_SIZE__nominalBlockLength || option == LV2_PARAMETERS__sampleRate;

        if (! provided)
            std::fprintf (stderr, "warning: %s requires the option <%s>, which this host does not set\n", name.c_str(), option.c_str());
    }

    lilv_nodes_free (options);
}

void PluginInstance::createPortBuffers()
{
    const uint32_t numPorts = lilv_plugin_get_num_ports (plugin);
    std::vector<float> mins (numPorts), maxs (numPorts), defaults (numPorts);
    // lilv gives NaN where a port declares no minimum, maximum or default.
    lilv_plugin_get_port_ranges_float (plugin, mins.data(), maxs.data(), defaults.data());

    // One slot per port, not per control port, so port indices address it directly and
    // connectPorts takes its size as the port count.
    controlValues.assign (numPorts, 0.0f);
    portMinimum = mins;
    portMaximum = maxs;
    spareOutput.assign (block, 0.0f);
    spareInput.assign (block, 0.0f);

    for (uint32_t p = 0; p < numPorts; ++p)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index (plugin, p);
        const std::string symbol = lilv_node_as_string (lilv_port_get_symbol (plugin, port));
        const bool isInput = lilv_port_is_a (plugin, port, vocab.inputPort);
        symbols[symbol] = p;

        if (lilv_port_is_a (plugin, port, vocab.audioPort))
        {
            (isInput ? audioInputs : audioOutputs).push_back (p);
        }
        else if (lilv_port_is_a (plugin, port, vocab.controlPort))
        {
            // Default, else minimum, else 0: a port without default but with minimum -20 starts at
            // -20.
            controlValues[p] = std::isnan (defaults[p]) ? (std::isnan (mins[p]) ? 0.0f : mins[p]) : defaults[p];

            if (! isInput)
            {
                ControlOutput out;
                out.port = p;
                out.symbol = symbol;
                LilvNodes* designations = lilv_port_get_value (plugin, port, vocab.designation);
                // Latency is recognised by either the reportsLatency property or the latency
                // designation.
                out.isLatency = lilv_port_has_property (plugin, port, vocab.reportsLatency)
                             || (designations != nullptr && lilv_nodes_contains (designations, vocab.latency));
                lilv_nodes_free (designations);
                controlOutputs.push_back (out);
            }
        }
        else if (lilv_port_is_a (plugin, port, vocab.atomPort))
        {
            // JUCE asks for about 12 kB; a generous floor also fits chatty plug-ins' UI traffic.
            uint32_t capacity = 65536;
            LilvNodes* sizes = lilv_port_get_value (plugin, port, vocab.minimumSize);

            LILV_FOREACH (nodes, i, sizes)
            {
                const LilvNode* size = lilv_nodes_get (sizes, i);

                if (lilv_node_is_int (size))
                    capacity = std::max (capacity, static_cast<uint32_t> (lilv_node_as_int (size)));
            }

            lilv_nodes_free (sizes);
            AtomBuffer buffer;
            buffer.port = p;
            // Rounded up to a multiple of 8, e.g. 70001 to 70008, with one storage element per 8
            // bytes.
            buffer.capacity = (capacity + 7u) & ~7u;
            buffer.storage.assign (buffer.capacity / 8u, 0);
            (isInput ? atomInputs : atomOutputs).push_back (std::move (buffer));
        }
        else if (lilv_port_is_a (plugin, port, vocab.cvPort))
        {
            (isInput ? cvInputs : cvOutputs).push_back (p);
        }
        else if (! lilv_port_has_property (plugin, port, vocab.connectionOptional))
        {
            // Unknown types are fatal unless the port is connectionOptional; such a port is left
            // unconnected.
            fail (name + ": port '" + symbol + "' has a type this host does not know");
        }
    }
}

void PluginInstance::applyControlSettings()
{
    for (const auto& setting : request.controls)
    {
        const auto it = symbols.find (setting.symbol);
        const LilvPort* port = it != symbols.end() ? lilv_plugin_get_port_by_index (plugin, it->second) : nullptr;

        // Settings are accepted only for control inputs; an unknown symbol or an output port
        // fails.
        if (port == nullptr || ! lilv_port_is_a (plugin, port, vocab.controlPort) || ! lilv_port_is_a (plugin, port, vocab.inputPort))
            fail (name + " has no control input port '" + setting.symbol + "'");

        const uint32_t p = it->second;

        // A NaN bound is not checked; with range [0, 1] a value of 1.5 fails.
        if ((! std::isnan (portMinimum[p]) && setting.value < portMinimum[p]) || (! std::isnan (portMaximum[p]) && setting.value > portMaximum[p]))
            fail (name + ": " + setting.symbol + "=" + std::to_string (setting.value) + " is outside the port's range ["
                  + std::to_string (portMinimum[p]) + ", " + std::to_string (portMaximum[p]) + "]");

        controlValues[p] = setting.value;
        char text[128];
        std::snprintf (text, sizeof (text), "%s=%g", setting.symbol.c_str(), static_cast<double> (setting.value));
        settingsText.emplace_back (text);
    }
}

void PluginInstance::connectPorts()
{
    // Control ports of both directions point into controlValues; it must not be resized after
    // this.
    for (uint32_t p = 0; p < controlValues.size(); ++p)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index (plugin, p);

        if (lilv_port_is_a (plugin, port, vocab.controlPort))
            lilv_instance_connect_port (instance, p, &controlValues[p]);
    }

    for (auto& buffer : atomInputs)
        lilv_instance_connect_port (instance, buffer.port, buffer.storage.data());

    for (auto& buffer : atomOutputs)
        lilv_instance_connect_port (instance, buffer.port, buffer.storage.data());

    // All CV inputs share spareInput, zeroed when built; CV outputs share spareOutput with surplus
    // audio outputs.
    for (auto p : cvInputs)
        lilv_instance_connect_port (instance, p, spareInput.data());

    for (auto p : cvOutputs)
        lilv_instance_connect_port (instance, p, spareOutput.data());
}

void PluginInstance::setPortValue (const char* symbol, void* user, const void* value, uint32_t size, uint32_t type)
{
    // lilv_state_restore calls this with the instance as user data, once per port value in the
    // preset.
    auto* self = static_cast<PluginInstance*> (user);
    const auto it = self->symbols.find (symbol);

    if (it == self->symbols.end())
        return;

    float v = 0.0f;

    // Float, double and 32-bit int are converted to float; other types, mismatched sizes or
    // unknown symbols are ignored.
    if (type == self->vocab.atomFloat && size == sizeof (float))
        std::memcpy (&v, value, sizeof (float));
    else if (type == self->vocab.atomDouble && size == sizeof (double))
    {
        double d;
        std::memcpy (&d, value, sizeof (double));
        v = static_cast<float> (d);
    }
    else if (type == self->vocab.atomInt && size == sizeof (int32_t))
    {
        int32_t i;
        std::memcpy (&i, value, sizeof (int32_t));
        v = static_cast<float> (i);
    }
    else
        return;

    self->controlValues[it->second] = v;
}

void PluginInstance::restorePreset (LilvWorld* world, HostFeatures& host)
{
    LilvNodes* presets = lilv_plugin_get_related (plugin, vocab.preset);
    const LilvNode* found = nullptr;
    std::string labels;

    LILV_FOREACH (nodes, i, presets)
    {
        const LilvNode* preset = lilv_nodes_get (presets, i);
        // Each preset is loaded so its label can be read; every label is listed in the error
        // message.
        lilv_world_load_resource (world, preset);
        LilvNodes* names = lilv_world_find_nodes (world, preset, vocab.label, nullptr);

        if (names != nullptr && lilv_nodes_size (names) > 0)
        {
            const std::string label = lilv_node_as_string (lilv_nodes_get_first (names));
            labels += (labels.empty() ? "" : ", ") + label;

            // With duplicate labels the first match wins.
            if (label == request.preset && found == nullptr)
                found = preset;
        }

        lilv_nodes_free (names);
    }

    if (found == nullptr)
    {
        lilv_nodes_free (presets);
        fail (name + " has no preset labelled '" + request.preset + "' (it has: " + labels + ")");
    }

    LilvState* state = lilv_state_new_from_world (world, &map.mapFeature, found);
    lilv_nodes_free (presets);

    if (state == nullptr)
        fail (name + ": could not load preset '" + request.preset + "'");

    // Port values come through setPortValue; flags are 0 and the host's features are passed.
    lilv_state_restore (state, instance, setPortValue, this, 0, host.featurePointers.data());
    lilv_state_free (state);

    // A preset's port values override the defaults but not what the command line set.
    for (const auto& setting : request.controls)
        controlValues[symbols[setting.symbol]] = setting.value;
}

void PluginInstance::resolvePatches()
{
    // Patches need an atom input; without patches, a plug-in lacking one is fine.
    if (! request.patches.empty() && atomInputs.empty())
        fail (name + " has no atom input port to send patch:Set messages to");

    for (const auto& patch : request.patches)
    {
        // Property URIs are mapped now; the messages are forged on the first run.
        pendingPatches.push_back ({ map.map (patch.property.c_str()), patch.value });
        char text[512];
        std::snprintf (text, sizeof (text), "<%s>=%g", patch.property.c_str(), static_cast<double> (patch.value));
        settingsText.emplace_back (text);
    }
}

void PluginInstance::writePendingPatches()
{
    auto& in = atomInputs.front();
    LV2_Atom_Forge forge;
    lv2_atom_forge_init (&forge, &map.mapFeature);
    // The forge writes over the first atom input's storage, bounded by its capacity in bytes.
    lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (in.storage.data()), in.capacity);
    LV2_Atom_Forge_Frame sequenceFrame;
    lv2_atom_forge_sequence_head (&forge, &sequenceFrame, 0);

    for (const auto& [property, value] : pendingPatches)
    {
        LV2_Atom_Forge_Frame objectFrame;
        // Each message is stamped at frame 0, the start of the block.
        lv2_atom_forge_frame_time (&forge, 0);
        lv2_atom_forge_object (&forge, &objectFrame, 0, vocab.patchSet);
        lv2_atom_forge_key (&forge, vocab.patchProperty);
        lv2_atom_forge_urid (&forge, property);
        lv2_atom_forge_key (&forge, vocab.patchValue);
        lv2_atom_forge_float (&forge, value);
        lv2_atom_forge_pop (&forge, &objectFrame);
    }

    lv2_atom_forge_pop (&forge, &sequenceFrame);
    pendingPatches.clear();
}

} // namespace BenchHost
