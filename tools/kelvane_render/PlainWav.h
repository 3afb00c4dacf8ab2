#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <optional>

namespace KelvaneRender
{
/** The WAV sample formats JUCE's WAV codec does not handle here: it writes every 32-bit file as
    float, and reads no 64-bit float file. These plain readers and writers cover 32-bit integer
    and 64-bit float PCM in RIFF or RF64 (files beyond 4 GB) files, so that such files keep their
    sample format through a render. */
struct PlainWavLayout
{
    int numChannels = 0;
    double sampleRate = 0.0;
    int bitsPerSample = 0;
    bool floatingPoint = false;
    juce::int64 dataOffset = 0; ///< where the first frame starts
    juce::int64 numFrames = 0;  ///< as many as the file's bytes hold, never more than its header says
    juce::int64 declaredFrames = 0; ///< as many as its header says
};

/** Reads a WAV file's layout: its "fmt " chunk (plain or extensible) and where its "data" chunk
    lies. Empty for a file that is not a WAV file or is damaged. */
[[nodiscard]] std::optional<PlainWavLayout> readPlainWavLayout (juce::InputStream& stream);

/** The most channels any "fmt " chunk of a WAV file declares, 0 for a file that is not a WAV file.
    Looks at every chunk, as a reader that takes the last of several "fmt " chunks would. */
[[nodiscard]] int mostWavChannelsDeclared (juce::InputStream& stream);

/** Reads frames of a 64-bit float WAV file as doubles, one array per channel. Returns false
    when the file ends early. */
[[nodiscard]] bool readPlainWavFrames (juce::InputStream& stream, const PlainWavLayout& layout, juce::int64 startFrame,
                                       int numFrames, double* const* channels);

/** Writes a 32-bit integer or 64-bit float WAV file to a seekable stream: a RIFF file whose
    header is completed when the writer is finished, or an RF64 file once the audio grows beyond
    what RIFF's 32-bit sizes hold. */
class PlainWavWriter
{
public:
    /** Takes over the stream. bitsPerSample is 32 (integer) or 64 (float). */
    PlainWavWriter (std::unique_ptr<juce::OutputStream> stream, double sampleRate, int numChannels, int bitsPerSample,
                    bool floatingPoint);
    ~PlainWavWriter();

    /** Writes frames given as one array of doubles per channel: for integer files the values the
        file holds (multiples of 2^-31 within −1 .. 1 − 2^-31). False when the stream fails. */
    [[nodiscard]] bool write (const double* const* channels, int numFrames);

    /** Completes the header; the writer writes nothing after. False when the stream fails. */
    [[nodiscard]] bool finish();

private:
    bool writeHeader (bool asRF64);

    std::unique_ptr<juce::OutputStream> output;
    double rate;
    int channels;
    int bits;
    bool isFloat;
    std::uint64_t bytesOfAudio = 0;
    bool finished = false;
    juce::MemoryBlock frameBytes;

    JUCE_DECLARE_NON_COPYABLE (PlainWavWriter)
};

} // namespace KelvaneRender
