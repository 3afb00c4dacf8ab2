// Writes the render input fuzzer's seed corpus: short, valid files of every kind kelvane-render
// reads (WAV with 8-, 16-, 24- and 32-bit integer and 32- and 64-bit float samples, AIFF and
// FLAC, mono and stereo, at several rates from the lowest the renderer takes to the highest), so
// the fuzzer starts from inside each reader. One file is longer than the fuzzer renders, for the
// path that only reads.
//
//   kelvane_render_fuzz_seeds FOLDER

#include "PlainWav.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdio>

namespace
{
struct Seed
{
    const char* name;
    const char* format; // "WAV", "AIFF" or "FLAC"
    int bitsPerSample;
    bool floatingPoint;
    int numChannels;
    double sampleRate;
    int numFrames;
};

/** A sine at −12 dBFS, a little apart on the two sides, with a soft onset so the chain has
    something to do from the first block. */
juce::AudioBuffer<double> signalFor (const Seed& seed)
{
    juce::AudioBuffer<double> buffer (seed.numChannels, seed.numFrames);

    for (int c = 0; c < seed.numChannels; ++c)
        for (int i = 0; i < seed.numFrames; ++i)
        {
            const auto phase = 2.0 * juce::MathConstants<double>::pi * (997.0 + 3.0 * c) * i / seed.sampleRate;
            const auto onset = std::min (1.0, i / 32.0);
            buffer.setSample (c, i, 0.25 * onset * std::sin (phase));
        }

    return buffer;
}

std::unique_ptr<juce::AudioFormat> formatNamed (const juce::String& name)
{
    if (name == "AIFF")
        return std::make_unique<juce::AiffAudioFormat>();

    if (name == "FLAC")
        return std::make_unique<juce::FlacAudioFormat>();

    return std::make_unique<juce::WavAudioFormat>();
}

bool write (const juce::File& file, const Seed& seed)
{
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);

    if (! stream->openedOk())
        return false;

    const auto signal = signalFor (seed);

    // JUCE writes no 32-bit integer and no 64-bit float WAV file; the renderer's own writer does.
    if (seed.bitsPerSample == 64 || (seed.bitsPerSample == 32 && ! seed.floatingPoint))
    {
        KelvaneRender::PlainWavWriter writer (std::move (stream), seed.sampleRate, seed.numChannels, seed.bitsPerSample,
                                              seed.floatingPoint);
        return writer.write (signal.getArrayOfReadPointers(), seed.numFrames) && writer.finish();
    }

    const auto format = formatNamed (seed.format);
    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (
        stream.get(), seed.sampleRate, static_cast<unsigned int> (seed.numChannels), seed.bitsPerSample, {}, 0));

    if (writer == nullptr)
        return false;

    stream.release(); // the writer owns it now

    juce::AudioBuffer<float> samples;
    samples.makeCopyOf (signal);
    return writer->writeFromAudioSampleBuffer (samples, 0, seed.numFrames);
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: kelvane_render_fuzz_seeds FOLDER\n");
        return 2;
    }

    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));

    if (! folder.createDirectory())
        return 1;

    const Seed seeds[] = {
        { "wav-8-mono.wav", "WAV", 8, false, 1, 22050.0, 300 },
        { "wav-16-stereo.wav", "WAV", 16, false, 2, 44100.0, 400 },
        { "wav-24-mono.wav", "WAV", 24, false, 1, 48000.0, 300 },
        { "wav-24-stereo.wav", "WAV", 24, false, 2, 96000.0, 500 },
        { "wav-32-stereo.wav", "WAV", 32, false, 2, 44100.0, 300 },
        { "wav-32f-stereo.wav", "WAV", 32, true, 2, 48000.0, 300 },
        { "wav-32f-mono.wav", "WAV", 32, true, 1, 192000.0, 300 },
        { "wav-64f-mono.wav", "WAV", 64, true, 1, 44100.0, 300 },
        { "wav-64f-stereo.wav", "WAV", 64, true, 2, 88200.0, 200 },
        { "aiff-16-stereo.aiff", "AIFF", 16, false, 2, 44100.0, 400 },
        { "aiff-24-mono.aiff", "AIFF", 24, false, 1, 48000.0, 300 },
        { "flac-16-stereo.flac", "FLAC", 16, false, 2, 44100.0, 400 },
        { "flac-24-mono.flac", "FLAC", 24, false, 1, 96000.0, 300 },
        { "wav-16-stereo-8k.wav", "WAV", 16, false, 2, 8000.0, 300 },     // the lowest rate rendered
        { "wav-32f-mono-768k.wav", "WAV", 32, true, 1, 768000.0, 2000 }, // and the highest
        { "wav-16-mono-long.wav", "WAV", 16, false, 1, 44100.0, 6000 },
    };

    for (const auto& seed : seeds)
    {
        if (! write (folder.getChildFile (seed.name), seed))
        {
            std::fprintf (stderr, "cannot write %s\n", seed.name);
            return 1;
        }
    }

    return 0;
}
