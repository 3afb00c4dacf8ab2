#include "LoudnessMeter.h"
#include "RenderTestSupport.h"

#include <gtest/gtest.h>

using namespace KelvaneRender;
using namespace KelvaneRenderTest;

namespace
{
LoudnessFigures measure (const juce::AudioBuffer<double>& audio, double sampleRate)
{
    LoudnessMeter meter (audio.getNumChannels(), sampleRate);

    // In uneven pieces, as the renderer's blocks come.
    for (int start = 0; start < audio.getNumSamples(); start += 1000)
    {
        const auto length = std::min (1000, audio.getNumSamples() - start);
        std::vector<const double*> channels;

        for (int c = 0; c < audio.getNumChannels(); ++c)
            channels.push_back (audio.getReadPointer (c, start));

        meter.addFrames (channels.data(), length);
    }

    return meter.getFigures();
}
} // namespace

// BS.1770: L = −0.691 + 10·log10 (Σ mean squares of the K-weighted channels). A sine of peak
// amplitude 0.1 (−20 dBFS) has a mean square of 0.005, −23.01 dB; two channels add 3.01 dB and
// the K-weighting's +0.69 dB at 1 kHz cancels the −0.691, so the reading is −20.0 LUFS. This is
// the first case of EBU Tech 3341 (there at −23 dBFS, reading −23.0 LUFS).
TEST (LoudnessMeter, StereoSineAtMinus20DbfsReadsMinus20Lufs)
{
    for (const auto rate : { 44100.0, 48000.0 })
    {
        auto sine = silence (2, static_cast<int> (20.0 * rate));
        addSine (sine, 1000.0, rate, 0.1);
        const auto figures = measure (sine, rate);

        EXPECT_NEAR (figures.integratedLufs, -20.0, 0.1) << rate;
        EXPECT_NEAR (figures.loudnessRangeLu, 0.0, 0.1) << rate;
        EXPECT_NEAR (figures.samplePeakDb, -20.0, 0.01) << rate;
    }
}

// A sine at an eighth of the sample rate, started 22.5° off its peaks, is sampled at best at
// A·cos 22.5° (−0.69 dB), while its true peak is A; the points that 4× oversampling adds fall
// on the peaks exactly.
TEST (LoudnessMeter, TruePeakFindsThePeakBetweenSamples)
{
    for (const auto rate : { 44100.0, 48000.0 })
    {
        const double amplitude = 0.5; // −6.02 dBFS
        auto sine = silence (2, static_cast<int> (rate));
        addSine (sine, rate / 8.0, rate, amplitude, pi / 8.0);
        const auto figures = measure (sine, rate);

        EXPECT_NEAR (figures.samplePeakDb, amplitudeToDecibels (amplitude * std::cos (pi / 8.0)), 0.01) << rate;
        EXPECT_NEAR (figures.truePeakDb, amplitudeToDecibels (amplitude), 0.1) << rate;
    }
}

TEST (LoudnessMeter, MonoCountsAsOneChannelOrAsDualMono)
{
    // BS.1770 sums the channels' powers: one channel of a sine reads 3.01 LU below the same sine
    // on both; dual mono counts it twice, as it sounds from two speakers.
    const double rate = 48000.0;
    auto stereo = silence (2, static_cast<int> (10.0 * rate));
    addSine (stereo, 1000.0, rate, 0.1);
    auto mono = silence (1, stereo.getNumSamples());
    mono.copyFrom (0, 0, stereo, 0, 0, stereo.getNumSamples());

    const auto measureMono = [&] (KelvaneRender::MonoLoudness convention)
    {
        KelvaneRender::LoudnessMeter meter (1, rate, convention);
        meter.addFrames (mono.getArrayOfReadPointers(), mono.getNumSamples());
        return meter.getFigures().integratedLufs;
    };

    const auto both = measure (stereo, rate).integratedLufs;
    EXPECT_NEAR (measureMono (KelvaneRender::MonoLoudness::singleChannel), both - 3.0103, 0.001);
    EXPECT_NEAR (measureMono (KelvaneRender::MonoLoudness::dualMono), both, 0.001);
}

TEST (LoudnessMeter, SilenceReadsMinusInfinity)
{
    const auto figures = measure (silence (2, 48000), 48000.0);

    EXPECT_TRUE (std::isinf (figures.integratedLufs) && figures.integratedLufs < 0.0);
    EXPECT_TRUE (std::isinf (figures.truePeakDb) && figures.truePeakDb < 0.0);
}

