#pragma once

#include "osk_dsp/CircularBuffer.h"
#include "plugin/dsp/StageChunk.h"
#include "plugin/dsp/WorkingValueSlice.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace OSK
{
/** The "Power" mix: a crossfade between the chain and the input delayed by the chain's latency,
    so that switching the chain off or on never shifts the timing. After a host bypass it holds
    the dry path for a while, as the restarted chain fills. Its working value is the chain's
    weight. */
class PowerMix
{
public:
    static constexpr size_t numValues = 1;
    using Values = WorkingValueSlice<numValues>;

    PowerMix();
    ~PowerMix();

    /** Sizes the dry delay for a number of channels and a latency (before playback). */
    void prepare (int numChannels, int latencySamples);

    /** Empties the dry delay and ends any hold (audio thread, or before playback). */
    void reset() noexcept;

    /** The dry path plays alone for this many more samples. */
    void holdDry (int samples) noexcept { dryHoldRemaining = samples; }
    [[nodiscard]] int getDryHoldRemaining() const noexcept { return dryHoldRemaining; }

    /** Delays one channel of a chunk of input for the dry path (audio thread). */
    void takeInput (int channel, const double* input, int numSamples) noexcept
    {
        dryDelay->pushAndReadBlock (channel, input, dry[static_cast<size_t> (channel)].data(), numSamples);
    }

    /** One sample through the dry delay alone, while the chain stands still (audio thread). */
    [[nodiscard]] double dryOnly (int channel, double input) noexcept { return dryDelay->pushAndRead (channel, input); }

    /** Mixes the chain's chunk, in place, with the dry chunk taken in (audio thread). */
    void process (double* chain0, double* chain1, int numSamples, Values& values) noexcept;

    [[nodiscard]] int getNumChannels() const noexcept { return dryDelay->getNumChannels(); }
    [[nodiscard]] const DSP::CircularBuffer& getDryDelay() const noexcept { return *dryDelay; }

private:
    std::unique_ptr<DSP::CircularBuffer> dryDelay;
    StereoChunk dry {};
    int dryHoldRemaining = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PowerMix)
};

} // namespace OSK
