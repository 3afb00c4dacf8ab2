/*
 * Lets "-" stand for a pipe by swapping it for files in a scratch folder. The constructor copies
 * standard input into one file and points the output option at another. After a successful render,
 * sendOutput copies that output file to standard output. The destructor removes the folder.
 * scratchFolder creates the folder on first use, so input and output share it.
 */
#include "StandardStreams.h"

#include "RenderError.h"

#include <array>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace KelvaneRender
{
namespace
{
    [[noreturn]] void fail (const juce::String& message) { throw RenderError (message.toStdString()); }
} // namespace

StandardStreams::StandardStreams (RenderOptions& options)
{
    const bool readsInput = options.inputs.contains ("-");
    const bool writesOutput = options.output == "-";

    if (! readsInput && ! writesOutput)
        return;

    if (options.outputFolder.isNotEmpty())
        fail ("\"-\" (standard input or output) works with one file, kelvane-render IN OUT, not with --out-dir");

    if (readsInput)
    {
        if (isatty (fileno (stdin)) != 0)
            fail ("- as input reads a WAV, AIFF or FLAC file from standard input, which is a terminal here");

        // The name also seeds the dither: the same piped audio dithers the same way every time.
        const auto input = scratchFolder().getChildFile ("standard-input.wav");
        juce::FileOutputStream copy (input);
        std::array<char, 65536> buffer {};
        size_t got = 0;

        // fread returns 0 both at end of input and on error; the ferror check after the loop tells
        // them apart.
        while ((got = std::fread (buffer.data(), 1, buffer.size(), stdin)) > 0)
            if (! copy.write (buffer.data(), got))
                fail ("standard input: cannot be kept in " + folder.getFullPathName() + " (" + copy.getStatus().getErrorMessage() + ")");

        if (std::ferror (stdin) != 0)
            fail ("standard input: cannot be read");

        // Flushed before the option names the file, so the renderer reads every byte that was
        // piped in.
        copy.flush();
        options.inputs.set (options.inputs.indexOf ("-"), input.getFullPathName());
    }

    if (writesOutput)
    {
        // A reader that goes away should give an error message and a clean exit, not a kill.
        std::signal (SIGPIPE, SIG_IGN);

        // Setting output here is what makes writesStandardOutput true.
        output = scratchFolder().getChildFile ("standard-output.wav");
        options.output = output.getFullPathName();
    }
}

StandardStreams::~StandardStreams()
{
    // A default File means no "-" was used and no folder was made.
    if (folder != juce::File())
        folder.deleteRecursively();
}

juce::File StandardStreams::scratchFolder()
{
    if (folder == juce::File())
    {
        // The process id in the name and a child name that does not exist yet keep concurrent runs
        // from sharing a folder.
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getNonexistentChildFile ("kelvane-render-" + juce::String (static_cast<int> (getpid())), "", false);

        if (const auto created = folder.createDirectory(); created.failed())
            fail ("cannot create a scratch folder for standard input or output (" + created.getErrorMessage() + ")");
    }

    return folder;
}

void StandardStreams::sendOutput() const
{
    juce::FileInputStream rendered (output);

    if (! rendered.openedOk())
        fail ("standard output: the rendered file is missing");

    std::array<char, 65536> buffer {};

    while (! rendered.isExhausted())
    {
        const auto got = rendered.read (buffer.data(), static_cast<int> (buffer.size()));

        // A read of 0 or less before the stream is exhausted is treated as a failure, so the loop
        // cannot spin.
        if (got <= 0 || std::fwrite (buffer.data(), 1, static_cast<size_t> (got), stdout) != static_cast<size_t> (got))
            fail ("standard output: cannot be written (pipe closed?)");
    }

    // stdout is buffered, so a closed pipe may only show here. With SIGPIPE ignored, it shows as
    // an error rather than a kill.
    if (std::fflush (stdout) != 0)
        fail ("standard output: cannot be written (pipe closed?)");
}

} // namespace KelvaneRender
