/*
 * A signal handler records the first interrupting signal in a lock-free atomic. The render code
 * polls it through wasInterrupted or throwIfInterrupted, and the exit status is derived from the
 * same value.
 */
#include "Interruption.h"

#include "RenderError.h"

#include <atomic>
#include <csignal>

namespace KelvaneRender
{
namespace
{
    std::atomic<int> interruptingSignal { 0 };
    static_assert (std::atomic<int>::is_always_lock_free, "the signal is recorded from a signal handler");

    void onInterrupt (int signalNumber)
    {
        int none = 0;
        // Only the first signal is recorded; a later, different signal does not replace it, so the
        // exit status reflects the first one.
        interruptingSignal.compare_exchange_strong (none, signalNumber);

        // The next signal takes the default action, so a stuck program can still be stopped.
        std::signal (signalNumber, SIG_DFL);
    }
} // namespace

void installInterruptHandlers()
{
    std::signal (SIGINT, onInterrupt);
    std::signal (SIGTERM, onInterrupt);
    std::signal (SIGHUP, onInterrupt);
}

bool wasInterrupted() noexcept
{
    return interruptingSignal.load() != 0;
}

int interruptedExitStatus() noexcept
{
    const auto signalNumber = interruptingSignal.load();
    return signalNumber != 0 ? 128 + signalNumber : 0;
}

void throwIfInterrupted (const juce::File& file)
{
    if (wasInterrupted())
        throw RenderError ((file.getFullPathName() + ": interrupted, nothing written").toStdString(), "interrupted");
}

} // namespace KelvaneRender
