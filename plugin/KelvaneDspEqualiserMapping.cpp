// The equaliser's part of the parameter mapping: which band, gain, bypass or solo each of its
// parameter rows moves, and the band design, gains and matrices (MidSideEqualiser) they set,
// with the equaliser's defaults. The other rows are mapped in KelvaneDspParameters.cpp.

#include "plugin/KelvaneDsp.h"
#include "plugin/KelvaneParameters.h"

#include "plugin/dsp/EqualiserBandDesign.h"

#include <cmath>

namespace OSK
{
namespace
{
    constexpr int numBands = numEqualiserBands;

    bool on (float value) noexcept { return value >= 0.5f; }

    /** The parameter indices of one equaliser channel; the second channel's are 14 further on. */
    struct ChannelRows
    {
        explicit constexpr ChannelRows (int channel) : first (MHiShlf + 14 * channel) {}

        constexpr int band (int b) const { return first + b; }
        constexpr int gain() const { return first + 5; }
        constexpr int bandBypass (int b) const { return first + 6 + b; }
        constexpr int gainBypass() const { return first + 11; }
        constexpr int channelBypass() const { return first + 12; }
        constexpr int solo() const { return first + 13; }

        int first;
    };
} // namespace

void KelvaneDsp::setEqualiserBand (int channel, int band, bool bypassed, float value)
{
    equaliser.setBand (targetValues.data() + eqMode, channel, band, bypassed, value);
}

void KelvaneDsp::setEqualiserGain (int channel, bool bypassed, float value) noexcept
{
    MidSideEqualiser::setGain (targetValues.data() + eqMode, channel, bypassed, value);
}

void KelvaneDsp::setSolo (bool midSide, bool firstSolo, bool secondSolo) noexcept
{
    MidSideEqualiser::setMatrices (targetValues.data() + eqMode, midSide, firstSolo, secondSolo);
}

bool KelvaneDsp::equaliserParameterChanged (int index, float v)
{
    const auto rv = [this] (int i) { return receivedValues[static_cast<size_t> (i)]; };

    if (index == LrMs)
    {
        setSolo (on (v), on (rv (MidSolo)), on (rv (SideSolo)));
        return true;
    }

    if (index < MHiShlf || index > SideSolo)
        return false;

    const int channel = index < SHiShlf ? 0 : 1;
    const ChannelRows rows (channel);
    const int offset = index - rows.first;
    const bool channelBypassed = on (rv (rows.channelBypass()));

    if (offset < numBands) // a band's gain
        setEqualiserBand (channel, offset, on (rv (rows.bandBypass (offset))) || channelBypassed, v);
    else if (index == rows.gain())
        setEqualiserGain (channel, on (rv (rows.gainBypass())) || channelBypassed, v);
    else if (index < rows.gainBypass()) // a band's bypass
        setEqualiserBand (channel, offset - 6, on (v) || channelBypassed, rv (rows.band (offset - 6)));
    else if (index == rows.gainBypass())
        setEqualiserGain (channel, on (v) || channelBypassed, rv (rows.gain()));
    else if (index == rows.channelBypass())
    {
        // Off restores every band and the gain to their own bypass states.
        for (int b = 0; b < numBands; ++b)
            setEqualiserBand (channel, b, on (rv (rows.bandBypass (b))) || on (v), rv (rows.band (b)));

        setEqualiserGain (channel, on (rv (rows.gainBypass())) || on (v), rv (rows.gain()));
    }
    else // the channel's solo
        setSolo (on (rv (LrMs)), channel == 0 ? on (v) : on (rv (MidSolo)), channel == 1 ? on (v) : on (rv (SideSolo)));

    return true;
}

void KelvaneDsp::setEqualiserDefaults()
{
    for (int c = 0; c < numChannels; ++c)
        for (int b = 0; b < numBands; ++b)
            setEqualiserBand (c, b, false, 0.5f);

    setEqualiserGain (0, false, 0.5f);
    setEqualiserGain (1, false, 0.5f);
    setSolo (false, false, false);
}

} // namespace OSK
