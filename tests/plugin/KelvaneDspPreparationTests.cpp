/*
 * Checks what KelvaneDsp holds after construction and after each prepareToPlay call, using the
 * engine owned by a KelvaneProcessor. The FIR equaliser, its pre-delay, the limiter's look-ahead
 * and post-delay and the dry delay are sized against the sample rate, and the smoothing and meter
 * coefficients are checked against their time constants. A second preparation with the same rate,
 * block size and channel counts keeps the received parameter values but clears envelopes, meters
 * and delay lines. A change of either the block size or the rate returns those values to their
 * defaults. Host bypass is checked to delay each channel by the full latency across uneven blocks.
 */
#include "plugin/KelvaneDsp.h"
#include "plugin/KelvaneProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using OSK::KelvaneDsp;

namespace
{
struct Preparation : ::testing::Test
{
    OSK::KelvaneProcessor processor;
    // Members initialise in declaration order, so processor exists before engine binds to it; each
    // test gets a fresh pair.
    KelvaneDsp& engine = processor.getEngine();
};
} // namespace

TEST_F (Preparation, ConstructionSetsLatencyAndDefaultsBeforeAnyRateIsKnown)
{
    // The latency of 2689 samples is the equaliser's 1537 plus the limiter's 1152, both checked in
    // SizesFollowTheSampleRate.
    EXPECT_EQ (engine.latencySamples, 2689);
    EXPECT_EQ (engine.sampleRate, 0.0);
    // With sampleRate still zero, a time constant yields a coefficient of 1, so a smoother would
    // jump straight to its target.
    EXPECT_EQ (engine.timeCoefficient (0.2), 1.0);
    EXPECT_EQ (engine.getExpander().getAttack(), 1.0);
    // The dry delay has no length or channels until prepareToPlay, which
    // BypassBeforePreparationLeavesTheBuffer relies on.
    EXPECT_EQ (engine.getPowerMix().getDryDelay().getLength(), 0);
    EXPECT_EQ (engine.getPowerMix().getDryDelay().getNumChannels(), 0);
    EXPECT_EQ (engine.getTargetValues()[KelvaneDsp::power], 1.0);
    EXPECT_EQ (engine.getReceivedValues()[OSK::CompThr], 1.0f); // seeded with the default
}