// A search measures pass after pass with one meter, restarted each time: each pass must read
// exactly what a fresh meter reads.
TEST (LoudnessMeter, RestartedMeterReadsAsAFreshOne)
{
    constexpr double rate = 48000.0;
    auto first = silence (2, 48000);
    addNoise (first, 0, first.getNumSamples(), 0.9, 3);
    auto second = silence (2, 96000);
    addTones (second, rate, 0.1, 0.49, 12, 0.05, 4);

    const auto fresh = measure (second, rate);

    LoudnessMeter searching (2, rate);
    searching.addFrames (first.getArrayOfReadPointers(), first.getNumSamples());
    (void) searching.getFigures();
    searching.restart();
    searching.addFrames (second.getArrayOfReadPointers(), second.getNumSamples());
    const auto restarted = searching.getFigures();

    EXPECT_EQ (restarted.integratedLufs, fresh.integratedLufs);
    EXPECT_EQ (restarted.loudnessRangeLu, fresh.loudnessRangeLu);
    EXPECT_EQ (restarted.samplePeakDb, fresh.samplePeakDb);
    EXPECT_EQ (restarted.truePeakDb, fresh.truePeakDb);
    EXPECT_EQ (restarted.reconstructedPeakDb, fresh.reconstructedPeakDb);
}

namespace
{
/** A test signal for the reconstructed peak, built at a sample rate. */
struct PeakCase
{
    const char* name;
    juce::AudioBuffer<double> (*make) (double rate);
};

/** Raised-cosine fades at both ends, so a signal starts and stops without a step. */
void fadeEnds (juce::AudioBuffer<double>& audio, int length)
{
    for (int i = 0; i < length; ++i)
    {
        const auto w = 0.5 - 0.5 * std::cos (pi * i / length);

        for (int c = 0; c < audio.getNumChannels(); ++c)
        {
            audio.getWritePointer (c)[i] *= w;
            audio.getWritePointer (c)[audio.getNumSamples() - 1 - i] *= w;
        }
    }
}

std::vector<PeakCase> peakCases()
{
    return {
        { "dense tones from 0.4 to 0.495 of the rate, over noise",
          [] (double rate)
          {
              auto audio = silence (2, static_cast<int> (2.0 * rate));
              addTones (audio, rate, 0.4, 0.495, 48, 0.02, 7);
              addNoise (audio, 0, audio.getNumSamples(), 0.05, 8);
              fadeEnds (audio, 2000);
              return audio;
          } },
        { "hard-clipped noise, up to Nyquist",
          [] (double rate)
          {
              auto audio = silence (2, static_cast<int> (rate));
              addNoise (audio, 0, audio.getNumSamples(), 0.9, 9);

              for (int c = 0; c < 2; ++c)
                  for (int i = 0; i < audio.getNumSamples(); ++i)
                      audio.getWritePointer (c)[i] = juce::jlimit (-0.5, 0.5, audio.getSample (c, i));

              return audio;
          } },
        { "one tone at 0.49 of the rate",
          [] (double rate)
          {
              auto audio = silence (1, static_cast<int> (rate));
              addSine (audio, 0.49 * rate, rate, 0.7, 0.3);
              fadeEnds (audio, 4000);
              return audio;
          } },
        { "a lone full-scale sample",
          [] (double rate)
          {
              auto audio = silence (2, static_cast<int> (rate / 10.0));
              audio.setSample (1, audio.getNumSamples() / 2, -1.0);
              return audio;
          } },
    };
}

class ReconstructedPeak : public testing::TestWithParam<std::tuple<size_t, double>>
{
};
} // namespace

// The peak the renderer holds a true-peak limit to must be the peak of the band-limited signal,
// as far as a reading can tell, wherever the signal's energy lies; BS.1770's 4x true peak reads
// dense material near Nyquist tenths of a dB low.
TEST_P (ReconstructedPeak, MatchesAnIndependentBandLimitedReconstruction)
{
    const auto [index, rate] = GetParam();
    const auto cases = peakCases();
    const auto& peakCase = cases[index];
    const auto audio = peakCase.make (rate);

    const auto reference = bandLimitedPeakDb (audio);
    const auto figures = measure (audio, rate);

    // Within a few thousandths of a dB, a little more only where the signal has much energy right
    // at Nyquist (white noise), which an ideal reconstruction splits evenly and a real filter's
    // transition band treats a little differently.
    EXPECT_GE (figures.reconstructedPeakDb, reference - 0.005) << peakCase.name << " at " << rate;
    EXPECT_LE (figures.reconstructedPeakDb, reference + 0.03) << peakCase.name << " at " << rate;
    EXPECT_GE (figures.reconstructedPeakDb, figures.samplePeakDb) << peakCase.name << " at " << rate;
}

INSTANTIATE_TEST_SUITE_P (Cases, ReconstructedPeak,
                          testing::Combine (testing::Range<size_t> (0, 4), testing::Values (44100.0, 48000.0)));
