#include "AtomicFile.h"

#include "RenderError.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <csignal>
#include <unistd.h>

namespace KelvaneRender
{
/** Writes to a file and remembers the first failure, which a writer that owns the stream would
    otherwise keep to itself. */
class AtomicFile::CheckedStream : public juce::OutputStream
{
public:
    CheckedStream (const juce::File& file, AtomicFile& ownerToTell)
        : stream (file)
        , owner (ownerToTell)
    {
        if (stream.openedOk())
            stream.truncate();

        check();
    }

    ~CheckedStream() override
    {
        // JUCE's file stream syncs the data to the disk when flushed.
        stream.flush();
        check();
    }

    void flush() override
    {
        stream.flush();
        check();
    }

    bool setPosition (juce::int64 position) override { return check (stream.setPosition (position)); }
    juce::int64 getPosition() override { return stream.getPosition(); }
    bool write (const void* data, size_t size) override { return check (stream.write (data, size)); }

private:
    bool check (bool succeeded = true)
    {
        if ((! succeeded || stream.failedToOpen() || stream.getStatus().failed()) && ! owner.failed.exchange (true))
            owner.failure = stream.getStatus().failed() ? stream.getStatus().getErrorMessage() : juce::String ("write failed");

        return succeeded;
    }

    juce::FileOutputStream stream;
    AtomicFile& owner;
};

namespace
{
    std::atomic<int> temporaryCounter { 0 };

    /** Removes the temporary files that runs killed before they could clean up left for this
        target: ".NAME.kelvane-PID-N.part" whose process no longer exists. A file of a running
        process (or one that took a dead run's number) is left alone. */
    void removeLeftoversOfDeadRuns (const juce::File& target)
    {
        const auto prefix = "." + target.getFileName() + ".kelvane-";

        // Hidden files are listed unless asked otherwise.
        for (const auto& entry : juce::RangedDirectoryIterator (target.getParentDirectory(), false, prefix + "*.part",
                                                                juce::File::findFiles))
        {
            const auto name = entry.getFile().getFileName();
            const auto pidText = name.substring (prefix.length()).upToFirstOccurrenceOf ("-", false, false);

            if (pidText.isEmpty() || ! pidText.containsOnly ("0123456789"))
                continue;

            const auto pid = static_cast<pid_t> (pidText.getLargeIntValue());

            if (pid > 0 && kill (pid, 0) != 0 && errno == ESRCH)
                entry.getFile().deleteFile();
        }
    }
} // namespace

AtomicFile::AtomicFile (const juce::File& targetFile)
    : target (targetFile)
{
    const auto folder = target.getParentDirectory();

    if (! folder.isDirectory())
        fail ("the folder " + folder.getFullPathName() + " does not exist");

    if (target.isDirectory())
        fail ("is a folder");

    removeLeftoversOfDeadRuns (target);

    // Hidden, beside the target (a rename never crosses file systems) and unique per process and file.
    const auto stem = "." + target.getFileName() + ".kelvane-" + juce::String (static_cast<int> (getpid())) + "-";

    do
        temporary = folder.getChildFile (stem + juce::String (++temporaryCounter) + ".part");
    while (temporary.exists());

    // Creating it now finds an unwritable folder before any rendering.
    if (const auto created = temporary.create(); created.failed())
        fail ("cannot create a file in " + folder.getFullPathName() + " (" + created.getErrorMessage() + ")");
}

AtomicFile::~AtomicFile()
{
    if (! committed)
        temporary.deleteFile();
}

void AtomicFile::fail (const juce::String& reason) const
{
    throw RenderError ((target.getFullPathName() + ": " + reason).toStdString(), "output");
}

std::unique_ptr<juce::OutputStream> AtomicFile::createStream()
{
    return std::make_unique<CheckedStream> (temporary, *this);
}

void AtomicFile::commit()
{
    if (failed.load())
        fail ("cannot be written (" + failure + ")");

    // rename() replaces the target in one step; JUCE's move would delete it first.
    if (std::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        fail ("cannot be replaced (" + juce::String (std::strerror (errno)) + ")");

    committed = true;
}

void AtomicFile::replaceWithData (const juce::File& target, const void* data, size_t size)
{
    AtomicFile file (target);

    {
        auto stream = file.createStream();
        stream->write (data, size);
    }

    file.commit();
}

//==============================================================================
AtomicAudioFile::AtomicAudioFile (const juce::File& target, const OutputFormat& outputFormat)
    : file (target)
    , format (outputFormat.createFormat())
{
    if (outputFormat.needsPlainWavWriter())
    {
        plainWriter = std::make_unique<PlainWavWriter> (file.createStream(), outputFormat.sampleRate, outputFormat.numChannels,
                                                        outputFormat.bitsPerSample, outputFormat.floatingPoint);
        return;
    }

    auto stream = file.createStream();
    const auto flacLevel = outputFormat.formatName == "FLAC" ? 5 : 0; // flac's own default compression

    writer.reset (format->createWriterFor (stream.get(), outputFormat.sampleRate,
                                           static_cast<unsigned int> (outputFormat.numChannels),
                                           outputFormat.bitsPerSample, {}, flacLevel));

    if (writer == nullptr)
        throw RenderError ((target.getFullPathName() + ": the " + outputFormat.formatName + " writer refuses "
                            + outputFormat.describeSamples() + " at " + juce::String (outputFormat.sampleRate) + " Hz")
                               .toStdString(), "output");

    stream.release();
}

AtomicAudioFile::~AtomicAudioFile()
{
    // The writer goes before the file, which then removes the temporary file unless committed.
    writer.reset();
    plainWriter.reset();
}

void AtomicAudioFile::write (const int* const* channels, const double* const* values, int numFrames)
{
    if (numFrames <= 0)
        return;

    const bool written = plainWriter != nullptr ? plainWriter->write (values, numFrames)
                                                : writer->write (const_cast<const int**> (channels), numFrames);

    if (! written)
        throw RenderError ((getTarget().getFullPathName() + ": cannot be written (disk full or removed?)").toStdString(), "output");
}

void AtomicAudioFile::finishWriting()
{
    // Destroying the writer completes the file's header and flushes it to the disk.
    writer.reset();

    if (plainWriter != nullptr && ! plainWriter->finish())
        throw RenderError ((getTarget().getFullPathName() + ": cannot be written (disk full or removed?)").toStdString(), "output");

    plainWriter.reset();
}

void AtomicAudioFile::commit()
{
    finishWriting();
    file.commit();
}

} // namespace KelvaneRender
