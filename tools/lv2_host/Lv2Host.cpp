/*
 * Hosts one LV2 plug-in through lilv. UridMap supplies the URID map and unmap features, and
 * Lv2Instance loads only the given bundle, instantiates the plug-in with map, unmap, options and
 * bounded-block-length features, then connects every port. Callers then set and get control values
 * by name, run audio, and save or restore state and presets. Control values live in controlPorts,
 * whose elements the plug-in reads through raw pointers, so that vector must not reallocate after
 * findPorts. A failed construction sets failure and returns early, leaving the rest unset.
 */
#include "Lv2Host.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace KelvaneHost
{
//==============================================================================
UridMap::UridMap()
{
    // Index 0 is taken by an empty entry so map never returns 0, which LV2 reserves for no URID;
    // the first real URI gets 1.
    uris.emplace_back(); // URID 0 means "none"

    mapFeature.handle = this;
    // The lambdas capture nothing, so they convert to the plain function pointers the LV2 structs
    // need; the handle carries this back, so these features point at this very object.
    mapFeature.map = [] (LV2_URID_Map_Handle handle, const char* uri) { return static_cast<UridMap*> (handle)->map (uri); };
    unmapFeature.handle = this;
    unmapFeature.unmap = [] (LV2_URID_Unmap_Handle handle, LV2_URID urid) -> const char*
    {
        auto& self = *static_cast<UridMap*> (handle);
        // Takes the same lock as map, so a lookup never reads uris while map appends to it.
        const std::lock_guard<std::mutex> guard (self.lock);
        return urid < self.uris.size() ? self.uris[urid].c_str() : nullptr;
    };
}

LV2_URID UridMap::map (const std::string& uri)
{
    const std::lock_guard<std::mutex> guard (lock);
    // A URI seen before returns its first id, so mapping the same URI twice always gives the same
    // number.
    const auto found = ids.find (uri);

    if (found != ids.end())
        return found->second;

    // A new id is the next index into uris, which keeps uris[id] equal to the URI for id and makes
    // unmap a plain index.
    const auto id = static_cast<LV2_URID> (uris.size());
    uris.push_back (uri);
    ids.emplace (uri, id);
    return id;
}

std::string UridMap::unmap (LV2_URID urid) const
{
    const std::lock_guard<std::mutex> guard (lock);
    // An id never handed out gives an empty string rather than reading past the table.
    return urid < uris.size() ? uris[urid] : std::string();
}

//==============================================================================
namespace
{
    struct NodeDeleter
    {
        void operator() (LilvNode* node) const { lilv_node_free (node); }
    };

    using Node = std::unique_ptr<LilvNode, NodeDeleter>;

    Node uriNode (LilvWorld* world, const char* uri) { return Node (lilv_new_uri (world, uri)); }

    // Carries no data; the block bounds themselves travel in the options the constructor builds.
    const LV2_Feature boundedBlockLength { LV2_BUF_SIZE__boundedBlockLength, nullptr };
} // namespace

// The discard buffers take output when run is given a null output pointer, so they hold exactly
// one maximum block.
Lv2Instance::Lv2Instance (const std::string& bundle, const std::string& pluginUri, double sampleRate, int maxBlockSize)
    : maxBlock (maxBlockSize), discardLeft (static_cast<size_t> (maxBlockSize)), discardRight (static_cast<size_t> (maxBlockSize))
{
    // Mapped up front because portValue and setPortValue compare value types against these ids.
    atomFloat = urids.map (LV2_ATOM__Float);
    atomDouble = urids.map (LV2_ATOM__Double);
    atomInt = urids.map (LV2_ATOM__Int);

    world = lilv_world_new();

    // Only the given bundle: a freshly built one must not meet an installed one.
    const auto folder = Node (lilv_new_file_uri (world, nullptr, (bundle + "/").c_str()));
    lilv_world_load_bundle (world, folder.get());

    const auto uri = uriNode (world, pluginUri.c_str());
    plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri.get());

    // Returning here leaves instance unset, and findPorts never runs.
    if (plugin == nullptr)
    {
        failure = "no LV2 plug-in " + pluginUri + " in " + bundle;
        return;
    }

    // The options a plug-in with bounded block lengths expects, kept for the instance's life.
    struct OptionValues
    {
        int32_t maxBlock, minBlock;
        float sampleRate;
    };

    // Three real options plus the terminating all-zero entry.
    constexpr auto optionCount = 4;
    // One buffer holds the option array followed by the values it points at, so the options stay
    // valid as long as optionsStorage is not resized.
    optionsStorage.resize (sizeof (LV2_Options_Option) * optionCount + sizeof (OptionValues));
    auto* options = reinterpret_cast<LV2_Options_Option*> (optionsStorage.data());
    auto* values = reinterpret_cast<OptionValues*> (optionsStorage.data() + sizeof (LV2_Options_Option) * optionCount);
    *values = { maxBlockSize, 1, static_cast<float> (sampleRate) };
    // The plug-in is told blocks run from 1 sample up to maxBlockSize; runSilence keeps to that
    // maximum.
    options[0] = { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), atomInt, &values->maxBlock };
    options[1] = { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), atomInt, &values->minBlock };
    options[2] = { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_PARAMETERS__sampleRate), sizeof (float), atomFloat, &values->sampleRate };
    options[3] = { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr };

    ownedFeatures = { LV2_Feature { LV2_URID__map, &urids.mapFeature }, LV2_Feature { LV2_URID__unmap, &urids.unmapFeature },
                      LV2_Feature { LV2_OPTIONS__options, options } };
    // Null-terminated as lilv expects; the editor also reuses the first three entries for its own
    // instantiation.
    features = { &ownedFeatures[0], &ownedFeatures[1], &ownedFeatures[2], &boundedBlockLength, nullptr };

    instance = lilv_plugin_instantiate (plugin, sampleRate, features.data());

    if (instance == nullptr)
    {
        failure = "the plug-in refused to instantiate";
        return;
    }

    // Ports are connected only once an instance exists.
    findPorts();
}

