#pragma once

// Counting the calls a real-time thread must never make: the test binary that links
// BlockingCallInterposer.c replaces the C library's locks, waits, sleeps, file and socket I/O,
// futex waits and heap functions with versions that count each call made on a thread marked as
// real-time, then do what the originals do. Unmarked threads (the message thread, JUCE's timer
// thread, the test itself) are never counted. Calls a library makes inside the C library itself
// do not pass through here; everything the plug-in's code, JUCE and libstdc++ call does.

#include <array>
#include <string>
#include <vector>

#include "helpers/BlockingCallKinds.h"

namespace KelvaneTest
{
/** Marks the calling thread as a real-time thread while alive (nests). */
class ScopedRealtimeThread
{
public:
    ScopedRealtimeThread() { kelvane_mark_realtime_thread (1); }
    ~ScopedRealtimeThread() { kelvane_mark_realtime_thread (0); }

    ScopedRealtimeThread (const ScopedRealtimeThread&) = delete;
    ScopedRealtimeThread& operator= (const ScopedRealtimeThread&) = delete;
};

/** The counts of every kind since the last reset, over all marked threads. */
struct BlockingCallCounts
{
    std::array<long, kelvaneNumKinds> counts {};

    static BlockingCallCounts now()
    {
        BlockingCallCounts c;

        for (int k = 0; k < kelvaneNumKinds; ++k)
            c.counts[static_cast<size_t> (k)] = kelvane_blocking_count (k);

        return c;
    }

    [[nodiscard]] long operator[] (KelvaneBlockingKind kind) const { return counts[static_cast<size_t> (kind)]; }

    /** Locks, waits, sleeps and I/O: everything that can put the thread to sleep. */
    [[nodiscard]] long blocking() const
    {
        long sum = 0;

        for (int k = kelvaneMutexLock; k <= kelvaneThreadJoin; ++k)
            sum += counts[static_cast<size_t> (k)];

        return sum;
    }
};

inline const char* nameOf (int kind)
{
    static const char* const names[] = { "mutex lock", "read/write lock", "spin lock", "condition wait",
                                         "semaphore wait", "futex wait", "sleep or yield", "file or socket I/O",
                                         "thread join", "heap", "try-lock", "other syscall" };
    return kind >= 0 && kind < kelvaneNumKinds ? names[kind] : "?";
}

/** The call stacks of the first counted calls (a few are kept), one text per call. */
std::vector<std::string> recordedCallStacks();

} // namespace KelvaneTest
