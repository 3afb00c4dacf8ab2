/*
 * Times a chain block by block. play () copies each block of the signal into the first stage's
 * buffers, runs every plug-in in turn and sums the nanoseconds each run () reports. Afterwards it
 * subtracts the clock overhead measured by measureClockOverheadNs, once per block for each
 * plug-in. It also reads the process, thread and wall clocks around the whole pass.
 */
#include "Chain.h"

#include <algorithm>
#include <cmath>

namespace BenchHost
{
int64_t nowNs (clockid_t clock)
{
    timespec t {};
    clock_gettime (clock, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

double measureClockOverheadNs()
{
    double best = std::numeric_limits<double>::infinity();

    for (int batch = 0; batch < 5; ++batch)
    {
        constexpr int count = 20000;
        int64_t sum = 0;

        for (int i = 0; i < count; ++i)
        {
            timespec start {}, end {};
            clock_gettime (CLOCK_THREAD_CPUTIME_ID, &start);
            clock_gettime (CLOCK_THREAD_CPUTIME_ID, &end);
            sum += (end.tv_sec - start.tv_sec) * 1000000000LL + (end.tv_nsec - start.tv_nsec);
        }

        best = std::min (best, static_cast<double> (sum) / count);
    }

    return best;
}

PassResult Chain::play (const StereoSignal& signal, size_t begin, size_t end, double clockOverheadNs, bool observe,
                        std::vector<float>* outLeft, std::vector<float>* outRight)
{
    PassResult result;
    result.pluginNs.assign (plugins.size(), 0);

    if (observe)
    {
        for (auto& p : plugins)
            p->clearObservations();

        // Observations and levels are reset at the start of an observed pass, so they cover that
        // pass only.
        std::fill (stageLevels.begin(), stageLevels.end(), LevelStats {});
    }

    const int64_t process0 = nowNs (CLOCK_PROCESS_CPUTIME_ID);
    const int64_t thread0 = nowNs (CLOCK_THREAD_CPUTIME_ID);
    const int64_t wall0 = nowNs (CLOCK_MONOTONIC);

    for (size_t frame = begin; frame < end; frame += block)
    {
        const uint32_t n = static_cast<uint32_t> (std::min<size_t> (block, end - frame));
        std::copy_n (signal.left.data() + frame, n, buffers[0].data());
        std::copy_n (signal.right.data() + frame, n, buffers[1].data());

        for (size_t i = 0; i < plugins.size(); ++i)
        {
            result.pluginNs[i] += plugins[i]->run (n);

            if (observe)
            {
                plugins[i]->observeOutputs();
                // Stage i's output is buffers 2i+2 and 2i+3, which are also stage i+1's input, as
                // the constructor connected them.
                stageLevels[i].add (buffers[2 * i + 2].data(), n);
                stageLevels[i].add (buffers[2 * i + 3].data(), n);
            }
        }

        if (outLeft != nullptr)
        {
            // Index 2 × plugins.size() is the last stage's output; the out vectors must hold end −
            // begin samples.
            const size_t last = 2 * plugins.size();
            std::copy_n (buffers[last].data(), n, outLeft->data() + (frame - begin));
            std::copy_n (buffers[last + 1].data(), n, outRight->data() + (frame - begin));
        }
    }

    // The short last block counts as a run: 1000 frames at block 512 give 2 runs per plug-in, so
    // twice the overhead is taken from each plug-in's total, floored at zero.
    const double blocks = std::ceil (static_cast<double> (end - begin) / block);

    for (auto& ns : result.pluginNs)
        ns = std::max<int64_t> (0, ns - static_cast<int64_t> (std::llround (blocks * clockOverheadNs)));

    result.wallNs = nowNs (CLOCK_MONOTONIC) - wall0;
    result.mainThreadNs = nowNs (CLOCK_THREAD_CPUTIME_ID) - thread0;
    result.processNs = nowNs (CLOCK_PROCESS_CPUTIME_ID) - process0;

    for (auto ns : result.pluginNs)
        result.totalNs += ns;

    return result;
}

} // namespace BenchHost
