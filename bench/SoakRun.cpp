// A long run of music through the chain at 192 kHz in FIR mode, the way a host plays it: blocks of
// 64 samples on an audio thread, at the pace of real time (or as fast as it goes), every parameter
// automated before every block, and the message loop running on the main thread. It checks what
// must hold however long a session lasts: every output sample is finite, blocks of steady
// automation go over five times their median (once the chain is warm) no more often than the
// machine's own outliers explain (denormals, state that grows or work piled into some blocks
// would show there), and the memory the process holds stays flat. A block that follows
// a switch or choice moving (a band switched in or out redesigns its spectrum) is timed apart.
//
//   kelvane_soak [seconds of audio, default 3600] [--unpaced] [--report-every SECONDS]
//
// Block times are the audio thread's CPU time, so that the machine stopping the thread now and
// then (other processes) does not count as the chain's cost; the wall time of the slowest block
// is shown beside it. Some interruptions still count as the thread's own time (an interrupt
// handled on its core, a virtual machine's host taking the core), so after every block the same
// thread also times a fixed piece of arithmetic about as long as the chain's median block: what
// goes over five times its own median there is the machine's doing. The check on the blocks
// therefore asks that the chain's slow blocks be no more frequent than twice the machine's own
// (with ten to spare for short runs); work that piles up in some blocks (a kernel synthesised in
// one go, say), denormals or growing state give many times more.
//
// Prints a report at intervals and a summary, and exits with 1 if a check failed.

#include "DemoPiece.h"
#include "plugin/KelvaneParameters.h"
#include "plugin/KelvaneProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
constexpr double sampleRate = 192000.0;
constexpr int blockSize = 64;
constexpr double warmUpSeconds = 10.0;

/** Block times in bins of 0.05 µs up to 20 ms (longer ones land in the last bin): fixed memory,
    so the record of an hour's blocks does not itself make the process grow. The audio thread adds
    to it and the main thread reads it for its reports, so every count is an atomic. */
class TimeHistogram
{
public:
    static constexpr double binMicroseconds = 0.05;
    static constexpr size_t numBins = 400000;

    void add (double microseconds) noexcept
    {
        const auto bin = static_cast<size_t> (std::max (0.0, microseconds) / binMicroseconds);
        bins[std::min (bin, numBins - 1)].fetch_add (1, std::memory_order_relaxed);
        count.fetch_add (1, std::memory_order_relaxed);

        if (microseconds > longest.load (std::memory_order_relaxed))
            longest.store (microseconds, std::memory_order_relaxed);
    }

    [[nodiscard]] double percentile (double fraction) const noexcept
    {
        const auto wanted = static_cast<unsigned long long> (fraction * static_cast<double> (count.load()));
        unsigned long long seen = 0;

        for (size_t b = 0; b < numBins; ++b)
            if ((seen += bins[b].load (std::memory_order_relaxed)) > wanted)
                return (static_cast<double> (b) + 0.5) * binMicroseconds;

        return longest.load();
    }

    /** Copies the counts of every bin as they are now into `counts` (numBins of them), for
        medianSince; allocates nothing, so that the reports leave the memory flat. */
    void snapshotInto (std::vector<unsigned long long>& counts) const noexcept
    {
        for (size_t b = 0; b < numBins; ++b)
            counts[b] = bins[b].load (std::memory_order_relaxed);
    }

    /** The median of the times added since `earlier` was taken (snapshotInto), so that a report
        shows the latest interval's own median: a chain that slows down as it runs shows there. */
    [[nodiscard]] double medianSince (const std::vector<unsigned long long>& earlier) const noexcept
    {
        unsigned long long total = 0;

        for (size_t b = 0; b < numBins; ++b)
            total += bins[b].load (std::memory_order_relaxed) - earlier[b];

        unsigned long long seen = 0;

        for (size_t b = 0; b < numBins; ++b)
            if ((seen += bins[b].load (std::memory_order_relaxed) - earlier[b]) > total / 2)
                return (static_cast<double> (b) + 0.5) * binMicroseconds;

        return 0.0;
    }

