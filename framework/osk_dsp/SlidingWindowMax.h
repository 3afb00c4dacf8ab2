#pragma once

#include <cstddef>
#include <vector>

namespace OSK::DSP
{
/** The largest of the last `length` values pushed, in constant time per value and without
    data-dependent branches (van Herk / Gil–Werman): the values are cut into blocks of `length`.
    A window ending at position j of the current block is the block's values up to j, whose
    running maximum is kept, and the previous block's from j + 1 on, whose maxima from every
    position to its end are worked out once when that block completes. On noise this is several
    times cheaper than a queue of candidates, whose pops a CPU cannot predict. Pushing and
    resetting run on the audio thread without allocation once prepared. */
class SlidingWindowMax
{
public:
    /** Sizes the blocks for windows up to maximumLength values (preparation only). */
    void prepare (int maximumLength);

    /** Empties the window and sets its length, at most the prepared one. */
    void reset (int windowLength) noexcept;

    /** Adds a value and returns the largest of the last `length` values, this one included. */
    double push (double value) noexcept
    {
        runningMax = position == 0 ? value : (value > runningMax ? value : runningMax);
        block[position] = value;

        const double earlier = previousSuffixMax[position + 1];
        const double largest = earlier > runningMax ? earlier : runningMax;

        if (++position == length)
            completeBlock();

        return largest;
    }

    /** push for a run of values: out[k] is what push (in[k]) would return. in and out may be the
        same array. The run is taken a stretch of the current block at a time, with the running
        maximum in a register rather than reloaded from memory on every value. */
    void pushBlock (const double* in, double* out, int numValues) noexcept;

private:
    void completeBlock() noexcept;

    std::vector<double> block; // the current block's values so far
    std::vector<double> previousSuffixMax; // max of the previous block from each position on; one extra entry that never wins
    std::size_t length = 1;
    std::size_t position = 0;
    double runningMax = 0.0;
};

} // namespace OSK::DSP
