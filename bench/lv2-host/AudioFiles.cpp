/*
 * Reads audio through libsndfile into a StereoSignal's two float vectors, and writes two vectors
 * back as a stereo float WAV. Each open file is held by a unique_ptr whose deleter calls sf_close,
 * so the handle is closed on every path, including when fail () throws.
 */
#include "AudioFiles.h"

#include "BenchOptions.h"

#include <sndfile.h>

#include <memory>

namespace BenchHost
{
namespace
{
    struct SoundFileCloser
    {
        void operator() (SNDFILE* file) const { sf_close (file); }
    };

    using SoundFile = std::unique_ptr<SNDFILE, SoundFileCloser>;
} // namespace

StereoSignal readAudioFile (const std::string& path)
{
    SF_INFO info {};
    const SoundFile file (sf_open (path.c_str(), SFM_READ, &info));

    if (file == nullptr)
        fail ("cannot read " + path + ": " + sf_strerror (nullptr));

    if (info.channels < 1 || info.channels > 2)
        fail (path + " has " + std::to_string (info.channels) + " channels; mono or stereo are played");

    std::vector<float> interleaved (static_cast<size_t> (info.frames) * static_cast<size_t> (info.channels));
    const auto read = sf_readf_float (file.get(), interleaved.data(), info.frames);

    StereoSignal signal;
    signal.sampleRate = info.samplerate;
    // Sized by the frames sf_readf_float actually returned, which can be fewer than info.frames.
    signal.left.resize (static_cast<size_t> (read));
    signal.right.resize (static_cast<size_t> (read));

    for (size_t n = 0; n < signal.left.size(); ++n)
    {
        signal.left[n] = interleaved[n * static_cast<size_t> (info.channels)];
        // The right sample is the frame's last channel: offset 1 for stereo and offset 0 for mono,
        // so a mono file plays the same sample on both sides.
        signal.right[n] = interleaved[n * static_cast<size_t> (info.channels) + static_cast<size_t> (info.channels - 1)];
    }

    return signal;
}

void writeAudioFile (const std::string& path, const std::vector<float>& left, const std::vector<float>& right,
                     double sampleRate)
{
    SF_INFO info {};
    info.samplerate = static_cast<int> (sampleRate);
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    const SoundFile file (sf_open (path.c_str(), SFM_WRITE, &info));

    if (file == nullptr)
        fail ("cannot write " + path + ": " + sf_strerror (nullptr));

    // The frame count comes from left alone, so right must hold at least as many samples.
    std::vector<float> interleaved (left.size() * 2);

    for (size_t n = 0; n < left.size(); ++n)
    {
        interleaved[2 * n] = left[n];
        interleaved[2 * n + 1] = right[n];
    }

    // Writing fewer frames than asked counts as a failure.
    if (sf_writef_float (file.get(), interleaved.data(), static_cast<sf_count_t> (left.size()))
        != static_cast<sf_count_t> (left.size()))
        fail ("cannot write " + path + ": " + sf_strerror (file.get()));
}

} // namespace BenchHost
