#include "IconArtwork.h"

#include "ArtworkStyle.h"
#include "LogoArtwork.h"

namespace KelvaneArtwork
{
juce::Image drawApplicationIcon (int size)
{
    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Graphics g (image);
    const auto pixels = static_cast<float> (size);

    // A margin of a sixteenth, as desktop icon sets leave, and corners a fifth of the side.
    const auto tile = juce::Rectangle<float> (pixels, pixels).reduced (pixels / 16.0f);
    g.setGradientFill ({ Palette::plateTop, tile.getX(), tile.getY(), Palette::plateBottom, tile.getX(), tile.getBottom(), false });
    g.fillRoundedRectangle (tile, tile.getWidth() * 0.2f);
    g.setColour (Palette::plateEdge);
    g.drawRoundedRectangle (tile.reduced (0.5f), tile.getWidth() * 0.2f, std::max (1.0f, pixels / 64.0f));

    drawLogoMark (g, tile.reduced (tile.getWidth() * 0.1f));
    return image;
}

} // namespace KelvaneArtwork
