// A small LV2 host that measures how much CPU time chains of LV2 plug-ins need.
//
// It plays one deterministic stereo signal (kelvane-render's demo piece, or a file) through one
// or more chains of plug-ins in fixed-size blocks and times every lilv_instance_run () call with
// the calling thread's CPU clock, so the figure is "one core's worth of work" no matter how busy
// the rest of the machine is. The chains are measured in the same process, interleaved repeat by
// repeat, so a load spike on a shared machine hits all of them alike; the best repeat counts.
//
// It gives plug-ins what JUCE's LV2 wrapper insists on (URID map, options with the block length
// and sample rate, bounded block length) and well-formed atom sequences on atom ports, which is
// why lilv's own lv2apply cannot be used: it leaves atom ports unconnected.
//
// Usage: lv2-bench-host [options] [--chain NAME] --plugin URI [SYMBOL=VALUE ...]
//                       [--preset LABEL] [--patch PROPERTY_URI=VALUE] [--plugin ...] [--chain ...]
// Run with --help for the options.

#include "AudioFiles.h"
#include "BenchOptions.h"
#include "Chain.h"
#include "Lv2Path.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace BenchHost
{
namespace
{
    StereoSignal loadSignal (const Options& options)
    {
        if (options.inputPath.empty())
            return makeTestSignal (options.sampleRate, options.seconds);

        auto signal = readAudioFile (options.inputPath);

        if (std::fabs (signal.sampleRate - options.sampleRate) > 0.5)
            std::printf ("note: %s is at %.0f Hz; running at that rate\n", options.inputPath.c_str(), signal.sampleRate);

        return signal;
    }

    /** The timed passes: every chain plays the whole signal once per repeat, the order
        alternating so that neither chain always runs right after the other. */
    void runTimedPasses (std::vector<std::unique_ptr<Chain>>& chains, const StereoSignal& signal, const Options& options,
                         double clockOverheadNs)
    {
        const double audioSeconds = static_cast<double> (signal.frames()) / signal.sampleRate;
        std::vector<float> outLeft (signal.frames()), outRight (signal.frames());

        for (int r = 0; r < options.repeats; ++r)
        {
            std::printf ("pass %d:", r + 1);

            for (size_t k = 0; k < chains.size(); ++k)
            {
                const size_t c = (r % 2 == 0) ? k : chains.size() - 1 - k;
                auto& chain = *chains[c];
                const bool last = r == options.repeats - 1;
                const bool record = last && ! options.writeOutputPrefix.empty();
                chain.passes.push_back (chain.play (signal, 0, signal.frames(), clockOverheadNs, last,
                                                    record ? &outLeft : nullptr, record ? &outRight : nullptr));
                const double cpu = static_cast<double> (chain.passes.back().totalNs) * 1e-9;
                std::printf ("  %s %.4f s CPU (%.1fx)", chain.request.name.c_str(), cpu, audioSeconds / cpu);

                if (record)
                    writeAudioFile (options.writeOutputPrefix + chain.request.name + ".wav", outLeft, outRight, signal.sampleRate);
            }

            std::printf ("\n");
            std::fflush (stdout);
        }
    }

    void printSettings (const PluginInstance& p)
    {
        if (p.getSettingsText().empty())
            return;

        std::string line = "      settings:";

        for (const auto& s : p.getSettingsText())
        {
            if (line.size() + s.size() > 110)
            {
                std::printf ("%s\n", line.c_str());
                line = "               ";
            }

            line += " " + s;
        }

        std::printf ("%s\n", line.c_str());
    }

    /** One chain's table: its best pass, plug-in by plug-in, then lines for scripts. Returns 3
        when a plug-in put out non-finite samples, else 0. */
    int printChainReport (const Chain& chain, const StereoSignal& signal, const Options& options)
    {
        const auto best = std::min_element (chain.passes.begin(), chain.passes.end(),
                                            [] (const PassResult& a, const PassResult& b) { return a.totalNs < b.totalNs; });
        const double frames = static_cast<double> (signal.frames());
        const double audioSeconds = frames / signal.sampleRate;

        std::printf ("\nchain \"%s\": best of %d passes (CPU time of run () on this thread)\n", chain.request.name.c_str(), options.repeats);
        std::printf ("  %-38s %10s %12s %12s %9s  %s\n", "plug-in", "CPU s", "ns/frame", "x real time", "latency", "output peak / RMS dBFS");

        for (size_t i = 0; i < chain.plugins.size(); ++i)
        {
            const auto& p = *chain.plugins[i];
            const double cpu = static_cast<double> (best->pluginNs[i]) * 1e-9;
            const std::string latency = p.hasLatencyPort() ? std::to_string (static_cast<long> (p.latency())) : "-";
            std::printf ("  %-38s %10.4f %12.1f %12.1f %9s  %s\n", p.getName().c_str(), cpu, cpu * 1e9 / frames, audioSeconds / cpu,
                         latency.c_str(), levelText (chain.stageLevels[i]).c_str());
            std::printf ("      <%s>", p.getUri().c_str());

            if (! p.getPreset().empty())
                std::printf ("  preset \"%s\"", p.getPreset().c_str());

            std::printf ("\n");
            printSettings (p);
            p.printObservations (options.reportOutputs);
        }

        const double total = static_cast<double> (best->totalNs) * 1e-9;
        const double others = static_cast<double> (best->processNs - best->mainThreadNs) * 1e-9;
        std::printf ("  %-38s %10.4f %12.1f %12.1f\n", "total", total, total * 1e9 / frames, audioSeconds / total);

        // Every chain's instances live in this process, so these threads (JUCE's message
        // thread, for one) run during every pass; the share of wall time shows their rate.
        const double wall = static_cast<double> (best->wallNs) * 1e-9;
        std::printf ("  other threads of the process, shared by all chains: %.4f s CPU during that pass, %.1f%% of its\n"
                     "  %.4f s wall time; not included above\n", others, 100.0 * others / wall, wall);

        // Machine-readable lines for scripts: one per plug-in, one per chain.
        for (size_t i = 0; i < chain.plugins.size(); ++i)
        {
            const auto& p = *chain.plugins[i];
            const double cpu = static_cast<double> (best->pluginNs[i]) * 1e-9;
            std::printf ("PLUGIN chain=%s index=%zu uri=%s cpu_seconds=%.6f realtime_factor=%.3f latency=%ld\n",
                         chain.request.name.c_str(), i + 1, p.getUri().c_str(), cpu, audioSeconds / cpu,
                         p.hasLatencyPort() ? static_cast<long> (p.latency()) : -1L);
        }

        std::printf ("RESULT chain=%s audio_seconds=%.6f cpu_seconds=%.6f realtime_factor=%.3f\n", chain.request.name.c_str(),
                     audioSeconds, total, audioSeconds / total);

        for (const auto& level : chain.stageLevels)
            if (level.nonFinite > 0)
                return 3;

        return 0;
    }

    int runHost (const Options& options)
    {
        const auto signal = loadSignal (options);

        if (signal.frames() == 0)
            fail ("the input signal is empty");

        if (! options.writeInputPath.empty())
            writeAudioFile (options.writeInputPath, signal.left, signal.right, signal.sampleRate);

        makeLv2PathAbsolute();
        LilvWorld* world = lilv_world_new();
        lilv_world_load_all (world);
        const LilvPlugins* all = lilv_world_get_all_plugins (world);

        UridMap map;
        HostFeatures host (map, signal.sampleRate, options.blockSize);
        int status = 0;

        {
            Vocabulary vocab (world, map);
            std::vector<std::unique_ptr<Chain>> chains;

            for (const auto& request : options.chains)
                chains.push_back (std::make_unique<Chain> (request, world, all, vocab, host, signal.sampleRate, options.blockSize));

            LevelStats inputLevel;
            inputLevel.add (signal.left.data(), static_cast<uint32_t> (signal.frames()));
            inputLevel.add (signal.right.data(), static_cast<uint32_t> (signal.frames()));

            std::printf ("LV2 benchmark host: %.0f Hz, %u-frame blocks, %.3f s stereo %s (%zu frames)\n", signal.sampleRate,
                         options.blockSize, static_cast<double> (signal.frames()) / signal.sampleRate,
                         options.inputPath.empty() ? "demo piece" : options.inputPath.c_str(), signal.frames());
            std::printf ("input peak / RMS: %s dBFS; warm-up %.1f s per chain, best of %d timed passes\n",
                         levelText (inputLevel).c_str(), options.warmUpSeconds, options.repeats);

            // Warm-up: first kernels, lazily allocated tables and the caches settle before timing.
            const size_t warmUpFrames = std::min (signal.frames(), static_cast<size_t> (options.warmUpSeconds * signal.sampleRate));

            for (auto& chain : chains)
                if (warmUpFrames > 0)
                    chain->play (signal, 0, warmUpFrames, 0.0, false, nullptr, nullptr);

            const double clockOverheadNs = measureClockOverheadNs();
            std::printf ("timer: %.0f ns per CPU-clock reading pair, subtracted from every run () measured\n\n", clockOverheadNs);

            runTimedPasses (chains, signal, options, clockOverheadNs);

            for (const auto& chain : chains)
                status = std::max (status, printChainReport (*chain, signal, options));

            chains.clear();
        }

        lilv_world_free (world);
        return status;
    }
} // namespace
} // namespace BenchHost

int main (int argc, char** argv)
{
    try
    {
        return BenchHost::runHost (BenchHost::parseCommandLine (argc, argv));
    }
    catch (const std::exception& e)
    {
        std::fprintf (stderr, "lv2-bench-host: %s\n", e.what());
        return 2;
    }
}
