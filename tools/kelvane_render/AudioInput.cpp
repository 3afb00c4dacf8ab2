#include "AudioInput.h"

#include "HugePages.h"

#include "RenderError.h"

#include <array>
#include <limits>
#include <cmath>

namespace KelvaneRender
{
namespace
{
    [[noreturn]] void fail (const juce::File& file, const juce::String& reason)
    {
        throw RenderError ((file.getFullPathName() + ": " + reason).toStdString(), "input");
    }

    [[noreturn]] void failOnChannelCount (const juce::File& file, int numChannels)
    {
        fail (file, juce::String (numChannels) + " channels; only mono and stereo files can be mastered");
    }

    /** The readers for the formats the renderer handles, tried by extension first. */
    std::unique_ptr<juce::AudioFormatReader> openReader (const juce::File& file, juce::String& formatName)
    {
        juce::OwnedArray<juce::AudioFormat> formats;
        formats.add (new juce::WavAudioFormat());
        formats.add (new juce::AiffAudioFormat());
        formats.add (new juce::FlacAudioFormat());

        // The extension decides the first attempt; a file misnamed .wav that holds FLAC still reads.
        std::stable_sort (formats.begin(), formats.end(),
                          [&file] (juce::AudioFormat* a, juce::AudioFormat* b)
                          { return a->canHandleFile (file) && ! b->canHandleFile (file); });

        for (auto* format : formats)
        {
            auto stream = std::make_unique<juce::FileInputStream> (file);

            if (! stream->openedOk())
                return nullptr;

            // On success the reader owns the stream; on failure it stays ours.
            if (auto* reader = format->createReaderFor (stream.get(), false))
            {
                stream.release();
                formatName = format->getFormatName().upToFirstOccurrenceOf (" ", false, false);
                return std::unique_ptr<juce::AudioFormatReader> (reader);
            }
        }

        return nullptr;
    }
} // namespace

AudioInput::AudioInput (const juce::File& fileToRead)
    : file (fileToRead)
{
    if (file.isDirectory())
        fail (file, "is a folder, not an audio file");

    if (! file.existsAsFile())
        fail (file, "no such file");

    juce::FileInputStream probe (file);

    if (! probe.openedOk())
        fail (file, "cannot be opened (" + probe.getStatus().getErrorMessage() + ")");

    // JUCE's WAV reader names a speaker for each channel a header declares, and runs out of
    // names (into undefined behaviour) for a damaged header's hundreds of channels. No file of
    // more than two channels can be mastered anyway, so such a file is refused before it reads it.
    if (const auto wavChannels = mostWavChannelsDeclared (probe); wavChannels > 2)
        failOnChannelCount (file, wavChannels);

    reader = openReader (file, formatName);

    if (reader != nullptr)
    {
        sampleRate = reader->sampleRate;
        numChannels = static_cast<int> (reader->numChannels);
        length = reader->lengthInSamples;
        bitsPerSample = static_cast<int> (reader->bitsPerSample);
        floatingPoint = reader->usesFloatingPointData;

        // JUCE reads the missing end of a cut-off WAV or AIFF file as silence; its header still
        // promises the whole length, which cannot fit in the bytes the file has.
        const bool countsBytes = formatName == "WAV" || formatName == "AIFF";
        checkLayout (0, countsBytes ? bitsPerSample / 8 : 0);
    }
    else if (const auto layout = readPlainWavLayout (probe); layout && layout->floatingPoint && layout->bitsPerSample == 64)
    {
        plainLayout = *layout;
        plainStream = std::make_unique<juce::FileInputStream> (file);
        formatName = "WAV";
        sampleRate = layout->sampleRate;
        numChannels = layout->numChannels;
        length = layout->declaredFrames;
        bitsPerSample = 64;
        floatingPoint = true;
        checkLayout (layout->dataOffset, 8);
    }
    else
    {
        fail (file, "not a WAV, AIFF or FLAC file, or damaged");
    }
}

AudioInput::~AudioInput() = default;

void AudioInput::checkLayout (juce::int64 audioOffset, int bytesPerSample)
{
    // A damaged AIFF header can hold any extended-precision number as its rate, NaN included.
    if (numChannels < 1 || ! (sampleRate > 0.0) || length < 0)
        fail (file, "damaged (no valid channel count, sample rate or length)");

    // Far outside the usual rates the chain's filters and time constants lose their meaning, and
    // the loudness meter refuses to work.
    if (sampleRate < lowestSampleRate || sampleRate > highestSampleRate)
        fail (file, "a sample rate of " + juce::String (sampleRate, 0) + " Hz; only files from "
                        + juce::String (lowestSampleRate / 1000.0, 0) + " to " + juce::String (highestSampleRate / 1000.0, 0)
                        + " kHz can be mastered (damaged?)");

    if (length == 0)
        fail (file, "holds no audio");

    if (numChannels > 2)
        failOnChannelCount (file, numChannels);

    // Counted in frames: a damaged header may declare a length whose size in bytes overflows.
    const auto bytesPerFrame = static_cast<juce::int64> (numChannels) * bytesPerSample;

    if (bytesPerFrame > 0 && length > (file.getSize() - audioOffset) / bytesPerFrame)
        fail (file, "damaged: it ends before its audio does (cut off?)");
}

bool AudioInput::loadIntoMemory (size_t maxBytes)
{
    const auto bytes = static_cast<juce::uint64> (length) * static_cast<juce::uint64> (numChannels) * sizeof (double);

    if (loaded || bytes > maxBytes || length > std::numeric_limits<int>::max())
        return loaded;

    juce::AudioBuffer<double> all (numChannels, static_cast<int> (length));
    adviseHugePages (all.getWritePointer (0), static_cast<size_t> (bytes));
    constexpr int piece = 65536;

    for (juce::int64 start = 0; start < length; start += piece)
    {
        const auto count = static_cast<int> (std::min<juce::int64> (piece, length - start));
        juce::AudioBuffer<double> view (all.getArrayOfWritePointers(), numChannels, static_cast<int> (start), count);
        readFromFile (start, count, view);
    }

    inMemory = std::move (all);
    loaded = true;
    return true;
}

void AudioInput::read (juce::int64 start, int numFrames, juce::AudioBuffer<double>& destination)
{
    const auto channels = getNumChannels();
    const auto available = static_cast<int> (juce::jlimit<juce::int64> (0, numFrames, getLength() - start));

    if (loaded)
    {
        for (int c = 0; c < channels; ++c)
        {
            if (available > 0)
                destination.copyFrom (c, 0, inMemory, c, static_cast<int> (start), available);

            if (available < numFrames)
                destination.clear (c, std::max (0, available), numFrames - std::max (0, available));
        }

        return;
    }

    readFromFile (start, numFrames, destination);
}

void AudioInput::readFromFile (juce::int64 start, int numFrames, juce::AudioBuffer<double>& destination)
{
    const auto channels = getNumChannels();
    const auto available = static_cast<int> (juce::jlimit<juce::int64> (0, numFrames, getLength() - start));

    for (int c = 0; c < channels; ++c)
        destination.clear (c, 0, numFrames);

    if (available == 0)
        return;

    bool readAll = true;

    if (plainStream != nullptr)
    {
        readAll = readPlainWavFrames (*plainStream, plainLayout, start, available, destination.getArrayOfWritePointers());
    }
    else if (floatingPoint)
    {
        // A 32-bit float sample is exact in single precision.
        floatScratch.setSize (channels, available, false, false, true);
        readAll = reader->read (&floatScratch, 0, available, start, true, channels > 1);

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < available; ++i)
                destination.setSample (c, i, static_cast<double> (floatScratch.getSample (c, i)));
    }
    else
    {
        // Integer samples come left-justified in 32 bits: every one of them, 32-bit ones too, is
        // exact in double precision (single precision would round a 32-bit sample), and so is
        // the scaling by a power of two.
        constexpr double fullScale = 1.0 / 2147483648.0;
        std::array<int*, 2> pointers {};
        const auto scratchSize = static_cast<size_t> (channels * available);
        intScratch.realloc (scratchSize);

        for (int c = 0; c < channels; ++c)
            pointers[static_cast<size_t> (c)] = intScratch.get() + c * available;

        readAll = reader->read (pointers.data(), channels, start, available, false);

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < available; ++i)
                destination.setSample (c, i, static_cast<double> (pointers[static_cast<size_t> (c)][i]) * fullScale);
    }

    if (! readAll)
        fail (file, "cannot be read to the end (damaged or removed)");
}

} // namespace KelvaneRender
