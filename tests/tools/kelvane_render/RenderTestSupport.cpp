/*
 * Gives the render tests a throwaway temp folder, audio file writing and reading through JUCE's
 * formats, seeded test signals, a peak reading of a buffer's band-limited reconstruction, a way to
 * run the render program as a child process and capture what it prints, and small analysis
 * helpers. Audio is passed around as double buffers. Files are written as fixed-point or 32-bit
 * float samples and read back through a float buffer, so a round trip carries the file's
 * quantization.
 */
#include "RenderTestSupport.h"

#include <gtest/gtest.h>

#include <fftw3.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace KelvaneRenderTest
{
ScratchFolder::ScratchFolder()
    // A unique name: test processes run side by side, and a name that merely does not exist yet
    // could be taken by two of them at once.
    : folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("kelvane-render-test-" + juce::Uuid().toString()))
{
    folder.createDirectory();
}

// A test may leave files read-only. Clearing that recursively first lets deleteRecursively remove
// the whole folder.
ScratchFolder::~ScratchFolder()
{
    folder.setReadOnly (false, true);
    folder.deleteRecursively();
}

// Lists only the folder's direct children, files and folders alike, by name. The names are sorted
// case-sensitively, so the order is the same from run to run.
juce::StringArray ScratchFolder::listFiles() const
{
    juce::StringArray names;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        names.add (entry.getFile().getFileName());

    names.sort (false);
    return names;
}

namespace
{
    // Matches the extension without regard to case; any other extension, or none, gets WAV.
    std::unique_ptr<juce::AudioFormat> formatFor (const juce::File& file)
    {
        const auto extension = file.getFileExtension().toLowerCase();

        if (extension == ".flac")
            return std::make_unique<juce::FlacAudioFormat>();

        if (extension == ".aif" || extension == ".aiff")
            return std::make_unique<juce::AiffAudioFormat>();

        return std::make_unique<juce::WavAudioFormat>();
    }
} // namespace

void writeAudioFile (const juce::File& file, const juce::AudioBuffer<double>& audio, double sampleRate, int bitsPerSample)
{
    // JUCE's FileOutputStream appends to a file that already exists, so an old file would
    // otherwise keep its bytes in front of the new ones.
    file.deleteFile();
    auto format = formatFor (file);
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    ASSERT_TRUE (stream->openedOk());

    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (
        stream.get(), sampleRate, static_cast<unsigned int> (audio.getNumChannels()), bitsPerSample, {}, 0));
    ASSERT_NE (writer, nullptr);
    // The writer now owns the stream. Releasing it only here means the stream is still freed if
    // the writer could not be made.
    stream.release();

    const auto channels = audio.getNumChannels();
    const auto length = audio.getNumSamples();
    std::vector<std::vector<int>> data (static_cast<size_t> (channels), std::vector<int> (static_cast<size_t> (length)));
    std::vector<const int*> pointers;

    for (int c = 0; c < channels; ++c)
    {
        auto& samples = data[static_cast<size_t> (c)];

        for (int i = 0; i < length; ++i)
        {
            const auto x = audio.getSample (c, i);

            // A float writer takes its samples through the same int pointers, so the float's bit
            // pattern is copied in as it stands.
            if (bitsPerSample == 32)
            {
                const auto f = static_cast<float> (x);
                std::memcpy (&samples[static_cast<size_t> (i)], &f, sizeof (f));
            }
            else
            {
                // scale is 2^(bits-1). At 24 bits it is 8388608: 1.0 rounds to 8388608 and is
                // clamped to 8388607, while -1.0 stays -8388608. The step is then shifted into the
                // top bits (by 8 here), because the writer takes left-justified 32-bit integers.
                const auto scale = std::ldexp (1.0, bitsPerSample - 1);
                const auto step = juce::jlimit (-scale, scale - 1.0, std::round (x * scale));
                samples[static_cast<size_t> (i)] = static_cast<int> (static_cast<std::uint32_t> (static_cast<std::int32_t> (step)) << (32 - bitsPerSample));
            }
        }

        pointers.push_back (samples.data());
    }

    // The writer reads the channel pointers up to this null.
    pointers.push_back (nullptr);
    ASSERT_TRUE (writer->write (pointers.data(), length));
}

AudioFileContents readAudioFile (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    AudioFileContents contents;

    // An unreadable file fails the current test but still returns empty contents, so the caller
    // goes on with zero channels and zero samples.
    if (reader == nullptr)
    {
        ADD_FAILURE() << "cannot read " << file.getFullPathName();
        return contents;
    }

    const auto length = static_cast<int> (reader->lengthInSamples);
    const auto channels = static_cast<int> (reader->numChannels);
    juce::AudioBuffer<float> samples (channels, length);
    // Reads every channel into floats first, then widens each sample to double below.
    reader->read (&samples, 0, length, 0, true, true);

    contents.audio.setSize (channels, length);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            contents.audio.setSample (c, i, static_cast<double> (samples.getSample (c, i)));

    contents.sampleRate = reader->sampleRate;
    contents.bitsPerSample = static_cast<int> (reader->bitsPerSample);
    contents.floatingPoint = reader->usesFloatingPointData;
    contents.formatName = reader->getFormatName();
    return contents;
}

