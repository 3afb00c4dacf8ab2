/*
 * Checks SlidingWindowMax against a brute-force maximum over the same samples. For each window
 * length, every output must equal the largest of the last `length` inputs, whether samples come
 * one push at a time or as in-place runs of random length. Both windows are prepared for the
 * largest length, 1152, before reset sets the length actually tested. A second test shows that
 * reset drops samples pushed before it.
 */
#include "osk_dsp/SlidingWindowMax.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

using OSK::DSP::SlidingWindowMax;

namespace
{
/** Falling runs, rising runs, repeats and noise: every way a window's maximum can move. */
std::vector<double> testValues (int count)
{
    // The fixed seed keeps the sequence the same from run to run, and with it the index of any
    // failing sample.
    std::mt19937 random (7);
    std::vector<double> values;

    for (int n = 0; n < count; ++n)
    {
        // The phase advances every 500 samples through noise, falling ramp, rising ramp and
        // constant, so 20000 samples go through all four ten times.
        const int phase = (n / 500) % 4;
        // A value is drawn on every sample, even where the phase replaces it, so the noise in
        // phase 0 never depends on the other phases.
        double value = std::uniform_real_distribution<double> (0.0, 1.0) (random);

        if (phase == 1)
            value = 1.0 - (n % 500) / 500.0;
        else if (phase == 2)
            value = (n % 500) / 500.0;
        else if (phase == 3)
            value = 0.5;

        values.push_back (value);
    }

    return values;
}
} // namespace

TEST (SlidingWindowMax, EqualsTheLargestOfTheWindowScannedInFull)
{
    const auto values = testValues (20000);
    std::mt19937 random (11);

    for (const int length : { 1, 2, 3, 132, 576, 1152 })
    {
        // One window pushed a value at a time, one in runs of random length (in place, as the
        // limiter does), the empty run included.
        SlidingWindowMax single, blocks;

        for (auto* window : { &single, &blocks })
        {
            window->prepare (1152);
            window->reset (length);
        }

        std::vector<double> fromBlocks (values);

        for (size_t start = 0; start < values.size();)
        {
            // Runs of 0 to 700 samples fall both below and above most of the window lengths and
            // include empty runs; the last run is clipped to what remains.
            const auto run = std::min (values.size() - start, static_cast<size_t> (std::uniform_int_distribution<int> (0, 700) (random)));
            // The same pointer is passed as input and output, so the run's maxima overwrite its
            // samples in place.
            blocks.pushBlock (fromBlocks.data() + start, fromBlocks.data() + start, static_cast<int> (run));
            start += run;
        }

        for (size_t n = 0; n < values.size(); ++n)
        {
            // The window for sample n holds at most `length` samples ending at n: with length 3 it
            // starts at 0 for n = 1 and at 3 for n = 5.
            const auto first = values.begin() + static_cast<std::ptrdiff_t> (n + 1 > static_cast<size_t> (length) ? n + 1 - static_cast<size_t> (length) : 0);
            const double expected = *std::max_element (first, values.begin() + static_cast<std::ptrdiff_t> (n + 1));

            // push returns the maximum of the window after adding the sample.
            ASSERT_EQ (single.push (values[n]), expected) << "length " << length << ", sample " << n;
            ASSERT_EQ (fromBlocks[n], expected) << "in runs, length " << length << ", sample " << n;
        }
    }
}

TEST (SlidingWindowMax, ResetForgetsTheHistory)
{
    SlidingWindowMax window;
    window.prepare (8);
    window.reset (8);
    window.push (5.0);
    // A 4-sample window would still hold the 5.0, so a push of 1.0 that returns 1.0 shows that
    // reset cleared it.
    window.reset (4);
    EXPECT_EQ (window.push (1.0), 1.0);
}
