#pragma once

#include <juce_core/juce_core.h>

namespace KelvaneRender
{
/** Lets Ctrl-C (SIGINT), SIGTERM and a closed terminal (SIGHUP) stop a render cleanly: the
    running passes notice, throw, and remove their temporary files. A second signal ends the
    program at once. */
void installInterruptHandlers();

/** True once an interrupt arrived. */
[[nodiscard]] bool wasInterrupted() noexcept;

/** The exit status a shell expects of a program a signal stopped, 128 + the signal's number
    (130 for Ctrl-C, 143 for SIGTERM, 129 for SIGHUP); 0 before any interrupt. */
[[nodiscard]] int interruptedExitStatus() noexcept;

/** Throws RenderError ("FILE: interrupted, nothing written") once an interrupt arrived. */
void throwIfInterrupted (const juce::File& file);

} // namespace KelvaneRender
