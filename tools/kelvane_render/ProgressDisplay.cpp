/*
 * Draws progress bars for files being rendered on one stderr line that is redrawn in place, and
 * lets other output pass without tearing that line. begin hands out a key per file, and update
 * stores that file's fraction and redraws at most every 100 ms. end removes the file's bar, and
 * print clears the line, writes its text and redraws. Every public call takes the mutex, so
 * several threads may report at once; clearLine and drawLine rely on the caller holding it.
 */
#include "ProgressDisplay.h"

#include <algorithm>
#include <cstdio>

#include <unistd.h>

namespace KelvaneRender
{
namespace
{
    constexpr int lineWidth = 79;

    /** One file's bar; several share the line, each in a narrower form. */
    juce::String drawBar (const juce::String& name, const juce::String& stage, double fraction, bool compact)
    {
        // The compact form is used whenever more than one bar is shown, so that several bars fit
        // on the 79-column line.
        const int barWidth = compact ? 10 : 24;
        const int nameWidth = compact ? 14 : 32;
        // The bar rounds to the nearest cell, so 0.5 of 24 fills 12. The percentage truncates, so
        // 0.999 shows 99%.
        const auto filled = juce::jlimit (0, barWidth, static_cast<int> (fraction * barWidth + 0.5));
        const auto percent = juce::jlimit (0, 100, static_cast<int> (fraction * 100.0));
        // Names longer than nameWidth are cut to nameWidth characters, the last of which becomes
        // "~".
        auto label = name.length() > nameWidth ? name.substring (0, nameWidth - 1) + "~" : name;

        // The compact form keeps only the word after "pass ". For example, the stage "pass 2 of 3"
        // shows as " p2".
        if (stage.isNotEmpty())
            label << (compact ? " p" + stage.fromFirstOccurrenceOf ("pass ", false, false).upToFirstOccurrenceOf (" ", false, false)
                              : " (" + stage + ")");

        return label + " [" + juce::String::repeatedString ("#", filled) + juce::String::repeatedString (".", barWidth - filled)
             + "] " + juce::String (percent) + "%";
    }
} // namespace

ProgressDisplay::ProgressDisplay (bool shouldDraw)
    : enabled (shouldDraw)
{
}

ProgressDisplay::~ProgressDisplay()
{
    const std::lock_guard<std::mutex> guard (lock);
    clearLine();
}

bool ProgressDisplay::errorStreamIsTerminal()
{
    // Tests stderr because that is where the bars are drawn.
    return isatty (fileno (stderr)) != 0;
}

int ProgressDisplay::begin (const juce::String& name)
{
    const std::lock_guard<std::mutex> guard (lock);
    const auto key = nextKey++;

    // When the display is disabled a key is still returned but no bar is stored, so update and end
    // find nothing for it.
    if (enabled)
        bars[key] = { name, {}, 0.0, false };

    return key;
}

void ProgressDisplay::update (int key, double fraction, const juce::String& stage, double fileSeconds)
{
    const std::lock_guard<std::mutex> guard (lock);
    const auto bar = bars.find (key);

    // A file whose fileSeconds is below minimumSeconds is never marked shown, so it never appears
    // on the line.
    if (bar == bars.end() || fileSeconds < minimumSeconds)
        return;

    bar->second.shown = true;
    bar->second.fraction = fraction;
    bar->second.stage = stage;

    // A terminal needs no more than a few redraws a second.
    const auto now = juce::Time::getMillisecondCounter();

    // An update within 100 ms of the last draw only stores its values, and the next draw shows
    // them.
    if (now - lastDraw >= 100)
    {
        lastDraw = now;
        drawLine();
    }
}

void ProgressDisplay::end (int key)
{
    const std::lock_guard<std::mutex> guard (lock);

    // Clearing first matters when no shown bar remains: drawLine then writes nothing, and the old
    // line would otherwise stay on screen.
    if (bars.erase (key) > 0)
    {
        clearLine();
        drawLine();
    }
}

void ProgressDisplay::print (const juce::String& text, bool toErrorStream)
{
    const std::lock_guard<std::mutex> guard (lock);
    clearLine();

    // When onlyErrorStream is set, ordinary output also goes to stderr.
    auto* stream = toErrorStream || onlyErrorStream ? stderr : stdout;
    std::fputs (text.toRawUTF8(), stream);
    std::fflush (stream);

    // Redrawn after the text, so the bars reappear after anything printed.
    drawLine();
}

void ProgressDisplay::clearLine()
{
    if (! lineShown)
        return;

    // A carriage return and then an erase-to-end-of-line escape. Both are emitted only while a
    // line is on screen, so printed text alone gets no escape codes.
    std::fputs ("\r\033[K", stderr);
    std::fflush (stderr);
    lineShown = false;
}

void ProgressDisplay::drawLine()
{
    if (! enabled)
        return;

    juce::StringArray parts;
    const auto shown = std::count_if (bars.begin(), bars.end(), [] (const auto& entry) { return entry.second.shown; });

    for (const auto& entry : bars)
        if (entry.second.shown)
            parts.add (drawBar (entry.second.name, entry.second.stage, entry.second.fraction, shown > 1));

    if (parts.isEmpty())
        return;

    auto line = parts.joinIntoString ("  ");

    // Cut to 79 characters so the line does not wrap. A wrapped line would leave part of it behind
    // when "\r" returns to the start of the last row.
    if (line.length() > lineWidth)
        line = line.substring (0, lineWidth);

    std::fputs (("\r\033[K" + line).toRawUTF8(), stderr);
    std::fflush (stderr);
    lineShown = true;
}

} // namespace KelvaneRender
