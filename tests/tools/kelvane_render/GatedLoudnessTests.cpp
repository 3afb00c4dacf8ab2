#include "GatedLoudness.h"
#include "RenderTestSupport.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace KelvaneRender;
using namespace KelvaneRenderTest;

namespace
{
struct Readings
{
    double integrated = 0.0, range = 0.0, samplePeak = 0.0;
};

/** libebur128's readings of a buffer; a lone channel counts as one, or twice as dual mono. */
Readings libebur128Readings (const juce::AudioBuffer<double>& audio, double rate, bool dualMono)
{
    const auto channels = static_cast<size_t> (audio.getNumChannels());
    auto* state = ebur128_init (static_cast<unsigned int> (channels), static_cast<unsigned long> (rate),
                                EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_SAMPLE_PEAK);

    if (dualMono)
        ebur128_set_channel (state, 0, EBUR128_DUAL_MONO);

    ebur128_add_frames_double (state, interleaved (audio).data(), static_cast<size_t> (audio.getNumSamples()));

    Readings readings;
    ebur128_loudness_global (state, &readings.integrated);
    ebur128_loudness_range (state, &readings.range);

    for (unsigned int c = 0; c < static_cast<unsigned int> (channels); ++c)
    {
        double peak = 0.0;
        ebur128_sample_peak (state, c, &peak);
        readings.samplePeak = std::max (readings.samplePeak, peak);
    }

    ebur128_destroy (&state);
    return readings;
}

/** The meter's readings of a buffer fed in uneven pieces, as blocks come. */
Readings meterReadings (GatedLoudnessMeter& meter, const juce::AudioBuffer<double>& audio)
{
    feedInUnevenPieces (audio, [&meter] (const double* const* channels, int count) { meter.addFrames (channels, count); });
    return { meter.integratedLufs(), meter.loudnessRangeLu(), meter.samplePeak() };
}

/** A programme whose level moves, so that both gates and the range's percentiles have work:
    loud and quiet noise, a tone, a stretch under the absolute gate and true silence. */
juce::AudioBuffer<double> movingProgramme (int numChannels, double rate, double seconds)
{
    auto audio = silence (numChannels, static_cast<int> (seconds * rate));
    const auto part = audio.getNumSamples() / 8;
    const double levels[] = { 0.5, 0.05, 0.2, 0.0002, 0.8, 0.0, 0.01, 0.3 };

    for (int k = 0; k < 8; ++k)
        addNoise (audio, k * part, part, levels[k], 40 + k);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 2 * part; i < 3 * part; ++i)
            audio.setSample (c, i, audio.getSample (c, i) + 0.3 * std::sin (2.0 * pi * 997.0 * i / rate));

    return audio;
}
} // namespace

// The report's loudness and range have always been libebur128's: the meter must read what it
// reads, at every rate (the 100 ms step rounded where a tenth of the rate is not whole), mono
// both ways, for signals long and short, whatever the blocks.
TEST (GatedLoudness, ReadsAsLibebur128)
{
    struct Case
    {
        const char* name;
        double seconds;
    };

    const Case cases[] = { { "a moving programme", 24.0 }, { "shorter than one range window", 2.5 },
                           { "shorter than one block", 0.3 } };

    for (const auto& signal : cases)
    {
        for (const auto rate : { 8000.0, 11025.0, 44100.0, 48000.0, 96000.0, 192000.0 })
        {
            for (const int channels : { 1, 2 })
            {
                for (const bool dualMono : { false, true })
                {
                    if (dualMono && channels == 2)
                        continue;

                    const auto audio = movingProgramme (channels, rate, signal.seconds);
                    const auto context = juce::String (signal.name) + ", " + juce::String (rate) + " Hz, "
                                       + juce::String (channels) + (dualMono ? " dual mono" : " channels");

                    GatedLoudnessMeter meter (channels, rate, dualMono ? 2.0 : 1.0);
                    const auto expected = libebur128Readings (audio, rate, dualMono);
                    const auto measured = meterReadings (meter, audio);

                    if (std::isfinite (expected.integrated))
                        EXPECT_NEAR (measured.integrated, expected.integrated, 1.0e-9) << context;
                    else
                        EXPECT_EQ (measured.integrated, expected.integrated) << context;

                    EXPECT_NEAR (measured.range, expected.range, 1.0e-9) << context;
                    EXPECT_EQ (measured.samplePeak, expected.samplePeak) << context;

                    // Restarted, it reads a new signal as a fresh meter does.
                    auto quieter = audio;
                    quieter.applyGain (0.25);
                    meter.restart();
                    GatedLoudnessMeter fresh (channels, rate, dualMono ? 2.0 : 1.0);
                    const auto again = meterReadings (meter, quieter);
                    const auto first = meterReadings (fresh, quieter);
                    EXPECT_EQ (again.integrated, first.integrated) << context;
                    EXPECT_EQ (again.range, first.range) << context;
                }
            }
        }
    }
}
