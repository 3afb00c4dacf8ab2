#include "LoudnessMeter.h"

#include <algorithm>
#include <cmath>

namespace KelvaneRender
{
double amplitudeToDecibels (double amplitude) noexcept
{
    return amplitude > 0.0 ? 20.0 * std::log10 (amplitude) : -std::numeric_limits<double>::infinity();
}

// Feeds every block of frames to three meters (gated loudness, standard true peak, reconstruction)
// and combines their readings into one set of figures.
LoudnessMeter::LoudnessMeter (int numChannels, double sampleRate, MonoLoudness mono)
    : loudness (numChannels, sampleRate, numChannels == 1 && mono == MonoLoudness::dualMono ? 2.0 : 1.0)
    , standardTruePeak (numChannels, sampleRate)
    , reconstruction (numChannels, sampleRate)
{
}

void LoudnessMeter::restart()
{
    loudness.restart();
    standardTruePeak.restart();
    reconstruction.restart();
}

void LoudnessMeter::addFrames (const double* const* channelData, int numFrames)
{
    // Zero or negative frame counts return here, so none of the three meters sees them.
    if (numFrames <= 0)
        return;

    loudness.addFrames (channelData, numFrames);
    standardTruePeak.addFrames (channelData, numFrames);
    reconstruction.addFrames (channelData, numFrames);
}

LoudnessFigures LoudnessMeter::getFigures()
{
    LoudnessFigures figures;
    figures.integratedLufs = loudness.integratedLufs();
    figures.loudnessRangeLu = loudness.loudnessRangeLu();

    // Neither peak is ever below the sample peak, whatever an interpolator's ripple.
    const auto samplePeak = loudness.samplePeak();
    // The sample peak comes from the gated meter's running maximum and is also the floor for both
    // interpolated peaks.
    figures.samplePeakDb = amplitudeToDecibels (samplePeak);
    figures.truePeakDb = amplitudeToDecibels (std::max (standardTruePeak.getPeak(), samplePeak));
    figures.reconstructedPeakDb = amplitudeToDecibels (std::max (reconstruction.finish(), samplePeak));
    return figures;
}

} // namespace KelvaneRender