    [[nodiscard]] unsigned long long countAbove (double microseconds) const noexcept
    {
        unsigned long long above = 0;

        for (auto b = static_cast<size_t> (microseconds / binMicroseconds) + 1; b < numBins; ++b)
            above += bins[b].load (std::memory_order_relaxed);

        return above;
    }

    std::vector<std::atomic<unsigned long long>> bins = std::vector<std::atomic<unsigned long long>> (numBins);
    std::atomic<unsigned long long> count { 0 };
    std::atomic<double> longest { 0.0 };
};

double threadCpuMicroseconds() noexcept
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double> (now.tv_sec) * 1.0e6 + static_cast<double> (now.tv_nsec) * 1.0e-3;
}

/** A fixed piece of arithmetic, timed like a block: the machine's own outliers hit it as often
    as they hit the chain, since it runs on the same thread for about as long. */
class ReferenceWork
{
public:
    /** Sets the number of rounds so that one run takes about `microseconds` of CPU time. */
    void calibrate (double microseconds)
    {
        rounds = 64;
        std::vector<double> times;

        for (int attempt = 0; attempt < 201; ++attempt)
            times.push_back (run());

        std::nth_element (times.begin(), times.begin() + 100, times.end());
        rounds = std::max (1, static_cast<int> (std::lround (64.0 * microseconds / std::max (times[100], 0.01))));
    }

    /** Runs the arithmetic once and returns its CPU time in microseconds. */
    double run() noexcept
    {
        const auto start = threadCpuMicroseconds();

        // A resonant two-pole filter driven by a fixed pattern: no memory traffic beyond a few
        // registers, and its state stays in the normal range (no denormals).
        double y1 = state1, y2 = state2;

        for (int r = 0; r < rounds; ++r)
            for (int i = 0; i < 64; ++i)
            {
                const double y = ((i & 1) != 0 ? 0.5 : -0.5) + 1.8 * y1 - 0.9 * y2;
                y2 = y1;
                y1 = y;
            }

        state1 = y1;
        state2 = y2;
        // A result nobody reads would let the compiler drop the loop.
        sink = y1;
        return threadCpuMicroseconds() - start;
    }

private:
    int rounds = 64;
    double state1 = 0.0, state2 = 0.0;
    volatile double sink = 0.0;
};