Lv2Instance::~Lv2Instance()
{
    // The editor reaches into the instance: it goes first.
    editor.reset();

    if (instance != nullptr)
    {
        // An active instance is deactivated before it is freed, as LV2 requires.
        if (active)
            lilv_instance_deactivate (instance);

        lilv_instance_free (instance);
    }

    // The world goes last because the plugin and its nodes belong to it.
    lilv_world_free (world);
}

void Lv2Instance::findPorts()
{
    const auto audio = uriNode (world, LV2_CORE__AudioPort);
    const auto input = uriNode (world, LV2_CORE__InputPort);
    const auto control = uriNode (world, LV2_CORE__ControlPort);
    const auto portProperty = uriNode (world, LV2_CORE__portProperty);
    const auto numPorts = lilv_plugin_get_num_ports (plugin);
    // Control ports never outnumber all ports, so push_back below never reallocates and the
    // addresses passed to connect_port stay valid.
    controlPorts.reserve (numPorts); // the instance keeps pointers to the values

    for (uint32_t i = 0; i < numPorts; ++i)
    {
        const auto* port = lilv_plugin_get_port_by_index (plugin, i);
        const bool isInput = lilv_port_is_a (plugin, port, input.get());

        // Audio ports are only recorded here; run connects them to buffers on every call.
        if (lilv_port_is_a (plugin, port, audio.get()))
        {
            (isInput ? audioIn : audioOut).push_back (i);
            continue;
        }

        // Ports that are neither audio nor control are connected to null.
        if (! lilv_port_is_a (plugin, port, control.get()))
        {
            lilv_instance_connect_port (instance, i, nullptr);
            continue;
        }

        Lv2ControlPort c;
        c.index = i;
        c.isInput = isInput;
        c.symbol = lilv_node_as_string (lilv_port_get_symbol (plugin, port));

        if (auto* name = lilv_port_get_name (plugin, port))
        {
            c.name = lilv_node_as_string (name);
            lilv_node_free (name);
        }

        LilvNode *defaultValue = nullptr, *minimum = nullptr, *maximum = nullptr;
        lilv_port_get_range (plugin, port, &defaultValue, &minimum, &maximum);
        // Missing range parts fall back to a default of 0 and a range of 0 to 1.
        c.defaultValue = defaultValue != nullptr ? lilv_node_as_float (defaultValue) : 0.0f;
        c.minimum = minimum != nullptr ? lilv_node_as_float (minimum) : 0.0f;
        c.maximum = maximum != nullptr ? lilv_node_as_float (maximum) : 1.0f;
        lilv_node_free (defaultValue);
        lilv_node_free (minimum);
        lilv_node_free (maximum);

        auto* properties = lilv_port_get_value (plugin, port, portProperty.get());

        LILV_FOREACH (nodes, it, properties)
            c.properties.emplace_back (lilv_node_as_uri (lilv_nodes_get (properties, it)));

        lilv_nodes_free (properties);

        // Each port starts at its default value.
        c.value = c.defaultValue;
        controlPorts.push_back (c);
    }

    // The host-side ports that are not parameters.
    for (auto& c : controlPorts)
    {
        // For these three symbols the plug-in reads and writes the instance's own latency, enabled
        // and free-wheeling fields instead of the port's value.
        float* data = &c.value;

        if (c.symbol == "latency")
            data = &latencyValue;
        else if (c.symbol == "enabled")
            data = &enabledValue;
        else if (c.symbol == "freeWheeling")
            data = &freeWheelingValue;

        lilv_instance_connect_port (instance, c.index, data);
    }
}

