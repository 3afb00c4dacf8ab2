#pragma once

// A chain of plug-in instances run in series on separate buffers, and the CPU time each one takes.

#include "AudioFiles.h"
#include "PluginInstance.h"

#include <ctime>
#include <memory>
#include <vector>

namespace BenchHost
{
struct PassResult
{
    std::vector<int64_t> pluginNs;
    int64_t totalNs = 0;
    int64_t processNs = 0; // all threads of the process, this one included
    int64_t mainThreadNs = 0;
    int64_t wallNs = 0;
};

/** A clock's reading in nanoseconds. */
int64_t nowNs (clockid_t clock);

/** What one timed interval around nothing measures. The thread CPU clock is a system call, so
    each interval carries some 100-300 ns of it; a chain of four plug-ins pays that four times per
    block where a single plug-in pays it once, so it is subtracted. The least of several batch
    means is the figure least disturbed by other work. */
double measureClockOverheadNs();

class Chain
{
public:
    Chain (const ChainRequest& requestIn, LilvWorld* world, const LilvPlugins* all, Vocabulary& vocab,
           HostFeatures& host, double sampleRate, uint32_t blockSize)
        : request (requestIn)
        , block (blockSize)
    {
        const size_t stages = request.plugins.size() + 1;
        buffers.assign (stages * 2, std::vector<float> (block, 0.0f));

        for (size_t i = 0; i < request.plugins.size(); ++i)
        {
            plugins.push_back (std::make_unique<PluginInstance> (world, all, request.plugins[i], vocab, host, sampleRate, block));

            // Separate buffers between stages, so plug-ins that cannot work in place are fine too.
            float* const in[2] = { buffers[2 * i].data(), buffers[2 * i + 1].data() };
            float* const out[2] = { buffers[2 * i + 2].data(), buffers[2 * i + 3].data() };
            plugins.back()->connectAudio (in, out);
        }

        stageLevels.resize (plugins.size());
    }

    /** Plays frames [begin, end) of the signal; when measuring, adds each plug-in's CPU time. */
    PassResult play (const StereoSignal& signal, size_t begin, size_t end, double clockOverheadNs, bool observe,
                     std::vector<float>* outLeft, std::vector<float>* outRight);

    const ChainRequest request;
    uint32_t block;
    std::vector<std::unique_ptr<PluginInstance>> plugins;
    std::vector<std::vector<float>> buffers; // [stage * 2 + channel]
    std::vector<LevelStats> stageLevels;
    std::vector<PassResult> passes;
};

} // namespace BenchHost
