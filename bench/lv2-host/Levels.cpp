/*
 * Formats a LevelStats as peak and RMS in decibels, minus infinity for silence, and appends a
 * count of non-finite samples when any were seen.
 */
#include "Levels.h"

#include <cstdio>

namespace BenchHost
{
double toDecibels (double gain)
{
    return gain > 0.0 ? 20.0 * std::log10 (gain) : -std::numeric_limits<double>::infinity();
}

std::string levelText (const LevelStats& s)
{
    char text[96];
    std::snprintf (text, sizeof (text), "%6.1f / %6.1f", toDecibels (s.peak), toDecibels (s.rms()));
    std::string result = text;

    if (s.nonFinite > 0)
        result += "  (" + std::to_string (s.nonFinite) + " non-finite samples!)";

    return result;
}

} // namespace BenchHost
