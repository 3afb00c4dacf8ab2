// Fuzzes the files kelvane-render reads: whatever the bytes, opening them as an input file and
// rendering them once through the chain must either work or stop with a RenderError, never crash,
// hang, allocate without bound or do anything undefined. The renderer's own functions do the
// work, as for a file named on the command line; only the measurement runs, nothing is written.

#include "AudioInput.h"
#include "ChainRenderer.h"
#include "ChainSettings.h"
#include "OutputFormat.h"
#include "RenderError.h"
#include "SampleQuantiser.h"

#include <cstdint>
#include <cstdlib>

namespace
{
/** Longer files are only read, not rendered: each input has to stay quick for the fuzzer to get
    anywhere, and the chain's handling of long files is the tests' business. */
constexpr juce::int64 longestRenderedFrames = 4096;

/** The file each input is written to, one per fuzzing process, removed when it ends. The name
    ends in .wav, as most inputs do; the renderer still tries its other readers on any file. */
class InputFile
{
public:
    InputFile()
        : file (juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getChildFile ("kelvane-render-fuzz-" + juce::Uuid().toString() + ".wav"))
    {
    }

    ~InputFile() { file.deleteFile(); }

    const juce::File& write (const std::uint8_t* data, std::size_t size)
    {
        if (! file.replaceWithData (data, size))
            std::abort(); // the fuzzer cannot work without its temporary file

        return file;
    }

private:
    juce::File file;
};

void readAhead (KelvaneRender::AudioInput& input)
{
    juce::AudioBuffer<double> block (2, KelvaneRender::renderBlockSize);

    for (juce::int64 start = 0; start < longestRenderedFrames; start += KelvaneRender::renderBlockSize)
        input.read (start, KelvaneRender::renderBlockSize, block);
}

void render (KelvaneRender::AudioInput& input, const KelvaneRender::ChainSettings& settings)
{
    using namespace KelvaneRender;

    PassRequest request;
    request.settings = &settings;
    request.input = &input;
    request.format = chooseOutputFormat (input.getFile(), input.getSampleRate(), input.getNumChannels(),
                                         input.getBitsPerSample(), input.isFloatingPoint(), OutputBits::sameAsInput);
    request.ditherSeed = seedForName (input.getFile().getFileName());
    request.measureInput = true;

    const auto result = renderPass (request);
    juce::ignoreUnused (result);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // Kept for the whole run and never torn down: the fuzzer leaves through exit(), where the
    // order of static destruction would delete JUCE's timer thread twice.
    static const auto* juceInitialiser = new juce::ScopedJuceInitialiser_GUI();
    static const auto* settings = new KelvaneRender::ChainSettings (KelvaneRender::RenderOptions {});
    static InputFile inputFile;
    juce::ignoreUnused (juceInitialiser);

    const auto& file = inputFile.write (data, size);

    try
    {
        KelvaneRender::AudioInput input (file);

        if (input.getLength() > longestRenderedFrames)
            readAhead (input);
        else
            render (input, *settings);
    }
    catch (const KelvaneRender::RenderError&)
    {
        // The renderer refused the file with a message, as it should a damaged one.
    }

    return 0;
}
