#include "RenderTestSupport.h"
#include "StandardTruePeak.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace KelvaneRender;
using namespace KelvaneRenderTest;

namespace
{
/** libebur128's BS.1770 true peak of a buffer, over all channels (linear). */
double libebur128TruePeak (const juce::AudioBuffer<double>& audio, double rate)
{
    const auto channels = audio.getNumChannels();
    auto* state = ebur128_init (static_cast<unsigned int> (channels), static_cast<unsigned long> (rate), EBUR128_MODE_TRUE_PEAK);
    ebur128_add_frames_double (state, interleaved (audio).data(), static_cast<size_t> (audio.getNumSamples()));

    double peak = 0.0;

    for (unsigned int c = 0; c < static_cast<unsigned int> (channels); ++c)
    {
        double value = 0.0;
        ebur128_true_peak (state, c, &value);
        peak = std::max (peak, value);
    }

    ebur128_destroy (&state);
    return peak;
}

/** The meter's reading of a buffer fed in uneven pieces, as blocks come. */
double meterTruePeak (StandardTruePeakMeter& meter, const juce::AudioBuffer<double>& audio)
{
    feedInUnevenPieces (audio, [&meter] (const double* const* channels, int count) { meter.addFrames (channels, count); });
    return meter.getPeak();
}


/** A test signal for the true peak, built at a sample rate. */
struct TruePeakCase
{
    const char* name;
    juce::AudioBuffer<double> (*make) (int numChannels, double rate);
};

std::vector<TruePeakCase> truePeakCases()
{
    return {
        { "noise, then tones close to Nyquist",
          [] (int numChannels, double rate)
          {
              auto audio = silence (numChannels, static_cast<int> (rate / 2));
              addNoise (audio, 0, audio.getNumSamples() / 2, 0.5, 11);
              addTones (audio, rate, 0.45, 0.499, 6, 0.12, 12);
              return audio;
          } },
        // The meter passes over points that cannot reach its bar. Here the highest point of all lies
        // between samples lower than the loud tone's before it: in a run of alternating samples
        // whose polarity flips once, the worst case of a peak between samples, which the bar's
        // bound must still cover exactly.
        { "a loud low tone, then alternating samples that flip polarity",
          [] (int numChannels, double rate)
          {
              auto audio = silence (numChannels, static_cast<int> (rate / 2));
              const auto half = audio.getNumSamples() / 2;

              for (int c = 0; c < numChannels; ++c)
              {
                  for (int i = 0; i < half; ++i)
                      audio.setSample (c, i, 0.9 * std::sin (2.0 * pi * 100.0 * i / rate));

                  for (int i = half; i < half + 64; ++i)
                      audio.setSample (c, i, (i % 2 == 0 ? 0.5 : -0.5) * (i < half + 32 ? 1.0 : -1.0));
              }

              return audio;
          } },
    };
}
} // namespace

// The report's BS.1770 true peak has always been libebur128's: the meter must read what it reads
// (within the single precision libebur128 interpolates in), at every rate, whatever the blocks.
TEST (StandardTruePeak, ReadsAsLibebur128AtEveryRate)
{
    for (const auto& signal : truePeakCases())
    {
        for (const auto rate : { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
        {
            for (const int channels : { 1, 2 })
            {
                const auto audio = signal.make (channels, rate);
                const auto context = juce::String (signal.name) + ", " + juce::String (rate) + " Hz, "
                                   + juce::String (channels) + " channels";

                StandardTruePeakMeter meter (channels, rate);
                const auto expected = libebur128TruePeak (audio, rate);

                EXPECT_NEAR (meterTruePeak (meter, audio) / expected, 1.0, 1.0e-6) << context;
                EXPECT_EQ (meter.getOversampling(), rate < 96000.0 ? 4 : (rate < 192000.0 ? 2 : 1)) << rate;

                // Restarted, it reads a new signal as a fresh meter does.
                auto quieter = audio;
                quieter.applyGain (0.25);
                meter.restart();
                StandardTruePeakMeter fresh (channels, rate);
                EXPECT_EQ (meterTruePeak (meter, quieter), meterTruePeak (fresh, quieter)) << context;
            }
        }
    }
}
