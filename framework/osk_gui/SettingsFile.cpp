#include "osk_gui/SettingsFile.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace OSK
{
namespace
{
    constexpr const char* makerFolderName = "OskvarAudio";
    constexpr const char* settingsFileName = "settings.json";
    constexpr size_t writeBufferSize = 32768;

    juce::File& folderForTesting()
    {
        static juce::File folder;
        return folder;
    }
} // namespace

juce::File SettingsFile::getDefaultFile()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile (makerFolderName)
        .getChildFile (settingsFileName);
}

juce::File SettingsFile::getFile()
{
    const auto& folder = folderForTesting();
    return folder == juce::File() ? getDefaultFile() : folder.getChildFile (settingsFileName);
}

void SettingsFile::setFolderForTesting (const juce::File& folder)
{
    folderForTesting() = folder;
}

juce::var SettingsFile::read (const juce::File& file)
{
    if (! file.existsAsFile())
        return {};

    // Read up to the end of the file that was opened. JUCE's readers stop at the size of the file
    // the path names now, and another process may have put a shorter file there meanwhile: the
    // text would be cut short and the user's settings taken for broken.
    juce::FileInputStream stream (file);

    if (! stream.openedOk())
        return {};

    juce::MemoryOutputStream content;
    char chunk[4096];

    for (int numRead; (numRead = stream.read (chunk, static_cast<int> (sizeof (chunk)))) > 0;)
        content.write (chunk, static_cast<size_t> (numRead));

    const auto text = content.toUTF8();

    if (text.trim().isEmpty())
        return {};

    juce::var parsed;

    if (juce::JSON::parse (text, parsed).failed())
        return {};

    return parsed;
}

bool SettingsFile::write (const juce::File& file, const juce::var& settings)
{
    const auto folder = file.getParentDirectory();

    if (! folder.isDirectory())
    {
        // Only a file in the folder's place goes: another process may have just made the folder.
        if (folder.existsAsFile())
            folder.deleteFile();

        // Making it fails when another process made it first, which is as good.
        if (folder.createDirectory().failed() && ! folder.isDirectory())
            return false;
    }

    return replaceAtomically (file, [&settings] (juce::OutputStream& stream)
    {
        juce::JSON::writeToStream (stream, settings, false);
        return true;
    });
}

bool SettingsFile::replaceAtomically (const juce::File& file, const std::function<bool (juce::OutputStream&)>& writeContent)
{
    // Writing the file in place would leave it truncated after a crash or a full disk, and the
    // user's settings lost; the temporary file sits in the same folder so that the final move is
    // a rename on the same file system. Its name carries the process's ID: editors in other
    // processes may be writing their own at the same moment, and a stream appends to a file that
    // is already there.
    const auto folder = file.getParentDirectory();
    const auto prefix = "." + file.getFileNameWithoutExtension() + "-" + juce::String (static_cast<int> (getpid())) + "-";
    const juce::TemporaryFile temporary (file, folder.getNonexistentChildFile (prefix + juce::String::toHexString (juce::Random().nextInt()),
                                                                             ".tmp", false));
    auto written = false;

    {
        juce::FileOutputStream stream (temporary.getFile(), writeBufferSize);

        if (! stream.openedOk() || ! stream.setPosition (0) || stream.truncate().failed())
            return false;

        written = writeContent (stream);
        stream.flush();
        written = written && stream.getStatus().wasOk();
    }

    return written && syncToDisk (temporary.getFile()) && moveOver (temporary.getFile(), file);
}

bool SettingsFile::syncToDisk (const juce::File& written)
{
    // On the disk before it takes the settings file's name: a machine that stops right after the
    // rename must not come back with an empty file under that name.
    const auto fd = ::open (written.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);

    if (fd < 0)
        return false;

    const auto synced = ::fsync (fd) == 0;
    ::close (fd);
    return synced;
}

bool SettingsFile::moveOver (const juce::File& source, const juce::File& target)
{
    // One rename replaces the target whether or not it exists, and a reader finds the old file or
    // the new one under its name, never none: JUCE's moves delete a missing target's place first,
    // which another process may have filled meanwhile.
    return ::rename (source.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0;
}

} // namespace OSK
