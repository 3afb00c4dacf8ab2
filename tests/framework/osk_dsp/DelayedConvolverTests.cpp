/*
 * Checks DelayedConvolver, whose output lags its input by a fixed delay, against a direct sum over
 * the full input history. The parameterised run calls prepare, kernel installs, reset, skip and
 * process in random order. Each install is either setKernel, or beginKernel then some
 * prepareKernelStep calls then commitKernel. Each output is compared with firSample over the
 * inputs due delay samples back, under the kernel current at that moment. Further tests check the
 * block size chosen from kernel length and delay, that running does not allocate, and that the
 * block forms of process and skip give the same bits as one call per input.
 */
#include "osk_dsp/DelayedConvolver.h"

#include "helpers/AllocationCounter.h"
#include "support/FirSample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

using OSK::DSP::DelayedConvolver;

namespace
{
using Random = std::mt19937_64;

double uniform (Random& random, double low, double high) { return std::uniform_real_distribution<double> (low, high) (random); }
// Inclusive at both ends, unlike uniform above, which is [low, high).
int uniformInt (Random& random, int low, int high) { return std::uniform_int_distribution<int> (low, high) (random); }

/** White taps under a decaying envelope with a gain of up to ±24 dB, the level range of the
    equaliser's kernels. */
std::vector<double> makeKernel (Random& random, int length)
{
    std::vector<double> kernel (static_cast<size_t> (length));
    // Over the whole kernel the envelope falls by 0.5 to 8 nepers, so the last tap's envelope is
    // between e^−0.5 and e^−8.
    const double decay = uniform (random, 0.5, 8.0) / length;
    // Dividing by √length keeps the sum of squared taps from growing with the kernel length.
    const double gain = std::pow (10.0, uniform (random, -24.0, 24.0) / 20.0) / std::sqrt (length);

    for (int i = 0; i < length; ++i)
        kernel[static_cast<size_t> (i)] = gain * uniform (random, -1.0, 1.0) * std::exp (-decay * i);

    return kernel;
}

struct Case
{
    const char* name;
    int maximumLength;
    int delay;
    int blockSize;
    std::vector<int> lengths; // the kernel lengths drawn from
    // Each sample installs a new kernel with probability 1/(switchEvery + 1).
    int switchEvery; // on average; 0: one kernel for the whole run
    // Each sample starts a rest with probability 1/(samples/rests + 1), if no rest is under way.
    int rests; // times the convolution rests (inputs skipped) and resumes
    int resets;
    int samples;
};

// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo (const Case& c, std::ostream* stream) { *stream << c.name; }

class DelayedConvolverMatchesTheDirectSum : public testing::TestWithParam<Case>
{
};

} // namespace

TEST_P (DelayedConvolverMatchesTheDirectSum, OverARandomisedRun)
{
    const auto& c = GetParam();
    // The seed mixes in maximumLength and delay, so each case gets its own reproducible stream.
    Random random (0x5eed + static_cast<unsigned> (c.maximumLength * 31 + c.delay));
    DelayedConvolver convolver;
    convolver.prepare (c.maximumLength, c.delay, c.blockSize);
    // The block size used may differ from the one asked for, but never exceeds the delay:
    // BlockCappedByDelay asks for 512 with a delay of 100.
    ASSERT_LE (convolver.getBlockSize(), c.delay);

    // Every input, zeros before the first, so the direct sum can look back as far as it likes.
    const size_t lead = static_cast<size_t> (c.delay + c.maximumLength);
    // history begins with delay + maximumLength zeros, so newestDue + 1 − length never points
    // before its start.
    std::vector<double> history (lead, 0.0);
    std::vector<double> kernel;

    auto install = [&] (bool spread)
    {
        // Picks one of c.lengths at random and draws a fresh kernel of that length.
        kernel = makeKernel (random, c.lengths[static_cast<size_t> (uniformInt (random, 0, static_cast<int> (c.lengths.size()) - 1))]);
        const int length = static_cast<int> (kernel.size());

        if (spread)
        {
            convolver.beginKernel (kernel.data(), length);

            for (int steps = uniformInt (random, 0, 3); steps > 0; --steps)
                convolver.prepareKernelStep();

            // The reference switches to kernel right away, so the committed kernel must apply from
            // the very next output.
            convolver.commitKernel();
        }
        else
        {
            convolver.setKernel (kernel.data(), length);
        }
    };

    install (false);

    int restLeft = 0;
    double worst = 0.0, peak = 0.0;
    double level = 1.0;

    for (int n = 0; n < c.samples; ++n)
    {
        // Kernels change anywhere: at block starts, in the middle, twice before one output.
        if (c.switchEvery > 0 && uniformInt (random, 0, c.switchEvery) == 0)
        {
            // Half the installs are immediate and half are spread.
            install (uniformInt (random, 0, 1) == 0);

            // One time in four a spread install follows at once, replacing a kernel that has not
            // produced any output yet.
            if (uniformInt (random, 0, 3) == 0)
                install (true);
        }

        if (c.resets > 0 && uniformInt (random, 0, c.samples / c.resets) == 0)
        {
            convolver.reset();
            // Zeroing the last lead inputs makes the reference forget the history the reset
            // convolver has lost.
            std::fill (history.end() - static_cast<std::ptrdiff_t> (lead), history.end(), 0.0);
        }

        // A rest lasts from 1 to 3·maximumLength inputs.
        if (restLeft == 0 && c.rests > 0 && uniformInt (random, 0, c.samples / c.rests) == 0)
            restLeft = uniformInt (random, 1, 3 * c.maximumLength);

        // Loud and quiet noise, and silence.
        if (n % 1000 == 0)
            level = uniformInt (random, 0, 4) == 0 ? 0.0 : std::pow (10.0, uniform (random, -4.0, 0.0));

        // The level is 0 one time in five; otherwise it lies between 10^−4 and 1, and it changes
        // every 1000 samples.
        const double x = level * uniform (random, -1.0, 1.0);
        history.push_back (x);
        peak = std::max (peak, std::abs (x));

        if (restLeft > 0)
        {
            // x is already in history, so the outputs after the rest depend on skip having stored
            // it.
            convolver.skip (x);
            --restLeft;
            continue;
        }

        const double y = convolver.process (x);
        const auto length = static_cast<std::ptrdiff_t> (kernel.size());
        // The input due now: delay samples older than x.
        const double* newestDue = history.data() + history.size() - 1 - c.delay;
        const double expected = OSK::DSP::firSample (kernel.data(), newestDue + 1 - length, static_cast<int> (length));
        worst = std::max (worst, std::abs (y - expected));
    }

    // The bound scales with the loudest input seen, so quiet stretches and silence do not set it.
    EXPECT_LT (worst, 1e-12 * peak) << "block " << convolver.getBlockSize();
}

