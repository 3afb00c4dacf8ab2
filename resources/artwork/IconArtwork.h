#pragma once

// The application icon for desktop menus: the logo's mark on a rounded square of the panel's
// colour, drawn for each size a desktop asks for, so that small sizes stay sharp.

#include <juce_graphics/juce_graphics.h>

namespace KelvaneArtwork
{
/** The icon, `size` pixels square. */
juce::Image drawApplicationIcon (int size);

} // namespace KelvaneArtwork
