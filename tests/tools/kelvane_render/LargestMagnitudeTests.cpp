#include "LargestMagnitude.h"

#include <gtest/gtest.h>

#include <vector>

using namespace KelvaneRender;

// The meters walk runs of any length, so the largest magnitude must be found wherever it sits:
// in each of the four interleaved lanes, in the samples left over after the last full group of
// four, negative or positive, and the floor must hold where every sample lies under it.
TEST (LargestMagnitude, FindsTheLargestWhereverItSitsForEveryLength)
{
    for (size_t length = 1; length <= 11; ++length)
    {
        for (size_t at = 0; at < length; ++at)
        {
            for (const double sign : { 1.0, -1.0 })
            {
                std::vector<double> samples (length);

                for (size_t i = 0; i < length; ++i)
                    samples[i] = (i % 2 == 0 ? 0.25 : -0.3) + 0.01 * static_cast<double> (i);

                samples[at] = sign * 0.9;

                SCOPED_TRACE (testing::Message() << "length " << length << ", largest at " << at << ", sign " << sign);
                EXPECT_EQ (largestMagnitude (samples.data(), length), 0.9);
                EXPECT_EQ (largestMagnitude (samples.data(), length, 0.5), 0.9);
                EXPECT_EQ (largestMagnitude (samples.data(), length, 1.5), 1.5);
            }
        }
    }
}

TEST (LargestMagnitude, AnEmptyRunGivesTheFloor)
{
    const double sample = -1.0;
    EXPECT_EQ (largestMagnitude (&sample, 0), 0.0);
    EXPECT_EQ (largestMagnitude (&sample, 0, 0.25), 0.25);
}