// The rows mix the product's sizes with edge cases. These include a delay equal to the block, a
// block capped by the delay, kernel lengths around the block size, and a long kernel that never
// changes.
INSTANTIATE_TEST_SUITE_P (
    Cases,
    DelayedConvolverMatchesTheDirectSum,
    testing::Values (
        // name                      max   delay  B    lengths                      switch rests resets samples
        Case { "EqualiserAt44k",      769,  1153,  512, { 769 },                     769,   0,    0,     30000 },
        Case { "EqualiserAt96k",      1537, 769,   512, { 1537 },                    1537,  4,    0,     40000 },
        Case { "DelayEqualsBlock",    300,  256,   256, { 300, 1, 256, 257 },        200,   6,    2,     30000 },
        Case { "BlockCappedByDelay",  200,  100,   512, { 200, 64, 65 },             50,    6,    2,     20000 },
        Case { "SwitchesEverywhere",  769,  1153,  64,  { 769, 1, 63, 64, 65, 500 }, 20,    10,   3,     30000 },
        Case { "SteadyLongKernel",    3073, 600,   512, { 3073 },                    0,     3,    0,     30000 }),
    [] (const testing::TestParamInfo<Case>& param) { return std::string (param.param.name); });

// In these four pairs the result never exceeds 512 or the delay, and a delay of 1 gives 0.
TEST (DelayedConvolver, ChoosesTheLargestBlockTheDelayAllows)
{
    EXPECT_EQ (DelayedConvolver::chooseBlockSize (769, 1153), 512);
    EXPECT_EQ (DelayedConvolver::chooseBlockSize (1537, 769), 512);
    EXPECT_EQ (DelayedConvolver::chooseBlockSize (1537, 300), 256);
    EXPECT_EQ (DelayedConvolver::chooseBlockSize (3073, 1), 0);
}

TEST (DelayedConvolver, RunsWithoutAllocating)
{
    DelayedConvolver convolver;
    // Setup allocations happen before counting starts.
    convolver.prepare (769, 1153, 512);
    std::vector<double> kernel (769, 0.001);

    const KelvaneTest::ScopedAllocationCounter counter;

    for (int n = 0; n < 5000; ++n)
    {
        // The kernel is replaced every 700 samples.
        if (n % 700 == 3)
            convolver.setKernel (kernel.data(), 769);

        // 300 inputs out of every 1900 are skipped rather than processed.
        if (n % 1900 < 300)
            convolver.skip (0.5);
        else
            (void) convolver.process (0.5);
    }

    // reset is counted too.
    convolver.reset();
    EXPECT_EQ (counter.count(), 0);
}

TEST (DelayedConvolver, RunsOfInputsGiveTheSameBitsAsOneCallPerInput)
{
    Random random (11);
    DelayedConvolver single, runs;

    for (auto* convolver : { &single, &runs })
        convolver->prepare (769, 1153, 512);

    std::vector<double> in (700), outSingle (700), outRuns (700);

    for (int round = 0; round < 200; ++round)
    {
        // Between runs: sometimes a new kernel, mid-block or not.
        if (uniformInt (random, 0, 3) == 0)
        {
            const auto kernel = makeKernel (random, uniformInt (random, 1, 769));

            for (auto* convolver : { &single, &runs })
                convolver->setKernel (kernel.data(), static_cast<int> (kernel.size()));
        }

        const int count = uniformInt (random, 0, 700);
        // One run in five is skipped instead of processed.
        const bool resting = uniformInt (random, 0, 4) == 0;

        for (int i = 0; i < count; ++i)
            in[static_cast<size_t> (i)] = uniform (random, -1.0, 1.0);

        for (int i = 0; i < count; ++i)
        {
            if (resting)
                single.skip (in[static_cast<size_t> (i)]);
            else
                outSingle[static_cast<size_t> (i)] = single.process (in[static_cast<size_t> (i)]);
        }

        // The block calls must leave the same state as the per-input calls; later rounds' outputs
        // check that.
        if (resting)
            runs.skip (in.data(), count);
        else
            runs.process (in.data(), outRuns.data(), count);

        // Resting rounds produce no output, so nothing is compared until the next processing
        // round.
        for (int i = 0; i < (resting ? 0 : count); ++i)
            ASSERT_EQ (outRuns[static_cast<size_t> (i)], outSingle[static_cast<size_t> (i)]) << "round " << round << ", input " << i;
    }
}