// Matches by symbol, where control matches by name; the first match wins.
Lv2ControlPort* Lv2Instance::findControl (const char* symbol)
{
    for (auto& c : controlPorts)
        if (c.symbol == symbol)
            return &c;

    return nullptr;
}

const Lv2ControlPort* Lv2Instance::control (const std::string& name) const
{
    for (const auto& c : controlPorts)
        if (c.name == name)
            return &c;

    return nullptr;
}

// Changes every input port with that name, not only the first; output ports and unknown names are
// left alone.
void Lv2Instance::set (const std::string& name, float value)
{
    for (auto& c : controlPorts)
        if (c.name == name && c.isInput)
            c.value = value;
}

float Lv2Instance::get (const std::string& name) const
{
    const auto* c = control (name);
    // An unknown name reads as 0.
    return c != nullptr ? c->value : 0.0f;
}

// Maps each preset's label to its URI; presets without a label are skipped, and with duplicate
// labels emplace keeps the first.
std::map<std::string, std::string> Lv2Instance::presets() const
{
    std::map<std::string, std::string> result;
    const auto presetClass = uriNode (world, LV2_PRESETS__Preset);
    const auto label = uriNode (world, "http://www.w3.org/2000/01/rdf-schema#label");
    auto* related = lilv_plugin_get_related (plugin, presetClass.get());

    LILV_FOREACH (nodes, it, related)
    {
        const auto* preset = lilv_nodes_get (related, it);
        // Loads the preset's own data so its label can be found.
        lilv_world_load_resource (world, preset);

        if (auto* name = lilv_world_get (world, preset, label.get(), nullptr))
        {
            result.emplace (lilv_node_as_string (name), lilv_node_as_uri (preset));
            lilv_node_free (name);
        }
    }

    lilv_nodes_free (related);
    return result;
}

// State callback for saveState: each input control is reported as one float; output ports and
// unknown symbols get size 0 and a null value.
const void* Lv2Instance::portValue (const char* symbol, void* self, uint32_t* size, uint32_t* type)
{
    auto& host = *static_cast<Lv2Instance*> (self);
    auto* port = host.findControl (symbol);

    if (port == nullptr || ! port->isInput)
    {
        *size = 0;
        return nullptr;
    }

    *size = sizeof (float);
    *type = host.atomFloat;
    return &port->value;
}

