/*
 * Maps an output file's extension to WAV, AIFF or FLAC and settles its bit depth, taken from the
 * --bits choice or from the input. It rejects any combination that no writer can produce.
 * chooseOutputFormat fills an OutputFormat, asks the JUCE format from createFormat which bit
 * depths it offers, and accepts needsPlainWavWriter as a second route for the WAV sample formats
 * JUCE does not write. describeSamples supplies the wording of that error.
 */
#include "OutputFormat.h"

#include "RenderError.h"

namespace KelvaneRender
{
juce::String OutputFormat::describeSamples() const
{
    // For example, 64 with floatingPoint gives "64-bit float", and 16 without it gives "16-bit".
    return juce::String (bitsPerSample) + (floatingPoint ? "-bit float" : "-bit");
}

std::unique_ptr<juce::AudioFormat> OutputFormat::createFormat() const
{
    if (formatName == "AIFF")
        return std::make_unique<juce::AiffAudioFormat>();

    if (formatName == "FLAC")
        return std::make_unique<juce::FlacAudioFormat>();

    // Any other name, including the empty one, yields WAV. chooseOutputFormat rejects an empty
    // name before it calls this.
    return std::make_unique<juce::WavAudioFormat>();
}

juce::String formatNameForExtension (const juce::File& file)
{
    // Lower-cased so that ".WAV" and ".Flac" also match. getFileExtension includes the leading
    // dot, so the comparisons below include it too.
    const auto extension = file.getFileExtension().toLowerCase();

    if (extension == ".wav" || extension == ".wave")
        return "WAV";

    if (extension == ".aif" || extension == ".aiff" || extension == ".aifc")
        return "AIFF";

    if (extension == ".flac")
        return "FLAC";

    return {};
}

OutputFormat chooseOutputFormat (const juce::File& output, double sampleRate, int numChannels, int inputBits,
                                 bool inputIsFloat, OutputBits bits)
{
    OutputFormat format;
    format.formatName = formatNameForExtension (output);
    format.sampleRate = sampleRate;
    format.numChannels = numChannels;

    // Checked before any bit-depth work, so an unknown extension is reported instead of falling
    // through to the WAV default of createFormat.
    if (format.formatName.isEmpty())
        throw RenderError ((output.getFullPathName() + ": cannot tell the format from the extension \""
                            + output.getFileExtension() + "\"; use .wav, .aiff or .flac")
                               .toStdString());

    switch (bits)
    {
        case OutputBits::int16:   format.bitsPerSample = 16; break;
        case OutputBits::int24:   format.bitsPerSample = 24; break;
        case OutputBits::float32: format.bitsPerSample = 32; format.floatingPoint = true; break;
        case OutputBits::float64: format.bitsPerSample = 64; format.floatingPoint = true; break;
        // sameAsInput copies both the depth and the float flag. A 64-bit float input therefore
        // asks for 64-bit float output, which passes below only for WAV, through the plain writer.
        case OutputBits::sameAsInput:
            format.floatingPoint = inputIsFloat;
            format.bitsPerSample = inputBits;
            break;
    }

    const auto writer = format.createFormat();
    // The depth must be one the format lists. Float samples are also accepted only as 32-bit WAV,
    // so 32-bit float AIFF or FLAC is refused even if 32 is listed.
    const bool juceWrites = writer->getPossibleBitDepths().contains (format.bitsPerSample)
                         && (! format.floatingPoint || (format.formatName == "WAV" && format.bitsPerSample == 32));

    // Either writer is enough. For example, 64-bit float WAV fails juceWrites but needs the plain
    // writer, while 32-bit float FLAC passes neither check and throws.
    if (! juceWrites && ! format.needsPlainWavWriter())
        throw RenderError ((output.getFullPathName() + ": " + format.formatName + " files cannot hold "
                            + format.describeSamples() + " samples; choose --bits 16 or --bits 24")
                               .toStdString());

    return format;
}

} // namespace KelvaneRender
