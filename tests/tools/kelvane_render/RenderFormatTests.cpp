// Output files keep the input's format, rate, bit depth and channel count unless told
// otherwise; 16- and 24-bit output is dithered, reproducibly.

#include "PlainWav.h"
#include "RenderTestSupport.h"

#include <gtest/gtest.h>

using namespace KelvaneRenderTest;

namespace
{
// Test material: a 440 Hz sine at level 0.3 for the given rate, plus addNoise with arguments
// length / 4, length / 2, 0.1 and 9.
juce::AudioBuffer<double> tones (int channels, int length, double rate)
{
    auto audio = silence (channels, length);
    addSine (audio, 440.0, rate, 0.3);
    addNoise (audio, length / 4, length / 2, 0.1, 9);
    return audio;
}

// One conversion: input name, bits and rate, output name, optional --bits value, and what the
// written file must report.
struct FormatCase
{
    const char* input;
    int inputBits;
    double rate;
    const char* output;
    const char* bitsOption; ///< empty: keep the input's
    // Compared as a prefix of the format name the reader gives.
    const char* expectedFormat;
    int expectedBits;
    bool expectedFloat;
};

/** Names the case in test listings, instead of its bytes. */
void PrintTo (const FormatCase& format, std::ostream* stream)
{
    *stream << format.input << " (" << format.inputBits << " bit) to " << format.output << " "
            << (juce::String (format.bitsOption).isEmpty() ? "" : "--bits ") << format.bitsOption;
}

class RenderFormats : public testing::TestWithParam<FormatCase>
{
};
} // namespace

// Every case also checks that rate, channel count and length are those of the input, whatever
// format was asked for.
TEST_P (RenderFormats, WriteTheFormatAsked)
{
    const auto& format = GetParam();
    ScratchFolder folder;
    const auto input = tones (2, 20000, format.rate);
    writeAudioFile (folder.file (format.input), input, format.rate, format.inputBits);

    juce::StringArray arguments { folder.file (format.input).getFullPathName(), folder.file (format.output).getFullPathName(),
                                  "--program", "Alpenfrisch", "-q" };

    if (juce::String (format.bitsOption).isNotEmpty())
        arguments.addArray ({ "--bits", format.bitsOption });

    const auto run = runRender (arguments);
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto output = readAudioFile (folder.file (format.output));
    EXPECT_TRUE (output.formatName.startsWith (format.expectedFormat)) << output.formatName;
    EXPECT_EQ (output.bitsPerSample, format.expectedBits);
    EXPECT_EQ (output.floatingPoint, format.expectedFloat);
    EXPECT_EQ (output.sampleRate, format.rate);
    EXPECT_EQ (output.audio.getNumChannels(), 2);
    // The length must be kept to the frame: no padding or trimming by the chain.
    EXPECT_EQ (output.audio.getNumSamples(), input.getNumSamples());
}

// The third row shows writeAudioFile writes 32-bit input as float; with no --bits the output keeps
// the input's bits, across formats too (FLAC to WAV), and an explicit --bits converts (32f to 16,
// 16 to 32f, 32 to 24 in FLAC).
INSTANTIATE_TEST_SUITE_P (Cases, RenderFormats,
                          testing::Values (FormatCase { "in.wav", 16, 44100.0, "out.wav", "", "WAV", 16, false },
                                           FormatCase { "in.wav", 24, 48000.0, "out.wav", "", "WAV", 24, false },
                                           FormatCase { "in.wav", 32, 96000.0, "out.wav", "", "WAV", 32, true },
                                           FormatCase { "in.aiff", 16, 44100.0, "out.aiff", "", "AIFF", 16, false },
                                           FormatCase { "in.aiff", 24, 48000.0, "out.aif", "", "AIFF", 24, false },
                                           FormatCase { "in.flac", 16, 44100.0, "out.flac", "", "FLAC", 16, false },
                                           FormatCase { "in.flac", 24, 88200.0, "out.flac", "", "FLAC", 24, false },
                                           FormatCase { "in.wav", 32, 44100.0, "out.wav", "16", "WAV", 16, false },
                                           FormatCase { "in.wav", 16, 44100.0, "out.wav", "32f", "WAV", 32, true },
                                           FormatCase { "in.flac", 24, 48000.0, "out.wav", "", "WAV", 24, false },
                                           FormatCase { "in.wav", 32, 48000.0, "out.flac", "24", "FLAC", 24, false }));

// A mono file and a dual-mono stereo copy of it are rendered alike; the mono output must have one
// channel whose samples equal the stereo output's first channel exactly.
TEST (RenderFormat, MonoIsMasteredAsDualMonoAndWrittenAsMono)
{
    ScratchFolder folder;
    const double rate = 44100.0;
    const auto mono = tones (1, 30000, rate);
    auto dual = silence (2, mono.getNumSamples());

    for (int c = 0; c < 2; ++c)
        dual.copyFrom (c, 0, mono, 0, 0, mono.getNumSamples());

    writeAudioFile (folder.file ("mono.wav"), mono, rate, 24);
    writeAudioFile (folder.file ("dual.wav"), dual, rate, 24);

    // 32f output is asked for because 16- and 24-bit output is dithered, which would stop exact
    // comparison between the two files.
    for (const auto* name : { "mono", "dual" })
    {
        const auto run = runRender ({ folder.file (juce::String (name) + ".wav").getFullPathName(),
                                      folder.file (juce::String (name) + "-out.wav").getFullPathName(), "--program", "Eisbock",
                                      "--bits", "32f", "-q" });
        ASSERT_EQ (run.exitCode, 0) << run.output;
    }

    const auto monoOut = readAudioFile (folder.file ("mono-out.wav"));
    const auto dualOut = readAudioFile (folder.file ("dual-out.wav"));
    ASSERT_EQ (monoOut.audio.getNumChannels(), 1);
    ASSERT_EQ (monoOut.audio.getNumSamples(), mono.getNumSamples());

    // ASSERT stops at the first differing sample and reports its index instead of thousands of
    // failures.
    for (int i = 0; i < mono.getNumSamples(); ++i)
        ASSERT_EQ (monoOut.audio.getSample (0, i), dualOut.audio.getSample (0, i)) << i;
}

