#pragma once

// One plug-in instance with its port buffers: it is instantiated with the host's features, its
// controls set, a preset or patch:Set messages applied, and its run () timed on the thread's CPU
// clock; it records its control outputs and patch:Set replies for the report.

#include "BenchOptions.h"
#include "HostFeatures.h"
#include "Levels.h"

#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace BenchHost
{
struct AtomBuffer
{
    uint32_t port = 0;
    uint32_t capacity = 0; // bytes, header included
    std::vector<uint64_t> storage; // 64-bit words keep the sequence 8-byte aligned

    LV2_Atom_Sequence* sequence() { return reinterpret_cast<LV2_Atom_Sequence*> (storage.data()); }
};

struct Range
{
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    double last = 0.0;

    void add (double v)
    {
        lo = std::min (lo, v);
        hi = std::max (hi, v);
        last = v;
    }

    bool seen() const { return lo <= hi; }
};

struct ControlOutput
{
    uint32_t port = 0;
    std::string symbol;
    bool isLatency = false;
    Range range;
};

class PluginInstance
{
public:
    PluginInstance (LilvWorld* world, const LilvPlugins* all, const PluginRequest& requestIn, Vocabulary& v,
                    HostFeatures& host, double sampleRate, uint32_t blockSize);

    ~PluginInstance();

    PluginInstance (const PluginInstance&) = delete;
    PluginInstance& operator= (const PluginInstance&) = delete;

    /** Points the audio ports at the chain's stage buffers; called once, before any run. */
    void connectAudio (float* const inputs[2], float* const outputs[2]);

    /** Resets the atom buffers as the atom extension asks before each run (that part is the
        host's work, so it stays outside the timed call), then runs and returns the thread CPU
        time of run () alone in nanoseconds. */
    int64_t run (uint32_t frames);

    /** Collects what the plug-in reported after a run: control outputs and patch:Set values. */
    void observeOutputs();

    void clearObservations();

    double latency() const;

    bool hasLatencyPort() const;

    void printObservations (const std::string& pattern) const;

    const std::string& getName() const { return name; }
    const std::string& getUri() const { return request.uri; }
    const std::string& getPreset() const { return request.preset; }
    const std::vector<std::string>& getSettingsText() const { return settingsText; }

private:
    void checkRequirements (const HostFeatures& host);

    void createPortBuffers();

    void applyControlSettings();

    void connectPorts();

    static void setPortValue (const char* symbol, void* user, const void* value, uint32_t size, uint32_t type);

    void restorePreset (LilvWorld* world, HostFeatures& host);

    void resolvePatches();

    /** Sends the requested patch:Set messages once, at frame 0 of the first (warm-up) block. */
    void writePendingPatches();

    PluginRequest request;
    Vocabulary& vocab;
    UridMap& map;
    uint32_t block;
    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;
    std::string name;
    std::map<std::string, uint32_t> symbols;
    std::vector<float> controlValues, portMinimum, portMaximum, spareOutput, spareInput;
    std::vector<uint32_t> audioInputs, audioOutputs, cvInputs, cvOutputs;
    std::vector<AtomBuffer> atomInputs, atomOutputs;
    std::vector<ControlOutput> controlOutputs;
    std::map<LV2_URID, Range> patchOutputs;
    std::vector<std::pair<LV2_URID, float>> pendingPatches;
    std::vector<std::string> settingsText;
};

} // namespace BenchHost
