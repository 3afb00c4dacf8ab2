#pragma once

#include "RenderOptions.h"

#include <juce_core/juce_core.h>

namespace KelvaneRender
{
/** Lets "-" stand for standard input or output, as in a pipe: `... | kelvane-render - - | ...`.
    The renderer reads its input once per pass and writes its output only when the file is
    complete, so a piped input is first copied to a file of its own, and the output is rendered
    to one and copied to standard output when, and only when, the render succeeded. Both files
    live in a scratch folder that goes with this object.
*/
class StandardStreams
{
public:
    /** Puts scratch files in place of "-" in the options; throws RenderError when "-" is used
        where a pipe cannot serve (with --out-dir, or standard input from a terminal). */
    explicit StandardStreams (RenderOptions& options);
    ~StandardStreams();

    /** True when the output goes to standard output: everything printed then goes to standard error. */
    [[nodiscard]] bool writesStandardOutput() const noexcept { return output != juce::File(); }

    /** Copies the rendered file to standard output; throws RenderError if the pipe fails. */
    void sendOutput() const;

private:
    juce::File scratchFolder();

    juce::File folder;
    juce::File output;

    JUCE_DECLARE_NON_COPYABLE (StandardStreams)
};

} // namespace KelvaneRender
