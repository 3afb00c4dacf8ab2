/*
 * Reads and writes WAV files whose sample formats the JUCE codec does not cover, working directly
 * on little-endian RIFF and RF64 chunk bytes. visitWavChunks walks the chunk list for both
 * readPlainWavLayout and mostWavChannelsDeclared. readPlainWavLayout combines the "fmt " and
 * "data" chunks into a PlainWavLayout, whose offset readPlainWavFrames then uses to read 64-bit
 * samples. PlainWavWriter writes a provisional RIFF header when it is constructed, appends
 * interleaved samples while counting their bytes, and on finish seeks back to rewrite the header,
 * switching to RF64 when the size needs more than 32 bits. Its stream must therefore support
 * setPosition.
 */
#include "PlainWav.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace KelvaneRender
{
namespace
{
    constexpr std::uint16_t extensibleTag = 0xfffe;
    constexpr std::uint16_t pcmTag = 1;
    constexpr std::uint16_t floatTag = 3;

    /** The tail of the sub-format GUID shared by every WAVE_FORMAT_* sub-format. */
    constexpr std::array<std::uint8_t, 14> guidTail { 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                      0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };

    /** RIFF, JUNK (room for an RF64 "ds64"), an extensible "fmt " chunk and the "data" header. */
    constexpr int junkPayload = 28;
    constexpr int fmtPayload = 40;
    // The 12 bytes are RIFF, the size and WAVE; each chunk then adds an 8-byte ID and size plus
    // its payload. That makes 12+8+28+8+40+8 = 104 bytes before the first sample.
    constexpr int headerSize = 12 + 8 + junkPayload + 8 + fmtPayload + 8;

    std::uint32_t fourCC (const char* text)
    {
        // Chunk IDs are compared as the little-endian 32-bit integer their four characters form,
        // which is how readInt returns them from the file.
        return juce::ByteOrder::littleEndianInt (text);
    }

    /** Calls visit (id, size, payloadStart) for each chunk of a RIFF or RF64 WAVE file, with the
        stream at the chunk's payload, until it returns false or the chunks end. An RF64 file's
        "data" chunk comes with the size its "ds64" chunk gives. Does nothing for other files. */
    template <typename Visit>
    void visitWavChunks (juce::InputStream& stream, Visit&& visit)
    {
        if (! stream.setPosition (0))
            return;

        const auto riff = static_cast<std::uint32_t> (stream.readInt());
        const bool rf64 = riff == fourCC ("RF64");

        if (riff != fourCC ("RIFF") && ! rf64)
            return;

        stream.readInt(); // the RIFF size, which the chunks and the file's length supersede

        if (static_cast<std::uint32_t> (stream.readInt()) != fourCC ("WAVE"))
            return;

        juce::int64 dataSize64 = -1;

        while (! stream.isExhausted())
        {
            const auto id = static_cast<std::uint32_t> (stream.readInt());
            // Read as unsigned into 64 bits, so a size above 2^31 stays positive.
            juce::int64 size = static_cast<std::uint32_t> (stream.readInt());
            const auto start = stream.getPosition();

            // The ds64 payload begins with two 64-bit sizes: the RF64 size, then the data size.
            // Reading them moves the stream, but the seek after visit restores the position from
            // start.
            if (id == fourCC ("ds64") && size >= 16)
            {
                stream.readInt64(); // the RF64 size
                dataSize64 = stream.readInt64();
            }

            // In an RF64 data chunk, 0xffffffff stands for the size that ds64 gave. If no ds64
            // chunk came first, the placeholder is used as it stands.
            if (rf64 && id == fourCC ("data") && size == 0xffffffff && dataSize64 >= 0)
                size = dataSize64;

            if (! visit (id, size, start))
                return;

            // Chunks are padded to an even size. A damaged size may point past any file there can be.
            if (size > std::numeric_limits<juce::int64>::max() - 1 - start || ! stream.setPosition (start + size + (size & 1)))
                return;
        }
    }

    /** The layout of a "fmt " chunk's payload, or empty if it names no PCM or float samples. */
    std::optional<PlainWavLayout> readFormat (juce::InputStream& stream, juce::int64 size)
    {
        // Sixteen bytes hold the basic fields read below. The extensible form needs 40 to reach
        // its sub-format tag.
        if (size < 16)
            return {};

        PlainWavLayout layout;
        auto tag = static_cast<std::uint16_t> (stream.readShort());
        layout.numChannels = stream.readShort();
        layout.sampleRate = static_cast<double> (static_cast<std::uint32_t> (stream.readInt()));
        stream.readInt(); // bytes per second
        stream.readShort(); // block align
        layout.bitsPerSample = stream.readShort();

        // In the extensible form, the real tag is the start of the sub-format, which comes after
        // the extension size, the valid bits and the channel mask.
        if (tag == extensibleTag)
        {
            if (size < 40)
                return {};

            stream.readShort(); // extension size
            stream.readShort(); // valid bits
            stream.readInt();   // channel mask
            tag = static_cast<std::uint16_t> (stream.readShort());
        }

        if (tag != pcmTag && tag != floatTag)
            return {};

        layout.floatingPoint = tag == floatTag;
        return layout;
    }

    // These helpers write little-endian, matching the readers, and each advances the cursor past
    // what it wrote.
    void putShort (char*& at, std::uint16_t value)
    {
        at[0] = static_cast<char> (value & 0xff);
        at[1] = static_cast<char> (value >> 8);
        at += 2;
    }

    void putInt (char*& at, std::uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            *at++ = static_cast<char> ((value >> (8 * i)) & 0xff);
    }

    void putInt64 (char*& at, std::uint64_t value)
    {
        for (int i = 0; i < 8; ++i)
            *at++ = static_cast<char> ((value >> (8 * i)) & 0xff);
    }

    void putFourCC (char*& at, const char* text)
    {
        std::memcpy (at, text, 4);
        at += 4;
    }
} // namespace

std::optional<PlainWavLayout> readPlainWavLayout (juce::InputStream& stream)
{
    std::optional<PlainWavLayout> layout;
    bool foundData = false;

    visitWavChunks (stream,
                    [&] (std::uint32_t id, juce::int64 size, juce::int64 start)
                    {
                        // A "fmt " chunk that names no PCM or float samples stops the walk with an
                        // empty layout. Any other chunk before "data" is skipped.
                        if (id == fourCC ("fmt "))
                        {
                            layout = readFormat (stream, size);
                            return layout.has_value();
                        }

                        if (id != fourCC ("data"))
                            return true;

                        // The data chunk is usable only after a "fmt " chunk with whole-byte
                        // samples. For example, 12-bit samples, or a data chunk that comes before
                        // "fmt ", give an empty result.
                        if (! layout || layout->numChannels < 1 || layout->bitsPerSample < 8 || layout->bitsPerSample % 8 != 0)
                            return false;

                        // A file cut short holds fewer frames than its header promises.
                        const auto frameBytes = static_cast<juce::int64> (layout->numChannels) * (layout->bitsPerSample / 8);
                        // The bytes actually in the stream from the start of the data, never less
                        // than 0.
                        const auto present = std::max<juce::int64> (0, stream.getTotalLength() - start);
                        layout->dataOffset = start;
                        layout->declaredFrames = size / frameBytes;
                        // For example, stereo 32-bit samples make 8-byte frames. A header size of
                        // 800 with 400 bytes present gives declaredFrames 100 and numFrames 50.
                        layout->numFrames = std::min (size, present) / frameBytes;
                        foundData = true;
                        // The walk stops at the first data chunk. Any later "fmt " chunk does not
                        // change this layout.
                        return false;
                    });

    // A layout from a "fmt " chunk alone, with no data chunk, is discarded.
    return foundData ? layout : std::nullopt;
}

int mostWavChannelsDeclared (juce::InputStream& stream)
{
    int most = 0;

    // Unlike readPlainWavLayout, this walk never stops early, so every "fmt " chunk counts,
    // including those after "data".
    visitWavChunks (stream,
                    [&] (std::uint32_t id, juce::int64, juce::int64)
                    {
                        if (id == fourCC ("fmt "))
                        {
                            stream.readShort(); // format tag
                            // The channel count is read unsigned, so counts up to 65535 are
                            // reported as declared rather than as negative numbers.
                            most = std::max (most, static_cast<int> (static_cast<std::uint16_t> (stream.readShort())));
                        }

                        return true;
                    });

    return most;
}

bool readPlainWavFrames (juce::InputStream& stream, const PlainWavLayout& layout, juce::int64 startFrame, int numFrames,
                         double* const* channels)
{
    // A fixed 8 bytes per sample, so the layout must describe a 64-bit file. The bit depth in the
    // layout is not consulted.
    const auto frameBytes = static_cast<juce::int64> (layout.numChannels) * 8;

    // Frames are addressed from dataOffset. For example, frame 10 of a stereo file starts 10 × 16
    // = 160 bytes in.
    if (! stream.setPosition (layout.dataOffset + startFrame * frameBytes))
        return false;

    juce::HeapBlock<char> bytes (static_cast<size_t> (numFrames * frameBytes));

    // A short read, such as one past the end of a truncated file, returns false and leaves
    // channels untouched, because copying only starts after a full read.
    if (stream.read (bytes.get(), static_cast<int> (numFrames * frameBytes)) != numFrames * frameBytes)
        return false;

    for (int i = 0; i < numFrames; ++i)
        for (int c = 0; c < layout.numChannels; ++c)
        {
            // Each sample's 8 bytes are assembled little-endian and copied bit for bit into the
            // double, with no numeric conversion.
            const auto bits = juce::ByteOrder::littleEndianInt64 (bytes.get() + (i * layout.numChannels + c) * 8);
            std::memcpy (channels[c] + i, &bits, 8);
        }

    return true;
}

//==============================================================================
PlainWavWriter::PlainWavWriter (std::unique_ptr<juce::OutputStream> stream, double sampleRate, int numChannels,
                                int bitsPerSample, bool floatingPoint)
    : output (std::move (stream))
    , rate (sampleRate)
    , channels (numChannels)
    , bits (bitsPerSample)
    , isFloat (floatingPoint)
{
    // A header with zero sizes is written first so the samples land after it. finish rewrites the
    // header with the real sizes.
    writeHeader (false);
}

PlainWavWriter::~PlainWavWriter()
{
    // A writer destroyed without a call to finish still completes its header; the result of that
    // call is discarded.
    if (! finished)
        (void) finish();
}

bool PlainWavWriter::writeHeader (bool asRF64)
{
    // For example, stereo 32-bit gives a blockAlign of 8, and stereo 64-bit gives 16.
    const auto blockAlign = static_cast<std::uint32_t> (channels * bits / 8);
    const auto frames = bytesOfAudio / blockAlign;
    // Counts everything after the RIFF size field: 104 − 8 = 96 header bytes plus the audio.
    const auto riffSize = headerSize - 8 + bytesOfAudio;

    std::array<char, headerSize> header {};
    char* at = header.data();

    putFourCC (at, asRF64 ? "RF64" : "RIFF");
    putInt (at, asRF64 ? 0xffffffffu : static_cast<std::uint32_t> (riffSize));
    putFourCC (at, "WAVE");

    // In RF64 the reserved chunk becomes "ds64" and carries the 64-bit sizes.
    putFourCC (at, asRF64 ? "ds64" : "JUNK");
    // The JUNK payload has the same 28 bytes as ds64: three 64-bit sizes and a zero 32-bit field.
    // Switching to RF64 therefore rewrites it in place without moving the audio.
    putInt (at, junkPayload);
    putInt64 (at, asRF64 ? riffSize : 0);
    putInt64 (at, asRF64 ? bytesOfAudio : 0);
    putInt64 (at, asRF64 ? frames : 0);
    putInt (at, 0);

    putFourCC (at, "fmt ");
    putInt (at, fmtPayload);
    putShort (at, extensibleTag);
    putShort (at, static_cast<std::uint16_t> (channels));
    // The rate is rounded to whole hertz. Bytes per second is that rate times the block align, for
    // example 48000 × 8 = 384000.
    putInt (at, static_cast<std::uint32_t> (std::lround (rate)));
    putInt (at, static_cast<std::uint32_t> (std::lround (rate)) * blockAlign);
    putShort (at, static_cast<std::uint16_t> (blockAlign));
    putShort (at, static_cast<std::uint16_t> (bits));
    putShort (at, 22);
    putShort (at, static_cast<std::uint16_t> (bits));
    putInt (at, channels == 1 ? 0x4u : 0x3u); // front centre, or front left and right
    putShort (at, isFloat ? floatTag : pcmTag);
    std::memcpy (at, guidTail.data(), guidTail.size());
    at += guidTail.size();

    putFourCC (at, "data");
    // In RF64 the 32-bit data size is the 0xffffffff placeholder, which visitWavChunks replaces
    // with the ds64 size when reading.
    putInt (at, asRF64 ? 0xffffffffu : static_cast<std::uint32_t> (bytesOfAudio));

    // Seeks to the start on every call, so a stream that cannot seek fails here, and finish
    // returns false.
    return output->setPosition (0) && output->write (header.data(), header.size());
}

bool PlainWavWriter::write (const double* const* channelData, int numFrames)
{
    const auto bytesPerSample = static_cast<size_t> (bits / 8);
    const auto count = static_cast<size_t> (numFrames) * static_cast<size_t> (channels);
    // frameBytes is kept between calls and only grows, so blocks of similar length reuse one
    // buffer.
    frameBytes.ensureSize (count * bytesPerSample);
    auto* bytes = static_cast<char*> (frameBytes.getData());

    for (int i = 0; i < numFrames; ++i)
        for (int c = 0; c < channels; ++c)
        {
            const double value = channelData[c][i];
            // Interleaved layout: the channels of frame i sit side by side, each bytesPerSample
            // wide.
            char* at = bytes + (static_cast<size_t> (i * channels + c)) * bytesPerSample;

            if (isFloat)
            {
                std::uint64_t raw = 0;
                std::memcpy (&raw, &value, 8);
                putInt64 (at, raw);
            }
            else
            {
                // Integer files scale by 2^31 and clamp. So 1.0 becomes 2147483647, −1.0 becomes
                // −2147483648, and 0.5 becomes 1073741824.
                const double step = std::clamp (std::round (value * 2147483648.0), -2147483648.0, 2147483647.0);
                putInt (at, static_cast<std::uint32_t> (static_cast<std::int32_t> (step)));
            }
        }

    bytesOfAudio += count * bytesPerSample;
    return output->write (bytes, count * bytesPerSample);
}

bool PlainWavWriter::finish()
{
    finished = true;
    // RF64 is chosen only here, when the 96 header bytes after the RIFF size plus the audio exceed
    // 4294967295, which a 32-bit RIFF size cannot hold.
    const bool needsRF64 = headerSize - 8 + bytesOfAudio > std::numeric_limits<std::uint32_t>::max();
    const bool written = writeHeader (needsRF64);
    output->flush();
    // The writer releases the stream here. Because finished is already set, the destructor does
    // not finish again.
    output.reset();
    return written;
}

} // namespace KelvaneRender