// Frame-major order: channel c of frame i lands at i * channels + c.
std::vector<double> interleaved (const juce::AudioBuffer<double>& audio)
{
    const auto channels = static_cast<size_t> (audio.getNumChannels());
    const auto frames = static_cast<size_t> (audio.getNumSamples());
    std::vector<double> samples (frames * channels);

    for (size_t c = 0; c < channels; ++c)
        for (size_t i = 0; i < frames; ++i)
            samples[i * channels + c] = audio.getSample (static_cast<int> (c), static_cast<int> (i));

    return samples;
}

// Cycles through piece sizes of 64, 1, 777, 13 and 2048 frames, and cuts the last piece short at
// the end of the buffer. The callee always gets exactly two pointers, the first channel and the
// last, so a mono buffer is handed over as the same channel twice.
void feedInUnevenPieces (const juce::AudioBuffer<double>& audio,
                         const std::function<void (const double* const* channels, int numFrames)>& add)
{
    constexpr int pieces[] = { 64, 1, 777, 13, 2048 };

    for (int start = 0, k = 0; start < audio.getNumSamples(); ++k)
    {
        const auto count = std::min (pieces[k % 5], audio.getNumSamples() - start);
        const double* channels[2] = { audio.getReadPointer (0, start),
                                      audio.getReadPointer (audio.getNumChannels() - 1, start) };
        add (channels, count);
        start += count;
    }
}

juce::AudioBuffer<double> silence (int numChannels, int numSamples)
{
    juce::AudioBuffer<double> audio (numChannels, numSamples);
    audio.clear();
    return audio;
}

// Adds to what is already there, with the same phase on every channel.
void addSine (juce::AudioBuffer<double>& audio, double frequency, double sampleRate, double amplitude, double phase)
{
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.getWritePointer (c)[i] += amplitude * std::sin (2.0 * pi * frequency * i / sampleRate + phase);
}

void addNoise (juce::AudioBuffer<double>& audio, int start, int length, double amplitude, int seed)
{
    // One generator runs on across channels, so each channel gets different noise, yet the same
    // seed always gives the same buffer.
    std::mt19937 generator (static_cast<std::mt19937::result_type> (seed));
    std::uniform_real_distribution<double> uniform (-1.0, 1.0);

    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = start; i < std::min (start + length, audio.getNumSamples()); ++i)
            audio.getWritePointer (c)[i] += amplitude * uniform (generator);
}

// Each tone draws its frequency first and then its phase, both from one seeded generator, so a
// seed fixes the whole set. For example, 0.4 to 0.5 at 44100 Hz gives tones between 17640 and
// 22050 Hz.
void addTones (juce::AudioBuffer<double>& audio, double sampleRate, double lowFraction, double highFraction, int count,
               double amplitude, int seed)
{
    std::mt19937 generator (static_cast<std::mt19937::result_type> (seed));
    std::uniform_real_distribution<double> uniform (0.0, 1.0);

    for (int t = 0; t < count; ++t)
    {
        const auto frequency = (lowFraction + (highFraction - lowFraction) * uniform (generator)) * sampleRate;
        addSine (audio, frequency, sampleRate, amplitude, 2.0 * pi * uniform (generator));
    }
}

