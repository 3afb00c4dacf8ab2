#pragma once

// The signal the benchmark host plays: the renderer's demo piece, or a file read with libsndfile;
// and the files it writes (32-bit float WAV).

#include <string>
#include <vector>

namespace BenchHost
{
struct StereoSignal
{
    double sampleRate = 44100.0;
    std::vector<float> left, right;

    size_t frames() const { return left.size(); }
};

/** kelvane-render's demo piece (pad, bass, drums; a mix's statistics rather than a sine's),
    at a sample rate, `seconds` long (rounded to whole bars), the same on every run. */
StereoSignal makeTestSignal (double sampleRate, double seconds);

/** Reads any file libsndfile reads (WAV, AIFF, FLAC, ...), mono (played on both sides) or
    stereo. Throws on failure. */
StereoSignal readAudioFile (const std::string& path);

/** Writes a stereo 32-bit float WAV file. Throws on failure. */
void writeAudioFile (const std::string& path, const std::vector<float>& left, const std::vector<float>& right,
                     double sampleRate);

} // namespace BenchHost
