#pragma once

// The LV2 benchmark host's command line: which chains of plug-ins to play, with what settings,
// and how to time them.

#include <cstdint>
#include <string>
#include <vector>

namespace BenchHost
{
struct ControlSetting
{
    std::string symbol;
    float value = 0.0f;
};

struct PatchSetting
{
    std::string property;
    float value = 0.0f;
};

struct PluginRequest
{
    std::string uri;
    std::vector<ControlSetting> controls;
    std::vector<PatchSetting> patches;
    std::string preset;
};

struct ChainRequest
{
    std::string name;
    std::vector<PluginRequest> plugins;
};

struct Options
{
    double sampleRate = 44100.0;
    uint32_t blockSize = 512;
    double seconds = 30.0;
    double warmUpSeconds = 3.0;
    int repeats = 3;
    std::string inputPath;
    std::string writeInputPath;
    std::string writeOutputPrefix;
    std::string reportOutputs;
    std::vector<ChainRequest> chains;
};

/** Reports a problem with the command line or a plug-in; main () prints it and exits with 2. */
[[noreturn]] void fail (const std::string& message);

/** Prints the options to standard output. */
void printUsage();

/** Reads the command line; --help prints the usage and exits. Throws on a malformed one. */
Options parseCommandLine (int argc, char** argv);

} // namespace BenchHost