// Returns the highest level, in dB, of any channel's continuous band-limited reconstruction. It
// finds it by zero-padding the spectrum to 32 times the rate and refining the largest points of
// that fine grid. A buffer that is all zero gives minus infinity.
double bandLimitedPeakDb (const juce::AudioBuffer<double>& audio)
{
    constexpr size_t oversampling = 32;
    constexpr size_t guard = 8192; // silence either side: the ringing of the ends fits in it

    size_t size = 1;

    // The size is the next power of two that holds the samples plus a guard on each side. 8 s at
    // 44100 Hz is 352800 + 16384 samples, which gives 524288, and a fine grid of 16777216 points.
    while (size < static_cast<size_t> (audio.getNumSamples()) + 2 * guard)
        size *= 2;

    const auto fineSize = size * oversampling;
    std::vector<double> samples (size), fine (fineSize);
    std::vector<fftw_complex> spectrum (size / 2 + 1), fineSpectrum (fineSize / 2 + 1);
    const auto forward = fftw_plan_dft_r2c_1d (static_cast<int> (size), samples.data(), spectrum.data(), FFTW_ESTIMATE);
    const auto backward = fftw_plan_dft_c2r_1d (static_cast<int> (fineSize), fineSpectrum.data(), fine.data(), FFTW_ESTIMATE);
    double peak = 0.0;

    for (int c = 0; c < audio.getNumChannels(); ++c)
    {
        std::fill (samples.begin(), samples.end(), 0.0);
        std::copy (audio.getReadPointer (c), audio.getReadPointer (c) + audio.getNumSamples(), samples.begin() + guard);
        fftw_execute (forward);

        // The same spectrum below Nyquist, nothing above; the Nyquist bin is split evenly between
        // the positive and negative frequencies, which keeps the interpolation real and exact.
        for (auto& bin : fineSpectrum)
            bin[0] = bin[1] = 0.0;

        for (size_t k = 0; k < size / 2; ++k)
        {
            fineSpectrum[k][0] = spectrum[k][0];
            fineSpectrum[k][1] = spectrum[k][1];
        }

        fineSpectrum[size / 2][0] = 0.5 * spectrum[size / 2][0];
        fftw_execute (backward);

        // FFTW leaves out the 1/N of the inverse transform.
        const auto scale = 1.0 / static_cast<double> (size);
        double gridPeak = 0.0;

        for (const auto value : fine)
            gridPeak = std::max (gridPeak, std::abs (value) * scale);

        // A local maximum a little below the highest grid point may hide the higher peak between
        // grid points; refine every one that comes close.
        for (size_t i = 1; i + 1 < fineSize; ++i)
        {
            const auto middle = std::abs (fine[i]) * scale;

            // Only points within 1% (about 0.09 dB) of this channel's grid maximum are looked at.
            if (middle < 0.99 * gridPeak)
                continue;

            const auto before = std::abs (fine[i - 1]) * scale, after = std::abs (fine[i + 1]) * scale;
            const auto curvature = before - 2.0 * middle + after;
            peak = std::max (peak, middle);

            // At a strict local maximum, a parabola is fitted through the three points. Its vertex
            // lies (before - after)^2 / (8 * -curvature) above the middle, and curvature is
            // negative there, so the refined value can only rise.
            if (middle >= before && middle >= after && curvature < 0.0)
                peak = std::max (peak, middle - 0.125 * (before - after) * (before - after) / curvature);
        }
    }

    fftw_destroy_plan (forward);
    fftw_destroy_plan (backward);
    return peak > 0.0 ? 20.0 * std::log10 (peak) : -std::numeric_limits<double>::infinity();
}

// The program path comes from the build. If the program cannot start, the test fails and a default
// ProgramRun is returned.
ProgramRun runRender (const juce::StringArray& arguments)
{
    juce::StringArray command;
    command.add (KELVANE_RENDER_PROGRAM);
    command.addArray (arguments);

    juce::ChildProcess process;
    ProgramRun run;

    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
    {
        ADD_FAILURE() << "cannot start " << KELVANE_RENDER_PROGRAM;
        return run;
    }

    // Standard output and standard error come back as one text. It is read to the end before
    // waiting, so the child cannot block on a full pipe.
    run.output = process.readAllProcessOutput();
    // Waits up to 600000 ms, that is ten minutes.
    process.waitForProcessToFinish (600000);
    run.exitCode = static_cast<int> (process.getExitCode());
    return run;
}

// Returns the first index of the largest magnitude, since ties keep the earlier one. An empty
// buffer gives 0.
int indexOfPeak (const juce::AudioBuffer<double>& audio, int channel)
{
    int best = 0;

    for (int i = 1; i < audio.getNumSamples(); ++i)
        if (std::abs (audio.getSample (channel, i)) > std::abs (audio.getSample (channel, best)))
            best = i;

    return best;
}

// Tries every lag from -maxLag to maxLag and keeps the one whose plain dot product of input[i]
// with output[i + lag] over the window is largest. A positive lag means the output is later. Ties
// keep the smaller lag, and if every sum is at or below -1 the result is 0. Output indices out of
// range are skipped, but the input window must lie inside the input.
int bestLag (const juce::AudioBuffer<double>& input, const juce::AudioBuffer<double>& output, int channel, int start,
             int length, int maxLag)
{
    int best = 0;
    double bestCorrelation = -1.0;

    for (int lag = -maxLag; lag <= maxLag; ++lag)
    {
        double sum = 0.0;

        for (int i = start; i < start + length; ++i)
            if (i + lag >= 0 && i + lag < output.getNumSamples())
                sum += input.getSample (channel, i) * output.getSample (channel, i + lag);

        if (sum > bestCorrelation)
        {
            bestCorrelation = sum;
            best = lag;
        }
    }

    return best;
}

// The whole file's raw bytes in one block.
juce::MemoryBlock fileBytes (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

} // namespace KelvaneRenderTest
