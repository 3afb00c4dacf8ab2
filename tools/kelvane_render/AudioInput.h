#pragma once

#include "PlainWav.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace KelvaneRender
{
/** An input file opened for rendering: WAV, AIFF or FLAC, mono or stereo. It is read from
    the start on every pass. */
class AudioInput
{
public:
    /** Opens a file; throws RenderError with a one-line reason if it is missing, unreadable,
        not in a format the renderer reads, damaged, has more than two channels, or a sample
        rate outside lowestSampleRate .. highestSampleRate. */
    explicit AudioInput (const juce::File& file);

    /** The range of sample rates the renderer masters, in Hz. */
    static constexpr double lowestSampleRate = 8000.0, highestSampleRate = 768000.0;
    ~AudioInput();

    [[nodiscard]] const juce::File& getFile() const noexcept { return file; }
    [[nodiscard]] juce::String getFormatName() const { return formatName; }
    [[nodiscard]] double getSampleRate() const noexcept { return sampleRate; }
    [[nodiscard]] int getNumChannels() const noexcept { return numChannels; }
    [[nodiscard]] juce::int64 getLength() const noexcept { return length; }
    [[nodiscard]] int getBitsPerSample() const noexcept { return bitsPerSample; }
    [[nodiscard]] bool isFloatingPoint() const noexcept { return floatingPoint; }

    /** Reads frames [start, start + numFrames) into the first channels of `destination`, one
        per file channel; frames past the end of the file read as silence. Every sample arrives
        exactly as the file holds it. Throws RenderError if the file cannot be read any more. */
    void read (juce::int64 start, int numFrames, juce::AudioBuffer<double>& destination);

    /** Decodes the whole file into memory, if its samples take at most `maxBytes` there, so that
        the passes after this one only copy them. Returns false (and changes nothing) for a longer
        file. Throws RenderError like read(). */
    bool loadIntoMemory (size_t maxBytes);

private:
    /** Refuses a file whose layout cannot be mastered, or whose audio, `audioOffset` bytes in and
        `bytesPerSample` bytes a sample (0 where the size of the audio tells nothing), is longer than
        the file. */
    void checkLayout (juce::int64 audioOffset, int bytesPerSample);
    void readFromFile (juce::int64 start, int numFrames, juce::AudioBuffer<double>& destination);

    juce::File file;
    juce::String formatName;
    double sampleRate = 0.0;
    int numChannels = 0;
    juce::int64 length = 0;
    int bitsPerSample = 0;
    bool floatingPoint = false;

    /** JUCE's reader for most files; 64-bit float WAV files, which it does not read, go through
        the plain reader. */
    std::unique_ptr<juce::AudioFormatReader> reader;
    std::unique_ptr<juce::FileInputStream> plainStream;
    PlainWavLayout plainLayout;

    juce::AudioBuffer<double> inMemory; ///< the whole file once loadIntoMemory() has read it
    bool loaded = false;

    juce::AudioBuffer<float> floatScratch;
    juce::HeapBlock<int> intScratch;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioInput)
};

} // namespace KelvaneRender
