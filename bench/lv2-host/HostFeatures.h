#pragma once

// What the host gives every plug-in it instantiates: URID mapping, options with the block length
// and sample rate (JUCE's LV2 wrapper insists on them), a log, and the lilv nodes and URIDs the
// host itself asks about.

#include <lilv/lilv.h>

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/presets/presets.h>
#include <lv2/resize-port/resize-port.h>
#include <lv2/urid/urid.h>

#include <cstdarg>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace BenchHost
{
/** The log feature's functions: a plug-in's messages go to standard error. */
int logPrintf (LV2_Log_Handle, LV2_URID, const char* format, ...);
int logVprintf (LV2_Log_Handle, LV2_URID, const char* format, va_list args);

class UridMap
{
public:
    LV2_URID map (const char* uri)
    {
        // JUCE's wrapper may map from its message thread while we map from this one.
        std::lock_guard<std::mutex> lock (mutex);
        const auto it = ids.find (uri);

        if (it != ids.end())
            return it->second;

        uris.emplace_back (uri);
        const auto id = static_cast<LV2_URID> (uris.size());
        ids.emplace (uris.back(), id);
        return id;
    }

    const char* unmap (LV2_URID id)
    {
        std::lock_guard<std::mutex> lock (mutex);
        return id >= 1 && id <= uris.size() ? uris[id - 1].c_str() : nullptr;
    }

    LV2_URID_Map mapFeature { this, [] (LV2_URID_Map_Handle h, const char* uri) { return static_cast<UridMap*> (h)->map (uri); } };
    LV2_URID_Unmap unmapFeature { this, [] (LV2_URID_Unmap_Handle h, LV2_URID id) { return static_cast<UridMap*> (h)->unmap (id); } };

private:
    std::mutex mutex;
    std::unordered_map<std::string, LV2_URID> ids;
    std::deque<std::string> uris; // a deque never moves its strings, so unmap ()'s pointers stay valid
};


/** Everything instantiate () receives; it must outlive every instance. */
struct HostFeatures
{
    HostFeatures (UridMap& uridMap, double sampleRate, uint32_t blockSize)
        : map (uridMap)
        , maxBlock (static_cast<int32_t> (blockSize))
        , nominalBlock (static_cast<int32_t> (blockSize))
        , rate (static_cast<float> (sampleRate))
    {
        const LV2_URID atomInt = map.map (LV2_ATOM__Int);
        const LV2_URID atomFloat = map.map (LV2_ATOM__Float);

        // The last block of a file is shorter, so the minimum is one frame, not the block size.
        options = {
            { LV2_OPTIONS_INSTANCE, 0, map.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), atomInt, &maxBlock },
            { LV2_OPTIONS_INSTANCE, 0, map.map (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), atomInt, &minBlock },
            { LV2_OPTIONS_INSTANCE, 0, map.map (LV2_BUF_SIZE__nominalBlockLength), sizeof (int32_t), atomInt, &nominalBlock },
            { LV2_OPTIONS_INSTANCE, 0, map.map (LV2_PARAMETERS__sampleRate), sizeof (float), atomFloat, &rate },
            { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
        };

        log.handle = nullptr;
        log.printf = logPrintf;
        log.vprintf = logVprintf;

        features = {
            { LV2_URID__map, &map.mapFeature },
            { LV2_URID__unmap, &map.unmapFeature },
            { LV2_OPTIONS__options, options.data() },
            { LV2_BUF_SIZE__boundedBlockLength, nullptr },
            { LV2_LOG__log, &log },
        };

        for (auto& f : features)
            featurePointers.push_back (&f);

        featurePointers.push_back (nullptr);
    }

    bool supports (const std::string& uri) const
    {
        if (uri == LV2_CORE__hardRTCapable || uri == LV2_CORE_PREFIX "isLive")
            return true;

        for (const auto& f : features)
            if (uri == f.URI)
                return true;

        return false;
    }

    UridMap& map;
    int32_t maxBlock, minBlock = 1, nominalBlock;
    float rate;
    std::vector<LV2_Options_Option> options;
    LV2_Log_Log log {};
    std::vector<LV2_Feature> features;
    std::vector<const LV2_Feature*> featurePointers;
};

/** The lilv nodes and URIDs the host asks about, created once. */
struct Vocabulary
{
    Vocabulary (LilvWorld* w, UridMap& map)
        : world (w)
    {
        audioPort = lilv_new_uri (world, LV2_CORE__AudioPort);
        controlPort = lilv_new_uri (world, LV2_CORE__ControlPort);
        cvPort = lilv_new_uri (world, LV2_CORE__CVPort);
        atomPort = lilv_new_uri (world, LV2_ATOM__AtomPort);
        inputPort = lilv_new_uri (world, LV2_CORE__InputPort);
        outputPort = lilv_new_uri (world, LV2_CORE__OutputPort);
        connectionOptional = lilv_new_uri (world, LV2_CORE__connectionOptional);
        reportsLatency = lilv_new_uri (world, LV2_CORE__reportsLatency);
        designation = lilv_new_uri (world, LV2_CORE__designation);
        latency = lilv_new_uri (world, LV2_CORE__latency);
        minimumSize = lilv_new_uri (world, LV2_RESIZE_PORT__minimumSize);
        preset = lilv_new_uri (world, LV2_PRESETS__Preset);
        label = lilv_new_uri (world, "http://www.w3.org/2000/01/rdf-schema#label");
        requiredOption = lilv_new_uri (world, LV2_OPTIONS__requiredOption);

        atomSequence = map.map (LV2_ATOM__Sequence);
        atomChunk = map.map (LV2_ATOM__Chunk);
        atomObject = map.map (LV2_ATOM__Object);
        atomBlank = map.map (LV2_ATOM__Blank);
        atomFloat = map.map (LV2_ATOM__Float);
        atomDouble = map.map (LV2_ATOM__Double);
        atomInt = map.map (LV2_ATOM__Int);
        atomUrid = map.map (LV2_ATOM__URID);
        patchSet = map.map (LV2_PATCH__Set);
        patchProperty = map.map (LV2_PATCH__property);
        patchValue = map.map (LV2_PATCH__value);
    }

    ~Vocabulary()
    {
        for (auto* node : { audioPort, controlPort, cvPort, atomPort, inputPort, outputPort, connectionOptional,
                            reportsLatency, designation, latency, minimumSize, preset, label, requiredOption })
            lilv_node_free (node);
    }

    LilvWorld* world;
    LilvNode *audioPort, *controlPort, *cvPort, *atomPort, *inputPort, *outputPort, *connectionOptional,
        *reportsLatency, *designation, *latency, *minimumSize, *preset, *label, *requiredOption;
    LV2_URID atomSequence, atomChunk, atomObject, atomBlank, atomFloat, atomDouble, atomInt, atomUrid,
        patchSet, patchProperty, patchValue;
};

//==============================================================================
// One plug-in instance with its port buffers

} // namespace BenchHost
