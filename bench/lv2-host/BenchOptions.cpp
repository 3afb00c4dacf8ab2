/*
 * Turns the command line into Options in one pass over argv. --chain starts a chain, --plugin
 * appends a plug-in to the current chain (starting one if needed), and --preset, --patch and
 * SYMBOL=VALUE attach to the latest plug-in. Numbers go through a strict parser, and every problem
 * ends in fail (), which throws std::runtime_error. checkOptions runs last, so limits that depend
 * on the whole line are checked on the finished result.
 */
#include "BenchOptions.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace BenchHost
{
// The message becomes the exception's what (); nothing is printed here.
[[noreturn]] void fail (const std::string& message)
{
    throw std::runtime_error (message);
}

void printUsage()
{
    std::puts (
        "usage: lv2-bench-host [options] [--chain NAME] --plugin URI [SYMBOL=VALUE ...]\n"
        "                      [--preset LABEL] [--patch PROPERTY_URI=VALUE] [--plugin ...] [--chain ...]\n"
        "\n"
        "Each --chain starts a chain of plug-ins run in series; each --plugin adds one to it.\n"
        "SYMBOL=VALUE sets a control input port, --preset restores a preset by its label,\n"
        "--patch sends a patch:Set message with a float value in the very first block.\n"
        "\n"
        "options:\n"
        "  --rate HZ             sample rate of the generated signal (default 44100)\n"
        "  --block N             frames per run () call (default 512)\n"
        "  --seconds S           length of the generated signal (default 30)\n"
        "  --input FILE.wav      play this stereo WAV instead of the generated signal\n"
        "  --write-input F.wav   write the signal that is played (32-bit float)\n"
        "  --write-output PFX    write each chain's output to PFX<chain>.wav (last repeat)\n"
        "  --warm-up S           seconds played through every chain before timing (default 3)\n"
        "  --repeats N           timed passes over the whole file per chain (default 3)\n"
        "  --report-outputs RE   print min/max of control outputs and patch:Set properties\n"
        "                        whose symbol or name matches this regular expression\n");
}

namespace
{
// Rejects empty text, trailing characters (strtod stops '512k' at 'k'), and infinities or NaN. The
// argument what names the value in the message. Leading whitespace passes, since strtod skips it.
double parseNumber (const std::string& text, const char* what)
{
    char* end = nullptr;
    const double value = std::strtod (text.c_str(), &end);

    if (text.empty() || end == nullptr || *end != '\0' || ! std::isfinite (value))
        fail (std::string ("invalid ") + what + ": '" + text + "'");

    return value;
}

/** A NAME=VALUE setting of a control port or a patch property, split at its last '='. */
struct NamedValue
{
    std::string name;
    float value;
};

NamedValue parseSetting (const std::string& setting)
{
    // Splitting at the last '=' keeps names that contain '=' whole: 'a=b=0.5' gives the name 'a=b'
    // and the value 0.5. An '=' at the start leaves no name and fails, and one at the end leaves
    // an empty number, which parseNumber rejects.
    const auto equals = setting.rfind ('=');

    if (equals == std::string::npos || equals == 0)
        fail ("expected NAME=VALUE, got '" + setting + "'");

    const std::string name = setting.substr (0, equals);
    const float value = static_cast<float> (parseNumber (setting.substr (equals + 1), name.c_str()));
    return { name, value };
}

/** Adds an empty plug-in to the chain being built, first starting a chain named after its
    number when no --chain came before. */
PluginRequest& addPlugin (Options& options, ChainRequest*& chain)
{
    // The default name counts existing chains, so a first plug-in with no --chain before it lands
    // in 'chain1'.
    if (chain == nullptr)
    {
        options.chains.push_back ({ "chain" + std::to_string (options.chains.size() + 1), {} });
        // chain points into options.chains, so it is taken again after every push_back, which may
        // move the vector's elements.
        chain = &options.chains.back();
    }

    chain->plugins.push_back ({});
    return chain->plugins.back();
}

/** Options that no run can work with: no chain, a chain without plug-ins, a block size, repeat
    count or rate out of range. */
void checkOptions (const Options& options)
{
    if (options.chains.empty())
        fail ("no plug-in given (try --help)");

    for (const auto& c : options.chains)
        if (c.plugins.empty())
            fail ("chain '" + c.name + "' has no plug-in");

    if (options.blockSize < 1 || options.blockSize > 65536)
        fail ("the block size must be between 1 and 65536");

    if (options.repeats < 1)
        fail ("at least one repeat is needed");

    if (options.sampleRate < 8000.0 || options.sampleRate > 768000.0)
        fail ("unsupported sample rate");
}
} // namespace

Options parseCommandLine (int argc, char** argv)
{
    Options options;
    ChainRequest* chain = nullptr;
    PluginRequest* plugin = nullptr;

    // next consumes the following argument and advances i, so the main loop skips it. At the end
    // of argv it fails, naming the option that needed a value.
    const auto next = [&] (int& i) -> std::string
    {
        if (i + 1 >= argc)
            fail (std::string ("missing value after ") + argv[i]);

        return argv[++i];
    };

    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];

        if (arg == "--help" || arg == "-h")
        {
            printUsage();
            // Exits as soon as it is read, before checkOptions, so a line with no plug-in still
            // shows the usage.
            std::exit (0);
        }
        else if (arg == "--rate")
            options.sampleRate = parseNumber (next (i), "rate");
        else if (arg == "--block")
            options.blockSize = static_cast<uint32_t> (parseNumber (next (i), "block size"));
        else if (arg == "--seconds")
            options.seconds = parseNumber (next (i), "length");
        else if (arg == "--warm-up")
            options.warmUpSeconds = parseNumber (next (i), "warm-up");
        else if (arg == "--repeats")
            options.repeats = static_cast<int> (parseNumber (next (i), "repeat count"));
        else if (arg == "--input")
            options.inputPath = next (i);
        else if (arg == "--write-input")
            options.writeInputPath = next (i);
        else if (arg == "--write-output")
            options.writeOutputPrefix = next (i);
        else if (arg == "--report-outputs")
            options.reportOutputs = next (i);
        else if (arg == "--chain")
        {
            options.chains.push_back ({ next (i), {} });
            chain = &options.chains.back();
            plugin = nullptr;
        }
        else if (arg == "--plugin")
        {
            plugin = &addPlugin (options, chain);
            plugin->uri = next (i);
        }
        else if (arg == "--preset" || arg == "--patch" || arg.find ('=') != std::string::npos)
        {
            // Settings before the first --plugin, or right after a --chain, have no plug-in to
            // attach to.
            if (plugin == nullptr)
                fail ("'" + arg + "' must follow a --plugin URI");

            if (arg == "--preset")
            {
                plugin->preset = next (i);
                continue;
            }

            // --patch reads its NAME=VALUE from the next argument, while a bare setting is the
            // argument itself. Both go through the same split.
            const auto setting = parseSetting (arg == "--patch" ? next (i) : arg);

            if (arg == "--patch")
                plugin->patches.push_back ({ setting.name, setting.value });
            else
                plugin->controls.push_back ({ setting.name, setting.value });
        }
        else
            fail ("unknown argument '" + arg + "' (try --help)");
    }

    // Checked once at the end; a --chain followed by no --plugin, for example, fails here.
    checkOptions (options);
    return options;
}

//==============================================================================

} // namespace BenchHost
