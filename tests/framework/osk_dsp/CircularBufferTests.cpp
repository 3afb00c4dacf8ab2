#include "osk_dsp/CircularBuffer.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

using OSK::DSP::CircularBuffer;

namespace
{
std::unique_ptr<CircularBuffer> makeBuffer (int channels, int length)
{
    auto buffer = std::make_unique<CircularBuffer>();
    return CircularBuffer::realloc (buffer, channels, length);
}
} // namespace

TEST (CircularBuffer, PushAndReadDelaysByExactlyItsLength)
{
    for (const int length : { 1, 2, 7, 2689 })
    {
        auto buffer = makeBuffer (2, length);
        std::vector<double> out;

        for (int i = 0; i < 3 * length + 5; ++i)
        {
            out.push_back (buffer->pushAndRead (1, i + 1.0));
            buffer->pushAndRead (0, -1.0); // the other channel runs independently
        }

        for (int i = 0; i < static_cast<int> (out.size()); ++i)
            ASSERT_EQ (out[static_cast<size_t> (i)], i < length ? 0.0 : i + 1.0 - length) << "length " << length << ", push " << i;
    }
}

TEST (CircularBuffer, ClearEmptiesTheHistory)
{
    auto buffer = makeBuffer (1, 3);

    for (int i = 0; i < 5; ++i)
        buffer->pushAndRead (0, 9.0);

    buffer->clear();

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (buffer->pushAndRead (0, i + 1.0), 0.0);

    EXPECT_EQ (buffer->pushAndRead (0, 4.0), 1.0);
}

TEST (CircularBuffer, WindowReadsTheLastSamplesAcrossTheWrap)
{
    constexpr int length = 5;
    auto buffer = makeBuffer (2, length);

    // Write at head, read the window, advance: on every step, including those right after the
    // write position wrapped, read back k gives the sample written k steps ago.
    for (int step = 0; step < 4 * length; ++step)
    {
        buffer->writeAtHead (0, step);
        buffer->writeAtHead (1, -step);

        const auto* window = buffer->window (0);

        for (int k = 0; k < length; ++k)
        {
            const double expected = step - k >= 0 ? step - k : 0.0;
            ASSERT_EQ (buffer->readBack (0, k), expected) << "step " << step << ", k " << k;
            ASSERT_EQ (buffer->readBack (1, k), -expected);
            ASSERT_EQ (window[length - 1 - k], expected);
        }

        buffer->advance();

        const double oldest = step - (length - 1) >= 0 ? step - (length - 1) : 0.0;
        ASSERT_EQ (buffer->readOldest (0), oldest) << "step " << step;
    }
}

TEST (CircularBuffer, ReallocKeepsOneOlderGeneration)
{
    auto buffer = std::make_unique<CircularBuffer>();
    const auto* empty = buffer.get();
    EXPECT_EQ (buffer->getNumChannels(), 0);
    EXPECT_EQ (buffer->getLength(), 0);

    buffer = CircularBuffer::realloc (buffer, 2, 4);
    const auto* second = buffer.get();
    EXPECT_EQ (buffer->getPrevious(), empty);
    EXPECT_EQ (buffer->getNumChannels(), 2);
    EXPECT_EQ (buffer->getLength(), 4);

    // The generation before the one in use is freed: only the replaced buffer stays alive.
    buffer = CircularBuffer::realloc (buffer, 2, 8);
    EXPECT_EQ (buffer->getPrevious(), second);
    EXPECT_EQ (buffer->getPrevious()->getPrevious(), nullptr);

    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (buffer->pushAndRead (1, 1.0), 0.0); // zero-filled
}

TEST (CircularBuffer, FailedReallocLeavesTheCallerItsBuffer)
{
    auto buffer = makeBuffer (1, 2);
    const auto* original = buffer.get();

    EXPECT_THROW ((void) CircularBuffer::realloc (buffer, 1, -1), std::bad_alloc);
    EXPECT_EQ (buffer.get(), original);
    EXPECT_EQ (buffer->pushAndRead (0, 3.0), 0.0);
}

TEST (CircularBuffer, BlockCallsMatchOneSampleAtATime)
{
    // Runs of every size against buffers driven sample by sample: across the wrap, longer than
    // the buffer, in place and not, and reading back from 0 to N − 1 steps.
    struct Case
    {
        int length, stepsBack;
        bool inPlace;
    };

    // Short lines take a different path from long ones.
    const Case cases[] = { { 1, 0, false },  { 7, 0, true },     { 7, 1, false },   { 7, 6, true },   { 132, 131, true },
                           { 769, 384, false }, { 100, 50, true }, { 64, 63, false }, { 64, 0, true }, { 32, 31, false } };

    std::mt19937 random (3);

    for (const auto& c : cases)
    {
        // Channel 0 of the block buffer delays by N, channel 1 reads back; each has its own
        // one-channel twin fed a sample at a time.
        auto blocks = makeBuffer (2, c.length);
        auto delay = makeBuffer (1, c.length);
        auto back = makeBuffer (1, c.length);
        std::vector<double> in, out;
        double next = 1.0;

        for (int round = 0; round < 60; ++round)
        {
            const bool delaying = round % 2 == 0;
            const int count = std::uniform_int_distribution<int> (0, 3 * c.length + 5) (random);
            in.resize (static_cast<size_t> (count));

            for (auto& x : in)
                x = next++;

            const auto inputs = in;
            out.assign (in.size(), -1.0);
            double* target = c.inPlace ? in.data() : out.data();

            if (delaying)
                blocks->pushAndReadBlock (0, in.data(), target, count);
            else
                blocks->writeReadBackBlock (1, in.data(), target, c.stepsBack, count);

            for (size_t k = 0; k < inputs.size(); ++k)
            {
                double expected = 0.0;

                if (delaying)
                {
                    expected = delay->pushAndRead (0, inputs[k]);
                }
                else
                {
                    back->writeAtHead (0, inputs[k]);
                    expected = back->readBack (0, c.stepsBack);
                    back->advance();
                }

                ASSERT_EQ (target[k], expected) << "length " << c.length << ", round " << round << ", sample " << k;
            }
        }
    }
}
