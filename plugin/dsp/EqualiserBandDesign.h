#pragma once

namespace OSK
{
/** 1/√2, as the double one step below the nearest: the weight of each channel in the mid/side
    matrices. The shelves' Q has the same value under a name of its own (shelfQ, in
    EqualiserBandDesign.cpp). */
inline constexpr double inverseSqrtTwo = 0.7071067811865475;

/** The equaliser's bands, high to low: a 12 kHz high shelf, bells at 4.5 kHz, 1.5 kHz and
    450 Hz, an 80 Hz low shelf. */
inline constexpr int numEqualiserBands = 5;

/** Designs band 0..4 into one biquad section (b0, b1, a1, b2, a2) for the normalised value of
    its gain parameter, −15 dB at 0 to +15 dB at 1, or flat when bypassed. A cut is the exact
    inverse of the boost of the same size. Allocates nothing. */
void designEqualiserBand (double* section, int band, double sampleRate, double value, bool bypassed) noexcept;

} // namespace OSK