void Lv2Instance::setPortValue (const char* symbol, void* self, const void* value, uint32_t size, uint32_t type)
{
    auto& host = *static_cast<Lv2Instance*> (self);
    auto* port = host.findControl (symbol);

    if (port == nullptr || ! port->isInput)
        return;

    // Float, double and int values are accepted and stored as float; any other type or size is
    // ignored, as are outputs and unknown symbols.
    if (type == host.atomFloat && size == sizeof (float))
        std::memcpy (&port->value, value, sizeof (float));
    else if (type == host.atomDouble && size == sizeof (double))
        port->value = static_cast<float> (*static_cast<const double*> (value));
    else if (type == host.atomInt && size == sizeof (int32_t))
        port->value = static_cast<float> (*static_cast<const int32_t*> (value));
}

bool Lv2Instance::restorePreset (const std::string& presetUri)
{
    const auto node = uriNode (world, presetUri.c_str());
    lilv_world_load_resource (world, node.get());
    // Null when the preset has no state that lilv can read, and then nothing is changed.
    auto* state = lilv_state_new_from_world (world, &urids.mapFeature, node.get());

    if (state == nullptr)
        return false;

    lilv_state_restore (state, instance, setPortValue, this, 0, features.data());
    lilv_state_free (state);
    return true;
}

std::string Lv2Instance::saveState()
{
    // Port values come from portValue with this as its data, so only input controls are saved.
    auto* state = lilv_state_new_from_instance (plugin, instance, &urids.mapFeature, nullptr, nullptr, nullptr, nullptr,
                                                portValue, this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features.data());

    if (state == nullptr)
        return {};

    // The fixed URI names the state subject inside the serialized text.
    auto* text = lilv_state_to_string (world, &urids.mapFeature, &urids.unmapFeature, state, "urn:kelvane:test-state", nullptr);
    // A null text gives an empty string, as does a state that could not be made.
    std::string result = text != nullptr ? text : "";
    lilv_free (text);
    lilv_state_free (state);
    return result;
}

bool Lv2Instance::restoreState (const std::string& text)
{
    auto* state = lilv_state_new_from_string (world, &urids.mapFeature, text.c_str());

    if (state == nullptr)
        return false;

    lilv_state_restore (state, instance, setPortValue, this, 0, features.data());
    lilv_state_free (state);
    return true;
}

void Lv2Instance::activate()
{
    // The active flag keeps activate and deactivate from reaching the plug-in twice in a row.
    if (! active)
        lilv_instance_activate (instance);

    active = true;
}

void Lv2Instance::deactivate()
{
    if (active)
        lilv_instance_deactivate (instance);

    active = false;
}

void Lv2Instance::run (const float* inLeft, const float* inRight, float* outLeft, float* outRight, int numSamples)
{
    // Inputs are copied into fresh buffers, so the plug-in never writes into the caller's data,
    // and a null input reads as zeros.
    const auto n = static_cast<size_t> (numSamples);
    std::vector<float> left (n), right (n);

    if (inLeft != nullptr)
        std::copy (inLeft, inLeft + numSamples, left.begin());
    if (inRight != nullptr)
        std::copy (inRight, inRight + numSamples, right.begin());

    float* inputs[2] { left.data(), right.data() };
    // A null output goes to a discard buffer of maxBlock samples, so such a call must not ask for
    // more samples than that.
    float* outputs[2] { outLeft != nullptr ? outLeft : discardLeft.data(), outRight != nullptr ? outRight : discardRight.data() };

    // At most two audio ports each way are connected; ports are reconnected on each call because
    // the buffers change.
    for (size_t c = 0; c < audioIn.size() && c < 2; ++c)
        lilv_instance_connect_port (instance, audioIn[c], inputs[c]);
    for (size_t c = 0; c < audioOut.size() && c < 2; ++c)
        lilv_instance_connect_port (instance, audioOut[c], outputs[c]);

    lilv_instance_run (instance, static_cast<uint32_t> (numSamples));
}

void Lv2Instance::runSilence (int numSamples)
{
    // Splits the run into blocks of at most maxBlock: 1000 samples with maxBlock 256 run as 256,
    // 256, 256 and 232.
    for (int done = 0; done < numSamples; done += maxBlock)
        run (nullptr, nullptr, nullptr, nullptr, std::min (maxBlock, numSamples - done));
}

} // namespace KelvaneHost