TEST (RenderFormat, DitherIsTpdfAndTheSameOnEveryRun)
{
    ScratchFolder folder;
    const double rate = 44100.0;
    writeAudioFile (folder.file ("in.wav"), tones (2, 20000, rate), rate, 16);
    const auto in = folder.file ("in.wav").getFullPathName();

    // Switched off, the chain gives back the 16-bit input, which dither may move by one step at most.
    for (const auto* name : { "a.wav", "b.wav" })
        ASSERT_EQ (runRender ({ in, folder.file (name).getFullPathName(), "--set", "Power=Off", "-q" }).exitCode, 0);

    ASSERT_EQ (runRender ({ in, folder.file ("plain.wav").getFullPathName(), "--set", "Power=Off", "--no-dither", "-q" }).exitCode, 0);

    EXPECT_EQ (fileBytes (folder.file ("a.wav")), fileBytes (folder.file ("b.wav")));
    // Without dither the switched-off chain returns the 16-bit input exactly, header included.
    EXPECT_EQ (fileBytes (folder.file ("plain.wav")), fileBytes (folder.file ("in.wav")));

    const auto input = readAudioFile (folder.file ("in.wav"));
    const auto dithered = readAudioFile (folder.file ("a.wav"));
    int moved = 0;

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.audio.getNumSamples(); ++i)
        {
            // Difference in 16-bit steps: full scale 1.0 spans 32768 steps, so one step is
            // 1/32768.
            const auto steps = std::abs (dithered.audio.getSample (c, i) - input.audio.getSample (c, i)) * 32768.0;
            // Triangular dither of ±1 step never moves a sample more than one step; 1e-9 allows
            // for rounding in the conversion.
            ASSERT_LE (steps, 1.0 + 1.0e-9);
            // Step differences are whole numbers, so above 0.5 separates moved samples (1) from
            // unmoved ones (0).
            moved += steps > 0.5 ? 1 : 0;
        }

    // Triangular noise of ±1 step moves a sample on the grid a quarter of the time.
    EXPECT_NEAR (moved / (2.0 * input.audio.getNumSamples()), 0.25, 0.03);
}

TEST (RenderFormat, WideWavSamplesKeepTheirFormatAndValues)
{
    // 32-bit integer and 64-bit float WAV files keep their sample format, and with the chain
    // switched off every sample comes out as it went in: the very same file.
    ScratchFolder folder;
    const double rate = 48000.0;
    const auto input = tones (2, 30000, rate);

    // The ASSERTs inside the lambda return only from the lambda, not from the test.
    const auto writeWide = [&] (const juce::File& file, int bits, bool isFloat)
    {
        KelvaneRender::PlainWavWriter writer (std::make_unique<juce::FileOutputStream> (file), rate, 2, bits, isFloat);
        ASSERT_TRUE (writer.write (input.getArrayOfReadPointers(), input.getNumSamples()));
        ASSERT_TRUE (writer.finish());
    };

    writeWide (folder.file ("int32.wav"), 32, false);
    writeWide (folder.file ("float64.wav"), 64, true);

    // out.wav is rewritten by each pass and compared with its input straight away.
    for (const char* name : { "int32.wav", "float64.wav" })
    {
        const auto run = runRender ({ folder.file (name).getFullPathName(), folder.file ("out.wav").getFullPathName(), "--set",
                                      "Power=Off", "-q" });
        ASSERT_EQ (run.exitCode, 0) << name << ": " << run.output;
        EXPECT_EQ (fileBytes (folder.file ("out.wav")), fileBytes (folder.file (name))) << name;
    }

    // JUCE's own reader sees a 32-bit integer file.
    const auto juceRead = readAudioFile (folder.file ("out.wav").getSiblingFile ("int32.wav"));
    EXPECT_EQ (juceRead.bitsPerSample, 32);
    EXPECT_FALSE (juceRead.floatingPoint);

    // Asked for, a 24-bit file becomes 64-bit float with the same values.
    writeAudioFile (folder.file ("in24.wav"), input, rate, 24);
    const auto run = runRender ({ folder.file ("in24.wav").getFullPathName(), folder.file ("wide.wav").getFullPathName(), "--set",
                                  "Power=Off", "--bits", "64f", "-q" });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    // JUCE does not read 64-bit float, so the output is parsed with readPlainWavLayout and
    // readPlainWavFrames.
    juce::FileInputStream wide (folder.file ("wide.wav"));
    const auto layout = KelvaneRender::readPlainWavLayout (wide);
    ASSERT_TRUE (layout.has_value());
    EXPECT_EQ (layout->bitsPerSample, 64);
    EXPECT_TRUE (layout->floatingPoint);
    ASSERT_EQ (layout->numFrames, input.getNumSamples());

    juce::AudioBuffer<double> values (2, input.getNumSamples());
    ASSERT_TRUE (KelvaneRender::readPlainWavFrames (wide, *layout, 0, input.getNumSamples(), values.getArrayOfWritePointers()));
    const auto original = readAudioFile (folder.file ("in24.wav"));

    // 24-bit values are exact in a double, so exact equality is expected, not nearness.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (values.getSample (c, i), original.audio.getSample (c, i)) << i;
}
