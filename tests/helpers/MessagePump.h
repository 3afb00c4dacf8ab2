#pragma once

// Runs JUCE's message loop on the test's thread (the message thread of the test binaries) for a
// while, so that timers and asynchronous updates fire as they do in a host. The core library is
// built without modal loops, so MessageManager::runDispatchLoopUntil is not there; this does the
// same through the function it uses.

#include <juce_events/juce_events.h>

#include <chrono>
#include <thread>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace KelvaneTest
{
/** Dispatches the messages that are due for about the given time (message thread). */
inline void pumpMessages (int milliseconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);

    do
    {
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    } while (std::chrono::steady_clock::now() < end);
}
} // namespace KelvaneTest