TEST_F (Preparation, SizesFollowTheSampleRate)
{
    struct Case
    {
        double rate;
        int firLength, fftSize, centre, preDelay, lookahead, postDelay;
    };

    // The FIR length is 769 up to 50 kHz, 1537 at 96 and 100 kHz and 3073 from 192 kHz, with its
    // centre at (length − 1) / 2 and an FFT size of the next power of two; the look-ahead is the
    // rate times 0.003 rounded down, so 44100 gives 132; the pre-delay and post-delay take up the
    // rest of each stage's fixed delay.
    const Case cases[] = {
        { 44100.0, 769, 1024, 384, 1153, 132, 1021 },
        { 48000.0, 769, 1024, 384, 1153, 144, 1009 },
        { 50000.0, 769, 1024, 384, 1153, 150, 1003 },
        { 96000.0, 1537, 2048, 768, 769, 288, 865 },
        { 100000.0, 1537, 2048, 768, 769, 300, 853 },
        { 192000.0, 3073, 4096, 1536, 1, 576, 577 },
        { 384000.0, 3073, 4096, 1536, 1, 1152, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        // The same engine is prepared again for each row, so every case also checks that resizing
        // from the previous rate leaves no stale length.
        engine.prepareToPlay (c.rate, 512, 2, 2);

        EXPECT_EQ (engine.getEqualiser().getFirPath().getFirLength(), c.firLength);
        EXPECT_EQ (engine.getEqualiser().getFirPath().getFftSize(), c.fftSize);
        EXPECT_EQ (engine.getEqualiser().getFirPath().getCentre(), c.centre);
        EXPECT_EQ (engine.getLimiter().getLookahead(), c.lookahead);
        EXPECT_EQ (engine.getEqualiser().getFirHistory().getLength(), c.firLength);
        EXPECT_EQ (engine.getEqualiser().getPreDelay().getLength(), c.preDelay);
        // The dry delay spans the whole latency, so its length is the same at every rate.
        EXPECT_EQ (engine.getPowerMix().getDryDelay().getLength(), 2689);
        EXPECT_EQ (engine.getLimiter().getLookaheadLine().getLength(), c.lookahead);
        EXPECT_EQ (engine.getLimiter().getPeakHistory().getLength(), c.lookahead);
        // The peak history keeps a single channel, while the post-delay keeps one per output
        // channel.
        EXPECT_EQ (engine.getLimiter().getPeakHistory().getNumChannels(), 1);
        EXPECT_EQ (engine.getLimiter().getPostDelay().getLength(), c.postDelay);
        EXPECT_EQ (engine.getLimiter().getPostDelay().getNumChannels(), 2);

        // Equaliser and limiter delays add up to the reported latency at every rate.
        EXPECT_EQ (c.preDelay + c.centre, 1537);
        // At 44100 Hz: 1153 + 384 = 1537 and (132 − 1) + 1021 = 1152; at 384 kHz the look-ahead
        // alone fills the limiter's delay and the post-delay shrinks to one sample.
        EXPECT_EQ ((c.lookahead - 1) + c.postDelay, 1152);
    }
}

TEST_F (Preparation, CoefficientsFollowTheirTimeConstants)
{
    const double fs = 48000.0;
    engine.prepareToPlay (fs, 512, 2, 2);

    // At 48 kHz the 50 ms smoothing gives 1 − exp(−1/2400), about 4.17e-4 per sample.
    EXPECT_DOUBLE_EQ (engine.getSmoothingCoefficient(), 1.0 - std::exp (-1.0 / (0.05 * fs)));
    EXPECT_DOUBLE_EQ (engine.getMeters().getPeakDecay(), std::exp (-1.0 / (0.30000001192092896 * fs)));
    EXPECT_DOUBLE_EQ (engine.getMeters().getMeanSquareSmoothing(), 1.0 - std::exp (-1.0 / (0.30000001192092896 * fs)));
    EXPECT_DOUBLE_EQ (engine.getMeters().getBalanceSmoothing(), 1.0 - std::exp (-1.0 / (0.5 * fs)));
    // Unlike the others this coefficient lies above one: at 48 kHz, 2 − exp(−1/43200) is about
    // 1.0000231.
    EXPECT_DOUBLE_EQ (engine.getMeters().getGainReturn(), 2.0 - std::exp (-1.0 / (0.8999999761581421 * fs)));
    EXPECT_DOUBLE_EQ (engine.getExpander().getRelease(), 1.0 - std::exp (-1.0 / (0.2 * fs)));
    EXPECT_DOUBLE_EQ (engine.getLimiter().getRelease(), 1.0 - std::exp (-1.0 / (0.2 * fs)));
    // The 0.1 ms attack is 4.8 samples at 48 kHz, so the coefficient is 1 − exp(−1/4.8), about
    // 0.188.
    EXPECT_DOUBLE_EQ (engine.getCompressor().getAttack(), 1.0 - std::exp (-1.0 / (0.0001 * fs)));
}

TEST_F (Preparation, UnchangedSettingsOnlyResetTheRunningState)
{
    engine.prepareToPlay (48000.0, 512, 2, 2);
    engine.parameterChanged (OSK::Thresh, 0.5f);
    // LCeil at 0 gives a -30 dB ceiling, whose linear value 10^(-30/20) ≈ 0.0316 is where the
    // limiter envelope must restart.
    engine.parameterChanged (OSK::LCeil, 0.0f);

    // Running state that a new preparation must clear: loud audio in every line, detector and
    // meter, and a threshold still on its way to a new target.
    engine.parameterChanged (OSK::CompThr, 0.0f);
    engine.parameterChanged (OSK::CompRtio, 1.0f);
    engine.parameterChanged (OSK::LGain, 1.0f);
    {
        std::vector<double> left (4096, 0.9), right (4096, -0.9);
        double* channels[] = { left.data(), right.data() };
        // The buffers are processed in place; 4096 samples at ±0.9 fill the delay lines, envelopes
        // and meters.
        engine.processDouble (4096, channels, channels);
    }
    engine.parameterChanged (OSK::Thresh, 0.5f);
    // These assertions prove there is running state for the second preparation to clear; without
    // them the expectations below could pass trivially.
    ASSERT_GT (engine.getExpander().getEnvelope(), 0.1);
    ASSERT_GT (engine.getCompressor().getEnvelope(), 0.1);
    ASSERT_GT (engine.getMeters().getRunning().outputPeak[1], 0.0);
    ASSERT_LT (engine.getMeters().getRunning().limiterGain, 1.0);

    engine.prepareToPlay (48000.0, 512, 2, 2);

    EXPECT_EQ (engine.getTargetValues()[KelvaneDsp::expanderThreshold], -30.0);
    // Current equal to target means the threshold's glide is dropped rather than resumed.
    EXPECT_EQ (engine.getCurrentValues()[KelvaneDsp::expanderThreshold], -30.0);
    // The received value survives, which is how the -30 dB target is rebuilt; Thresh at 0 would
    // give -60 dB, as ChangedSettingsReturnToTheDefaults shows.
    EXPECT_EQ (engine.getReceivedValues()[OSK::Thresh], 0.5f);
    EXPECT_EQ (engine.getExpander().getEnvelope(), 0.0);
    EXPECT_EQ (engine.getCompressor().getEnvelope(), 0.0);
    EXPECT_DOUBLE_EQ (engine.getLimiter().getEnvelope(), std::pow (10.0, -30.0 / 20.0)); // the ceiling's target
    EXPECT_EQ (engine.getMeters().getRunning().outputPeak[1], 0.0);
    EXPECT_EQ (engine.getMeters().getPublished().outputPeak[1], 0.0);
    EXPECT_EQ (engine.getMeters().getRunning().limiterGain, 1.0);

    // The dry delay is empty: with the chain off, silence in gives silence out for a whole latency.
    engine.parameterChanged (OSK::Power, 0.0f);
    // Settling moves the power mix fully to the dry path at once, so the output is the dry delay's
    // contents alone.
    engine.settleWorkingValues();
    std::vector<double> left (2689, 0.0), right (2689, 0.0);
    double* channels[] = { left.data(), right.data() };
    // The block is exactly one latency long, so any 0.9 left in the dry delay would surface here.
    engine.processDouble (2689, channels, channels);

    for (const double sample : left)
        ASSERT_EQ (sample, 0.0);
}

TEST_F (Preparation, ChangedSettingsReturnToTheDefaults)
{
    struct Case
    {
        const char* what;
        double rate;
        int block, ins, outs;
    };

    const Case cases[] = {
        { "block size", 48000.0, 256, 2, 2 },
        { "sample rate", 44100.0, 512, 2, 2 },
    };

    for (const auto& c : cases)
    {
        // Each case starts from the same 48 kHz, 512-sample stereo preparation, so only the named
        // setting differs in the second call.
        engine.prepareToPlay (48000.0, 512, 2, 2);
        engine.parameterChanged (OSK::Thresh, 0.5f);
        engine.parameterChanged (OSK::CAG, 1.0f);

        engine.prepareToPlay (c.rate, c.block, c.ins, c.outs);

        EXPECT_EQ (engine.getTargetValues()[KelvaneDsp::expanderThreshold], -60.0) << c.what;
        EXPECT_EQ (engine.getReceivedValues()[OSK::Thresh], 0.0f) << c.what;
        EXPECT_EQ (engine.getReceivedValues()[OSK::CAG], 0.0f) << c.what;
        EXPECT_EQ (engine.getReceivedValues()[OSK::CompThr], 1.0f) << c.what; // defaults, not zeros
        EXPECT_EQ (engine.getReceivedValues()[OSK::Power], 1.0f) << c.what;
        EXPECT_EQ (engine.blockSize, c.block) << c.what;
    }
}

TEST_F (Preparation, HostBypassDelaysByTheLatencyAcrossBlocksAndPrecisions)
{
    engine.prepareToPlay (44100.0, 512, 2, 2);

    // An impulse at sample 10 on the left and 20 on the right, fed in blocks of uneven length,
    // alternating between single and double precision.
    const int total = 2689 + 100;
    // The blocks below add up to 0 + 1 + 7 + 512 + 2000 + 269 = 2789, the latency plus 100, so
    // both impulses leave inside the run.
    std::vector<double> left (total, 0.0), right (total, 0.0);
    left[10] = 1.0;
    right[20] = -0.5;

    std::vector<double> outLeft, outRight;
    int position = 0;
    bool useFloat = true;

    // The zero-length block checks that an empty call is accepted without shifting the delay.
    for (const int length : { 0, 1, 7, 512, 2000, 269 })
    {
        if (useFloat)
        {
            // The values 1.0, -0.5 and 0.0 are exact in float, so the single-precision blocks
            // cannot disturb the exact comparison below.
            std::vector<float> l (left.begin() + position, left.begin() + position + length);
            std::vector<float> r (right.begin() + position, right.begin() + position + length);
            float* channels[] = { l.data(), r.data() };
            engine.processBypassedFloat (length, channels, channels);
            outLeft.insert (outLeft.end(), l.begin(), l.end());
            outRight.insert (outRight.end(), r.begin(), r.end());
        }
        else
        {
            std::vector<double> l (left.begin() + position, left.begin() + position + length);
            std::vector<double> r (right.begin() + position, right.begin() + position + length);
            double* channels[] = { l.data(), r.data() };
            engine.processBypassedDouble (length, channels, channels);
            outLeft.insert (outLeft.end(), l.begin(), l.end());
            outRight.insert (outRight.end(), r.begin(), r.end());
        }

        position += length;
        useFloat = ! useFloat;
    }

    ASSERT_EQ (position, total);

    for (int i = 0; i < total; ++i)
    {
        // The left impulse must leave at 10 + 2689 = 2699 and the right at 2709, with exact zeros
        // everywhere else.
        ASSERT_EQ (outLeft[static_cast<size_t> (i)], i == 10 + 2689 ? 1.0 : 0.0) << i;
        ASSERT_EQ (outRight[static_cast<size_t> (i)], i == 20 + 2689 ? -0.5 : 0.0) << i;
    }
}

TEST_F (Preparation, BypassBeforePreparationLeavesTheBuffer)
{
    float left[] = { 0.5f, 0.25f };
    float right[] = { -1.0f, 1.0f };
    float* channels[] = { left, right };

    // With the dry delay still empty, the buffer keeps its input rather than being delayed or
    // cleared.
    engine.processBypassedFloat (2, channels, channels);

    EXPECT_EQ (left[0], 0.5f);
    EXPECT_EQ (right[1], 1.0f);
}