/** The memory the process holds in RAM, in MiB. */
double residentMebibytes()
{
    long pages = 0, resident = 0;

    if (FILE* statm = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;

        std::fclose (statm);
    }

    return static_cast<double> (resident) * static_cast<double> (sysconf (_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

/** What the audio thread shares with the main thread's reports. */
struct Progress
{
    std::atomic<long long> blocks { 0 }, nonFiniteSamples { 0 };
    std::atomic<double> outputPeak { 0.0 }, longestWallMicroseconds { 0.0 };
    std::atomic<bool> finished { false };
};

/** The automation: every float parameter walks at random, a little each block, as a host's
    automation curves do; every switch and choice flips now and then. "EQ Mode" stays on FIR.
    beforeBlock says whether a switch or choice moved: a band switched in or out of the equaliser
    has its spectrum worked out again at the start of the next block, a one-off cost that the
    steady blocks' check leaves out and the summary shows apart. */
class Automation
{
public:
    explicit Automation (OSK::KelvaneProcessor& p) : processor (p)
    {
        for (int i = 0; i < OSK::numKelvaneParameters; ++i)
        {
            auto* parameter = processor.valueTreeState.getParameter (processor.parameterIds[static_cast<size_t> (i)]);
            parameters.push_back (parameter);
            positions.push_back (parameter->getValue());
        }
    }

    bool beforeBlock()
    {
        bool switched = false;

        for (size_t i = 0; i < parameters.size(); ++i)
        {
            auto* parameter = parameters[i];

            if (static_cast<int> (i) == OSK::EqMode)
                continue;

            if (parameter->isDiscrete())
            {
                // Power stays on most of the time, so that the chain is what is heard.
                const auto oneIn = static_cast<int> (i) == OSK::Power ? 20000 : 3000;

                const auto before = parameter->getValue();

                if (random.nextInt (oneIn) == 0)
                    parameter->setValueNotifyingHost (static_cast<int> (i) == OSK::Power ? (before < 0.5f ? 1.0f : 0.0f)
                                                                                             : random.nextFloat());
                else if (static_cast<int> (i) == OSK::Power && before < 0.5f && random.nextInt (200) == 0)
                    parameter->setValueNotifyingHost (1.0f);

                switched = switched || parameter->getValue() != before;
                continue;
            }

            auto& position = positions[i];
            position = juce::jlimit (0.0f, 1.0f, position + 0.004f * (random.nextFloat() - 0.5f));
            parameter->setValueNotifyingHost (position);
        }

        return switched;
    }

private:
    OSK::KelvaneProcessor& processor;
    std::vector<juce::RangedAudioParameter*> parameters;
    std::vector<float> positions;
    juce::Random random { 20240601 };
};

/** What the command line asks for. */
struct SoakOptions
{
    double seconds = 3600.0;
    double reportEvery = 60.0;
    bool paced = true;
};

SoakOptions parseArguments (int argc, char* argv[])
{
    SoakOptions options;

    for (int a = 1; a < argc; ++a)
    {
        if (std::strcmp (argv[a], "--unpaced") == 0)
            options.paced = false;
        else if (std::strcmp (argv[a], "--report-every") == 0 && a + 1 < argc)
            options.reportEvery = std::atof (argv[++a]);
        else
            options.seconds = std::atof (argv[a]);
    }

    return options;
}

/** The CPU times of the blocks after the warm-up: those of the steady automation, and those that
    follow a switch or choice that moved. */
struct BlockTimes
{
    TimeHistogram steady, switched, reference;
};

/** The audio thread's work: totalBlocks blocks of the music, looped, each after a step of the
    automation, timed and checked, at the pace of real time when `paced`. */
void playBlocks (OSK::KelvaneProcessor& processor, const juce::AudioBuffer<double>& music, long long totalBlocks,
                 long long warmUpBlocks, bool paced, BlockTimes& times, Progress& progress)
{
    const auto musicLength = music.getNumSamples();
    Automation automation (processor);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    int position = 0;
    const auto blockDuration = std::chrono::duration_cast<std::chrono::steady_clock::duration> (
        std::chrono::duration<double> (blockSize / sampleRate));
    auto next = std::chrono::steady_clock::now();

    // The warm-up's block times, whose median the reference work is sized to.
    std::vector<double> warmUpTimes;
    warmUpTimes.reserve (static_cast<size_t> (warmUpBlocks));
    ReferenceWork reference;

    for (long long block = 0; block < totalBlocks; ++block)
    {
        for (int i = 0; i < blockSize; ++i, position = (position + 1) % musicLength)
            for (int c = 0; c < 2; ++c)
                buffer.setSample (c, i, static_cast<float> (music.getSample (c, position)));

        const bool switched = automation.beforeBlock();

        const auto wallStart = std::chrono::steady_clock::now();
        const auto cpuStart = threadCpuMicroseconds();
        processor.processBlock (buffer, midi);
        const auto cpu = threadCpuMicroseconds() - cpuStart;
        const auto wall = std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - wallStart).count();

        double peak = 0.0;
        long long nonFinite = 0;

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
            {
                const auto sample = buffer.getSample (c, i);
                nonFinite += std::isfinite (sample) ? 0 : 1;
                peak = std::max (peak, std::abs (static_cast<double> (sample)));
            }

        if (block < warmUpBlocks)
        {
            warmUpTimes.push_back (cpu);

            if (block + 1 == warmUpBlocks)
            {
                std::nth_element (warmUpTimes.begin(), warmUpTimes.begin() + static_cast<long> (warmUpTimes.size() / 2), warmUpTimes.end());
                reference.calibrate (warmUpTimes[warmUpTimes.size() / 2]);
            }
        }
        else
        {
            (switched ? times.switched : times.steady).add (cpu);
            times.reference.add (reference.run());

            if (wall > progress.longestWallMicroseconds.load())
                progress.longestWallMicroseconds = wall;
        }

        progress.nonFiniteSamples += nonFinite;

        if (peak > progress.outputPeak.load())
            progress.outputPeak = peak;

        progress.blocks = block + 1;

        if (paced)
        {
            next = std::max (next + blockDuration, std::chrono::steady_clock::now() - blockDuration);
            std::this_thread::sleep_until (next);
        }
    }

    progress.finished = true;
}

/** The summary after the run and its three checks; returns whether all of them passed. */
bool printSummary (const BlockTimes& times, const Progress& progress, double residentAfterWarmUp)
{
    const auto& cpuTimes = times.steady;
    const auto median = cpuTimes.percentile (0.5);
    const auto slowBlocks = cpuTimes.countAbove (5.0 * median);
    const auto residentAtEnd = residentMebibytes();
    const auto growth = residentAtEnd - residentAfterWarmUp;
    const auto blockBudget = 1.0e6 * blockSize / sampleRate;

    const auto& referenceTimes = times.reference;
    const auto referenceMedian = referenceTimes.percentile (0.5);
    const auto slowReferences = referenceTimes.countAbove (5.0 * referenceMedian);

    const bool finite = progress.nonFiniteSamples.load() == 0;
    const bool steady = slowBlocks <= 2 * slowReferences + 10;
    const bool flat = growth < 2.0;

    const auto& switchTimes = times.switched;

    std::printf ("\nBlocks: %lld (after the %.0f s warm-up %lld of steady automation, %lld after a switch or choice moved), "
                 "each %.1f us of audio\n", progress.blocks.load(), warmUpSeconds, static_cast<long long> (cpuTimes.count.load()),
                 static_cast<long long> (switchTimes.count.load()), blockBudget);
    std::printf ("CPU time per block of steady automation: median %.2f us (real-time factor %.1f), 99.9%% %.2f us, max %.2f us "
                 "(%.2f x median)\n", median, blockBudget / median, cpuTimes.percentile (0.999), cpuTimes.longest.load(),
                 cpuTimes.longest.load() / median);
    std::printf ("CPU time per block after a switch or choice moved: median %.2f us, max %.2f us (%.2f x the steady median)\n",
                 switchTimes.percentile (0.5), switchTimes.longest.load(), switchTimes.longest.load() / median);
    std::printf ("Max wall time of a block: %.2f us\n", progress.longestWallMicroseconds.load());
    std::printf ("Reference work (the machine's own outliers): median %.2f us, 99.9%% %.2f us, max %.2f us, %llu runs over "
                 "5 x median\n", referenceMedian, referenceTimes.percentile (0.999), referenceTimes.longest.load(), slowReferences);
    std::printf ("Steady blocks over 5 x median: %llu; blocks over half a block's duration (%.1f us): %llu, over all of it: %llu\n",
                 slowBlocks, blockBudget / 2.0, cpuTimes.countAbove (blockBudget / 2.0) + switchTimes.countAbove (blockBudget / 2.0),
                 cpuTimes.countAbove (blockBudget) + switchTimes.countAbove (blockBudget));
    std::printf ("Output: %lld non-finite samples, peak %.4f (%.2f dBFS)\n", progress.nonFiniteSamples.load(),
                 progress.outputPeak.load(), 20.0 * std::log10 (std::max (progress.outputPeak.load(), 1.0e-12)));
    std::printf ("Memory: %.1f MiB after warm-up, %.1f MiB at the end (%+.2f MiB)\n", residentAfterWarmUp, residentAtEnd, growth);
    std::printf ("%s output finite, %s steady blocks over 5 x median no more frequent than the machine's own (%llu against "
                 "%llu of the reference work, at most twice that and 10), %s memory flat (under 2 MiB of growth)\n",
                 finite ? "PASS" : "FAIL", steady ? "PASS" : "FAIL", slowBlocks, slowReferences, flat ? "PASS" : "FAIL");

    return finite && steady && flat;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    const auto options = parseArguments (argc, argv);
    const auto seconds = options.seconds;
    const auto reportEvery = options.reportEvery;
    const auto paced = options.paced;

    if (! (seconds > warmUpSeconds) || ! (reportEvery > 0.0))
    {
        std::fprintf (stderr, "usage: %s [seconds > %.0f] [--unpaced] [--report-every SECONDS]\n", argv[0], warmUpSeconds);
        return 2;
    }

    // Sixteen seconds of the demo music, played round and round.
    const auto music = KelvaneRender::makeDemoPiece (sampleRate, 16.0);

    OSK::KelvaneProcessor processor;
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    auto* mode = processor.valueTreeState.getParameter ("EQ Mode");
    mode->setValueNotifyingHost (mode->getValueForText ("FIR"));

    const auto totalBlocks = static_cast<long long> (seconds * sampleRate / blockSize);
    const auto warmUpBlocks = static_cast<long long> (warmUpSeconds * sampleRate / blockSize);
    // Three histograms of 3 MiB each: on the heap, not the main thread's stack.
    const auto times = std::make_unique<BlockTimes>();
    const auto& cpuTimes = times->steady;
    Progress progress;

    std::printf ("Soak: %.0f s of music at %.0f kHz in blocks of %d, FIR mode, every parameter automated every block, %s\n",
                 seconds, sampleRate / 1000.0, blockSize, paced ? "at the pace of real time" : "as fast as it goes");
    // The medians are the interval's own (the chain's, and the reference work's beside it, so
    // that a slower machine is told apart from a slower chain); the rest cover the whole run.
    std::printf ("%10s %12s %12s %12s %12s %12s %10s\n", "audio (s)", "median (us)", "ref. median", "p99.9 (us)", "max (us)",
                 "max wall", "RSS (MiB)");

    // The counts at the last report, sized before the audio starts.
    std::vector<unsigned long long> blocksBefore (TimeHistogram::numBins), referenceBefore (TimeHistogram::numBins);

    std::thread audio ([&] { playBlocks (processor, music, totalBlocks, warmUpBlocks, paced, *times, progress); });

    // The main thread is the message thread: its loop runs the timers a host's would.
    std::vector<double> residents;
    double nextReport = reportEvery;
    double residentAfterWarmUp = 0.0;


    const auto report = [&] (double audioSeconds)
    {
        const auto resident = residentMebibytes();
        residents.push_back (resident);

        std::printf ("%10.0f %12.2f %12.2f %12.2f %12.2f %12.2f %10.1f\n", audioSeconds, cpuTimes.medianSince (blocksBefore),
                     times->reference.medianSince (referenceBefore), cpuTimes.percentile (0.999), cpuTimes.longest.load(),
                     progress.longestWallMicroseconds.load(), resident);
        cpuTimes.snapshotInto (blocksBefore);
        times->reference.snapshotInto (referenceBefore);
        std::fflush (stdout);
    };

    while (! progress.finished.load())
    {
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            std::this_thread::sleep_for (std::chrono::milliseconds (2));

        const auto audioSeconds = static_cast<double> (progress.blocks.load()) * blockSize / sampleRate;

        if (residentAfterWarmUp == 0.0 && audioSeconds >= warmUpSeconds)
            residentAfterWarmUp = residentMebibytes();

        if (audioSeconds >= nextReport)
        {
            report (audioSeconds);
            nextReport += reportEvery;
        }
    }

    audio.join();
    // The last stretch, unless the last report already covered it.
    const auto finalSeconds = static_cast<double> (progress.blocks.load()) * blockSize / sampleRate;

    if (finalSeconds > nextReport - reportEvery)
        report (finalSeconds);

    return printSummary (*times, progress, residentAfterWarmUp) ? 0 : 1;
}
