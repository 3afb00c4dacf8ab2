// Writes the per-user settings file over and over, as editors in other processes would: the
// settings file race test starts two of these at once.
//
//   kelvane_settings_writer FILE COUNT NAME START_MS
//
// Waits until the wall clock reads START_MS (milliseconds since 1970), so that both writers start
// together, then writes COUNT times a settings object that names the writer and the write.
// Prints the number of writes that failed and exits with 1 if there was any.

#include "osk_gui/SettingsFile.h"

#include <cstdio>
#include <thread>

int main (int argc, char** argv)
{
    if (argc != 5)
    {
        std::fprintf (stderr, "usage: %s FILE COUNT NAME START_MS\n", argv[0]);
        return 2;
    }

    const juce::File file (juce::String::fromUTF8 (argv[1]));
    const auto count = juce::String (argv[2]).getIntValue();
    const auto name = juce::String::fromUTF8 (argv[3]);
    const auto startMs = juce::String (argv[4]).getLargeIntValue();

    while (juce::Time::currentTimeMillis() < startMs)
        std::this_thread::yield();

    // A longer file than the usual three settings: a write cut short would show as broken JSON.
    const auto padding = juce::String::repeatedString (name, 2000);
    int failures = 0;

    for (int i = 0; i < count; ++i)
    {
        juce::DynamicObject::Ptr settings (new juce::DynamicObject());
        settings->setProperty ("knob_mode", i % 2 == 0 ? "linear" : "circular");
        settings->setProperty ("knob_sensitivity", "normal");
        settings->setProperty ("gui_size", "m");
        settings->setProperty ("writer", name);
        settings->setProperty ("write", i);
        settings->setProperty ("padding", padding);

        if (! OSK::SettingsFile::write (file, juce::var (settings.get())))
            ++failures;
    }

    std::printf ("%d\n", failures);
    return failures == 0 ? 0 : 1;
}
