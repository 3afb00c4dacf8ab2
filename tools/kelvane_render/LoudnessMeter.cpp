#include "LoudnessMeter.h"

#include "RenderError.h"

#include <cmath>

namespace KelvaneRender
{
double amplitudeToDecibels (double amplitude) noexcept
{
    return amplitude > 0.0 ? 20.0 * std::log10 (amplitude) : -std::numeric_limits<double>::infinity();
}

LoudnessMeter::LoudnessMeter (int numChannels, double sampleRate, MonoLoudness monoLoudness)
    : channels (numChannels)
    , rate (sampleRate)
    , mono (monoLoudness)
    , standardTruePeak (numChannels, sampleRate)
    , reconstruction (numChannels, sampleRate)
{
    startState();
}

LoudnessMeter::~LoudnessMeter()
{
    ebur128_destroy (&state);
}

void LoudnessMeter::startState()
{
    // libebur128 cannot destroy a state that was never made.
    if (state != nullptr)
        ebur128_destroy (&state);

    const int mode = EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_SAMPLE_PEAK;
    state = ebur128_init (static_cast<unsigned int> (channels), static_cast<unsigned long> (std::lround (rate)), mode);

    if (state == nullptr)
        throw RenderError ("cannot measure loudness at " + std::to_string (rate) + " Hz");

    // libebur128 weighs a lone channel as one of a stereo pair, which is the single-channel reading.
    if (channels == 1 && mono == MonoLoudness::dualMono)
        ebur128_set_channel (state, 0, EBUR128_DUAL_MONO);
}

void LoudnessMeter::restart()
{
    startState();
    standardTruePeak.restart();
    reconstruction.restart();
}

void LoudnessMeter::addFrames (const double* const* channelData, int numFrames)
{
    if (numFrames <= 0)
        return;

    const auto count = static_cast<size_t> (numFrames);
    const auto stride = static_cast<size_t> (channels);
    interleaved.resize (count * stride);

    for (size_t c = 0; c < stride; ++c)
        for (size_t i = 0; i < count; ++i)
            interleaved[i * stride + c] = channelData[c][i];

    ebur128_add_frames_double (state, interleaved.data(), count);
    standardTruePeak.addFrames (channelData, numFrames);
    reconstruction.addFrames (channelData, numFrames);
}

LoudnessFigures LoudnessMeter::getFigures()
{
    LoudnessFigures figures;
    double value = 0.0;

    if (ebur128_loudness_global (state, &value) == EBUR128_SUCCESS)
        figures.integratedLufs = value;

    if (ebur128_loudness_range (state, &value) == EBUR128_SUCCESS && std::isfinite (value))
        figures.loudnessRangeLu = value;

    double samplePeak = 0.0;

    for (unsigned int c = 0; c < static_cast<unsigned int> (channels); ++c)
        if (ebur128_sample_peak (state, c, &value) == EBUR128_SUCCESS)
            samplePeak = std::max (samplePeak, value);

    // Neither peak is ever below the sample peak, whatever an interpolator's ripple.
    figures.samplePeakDb = amplitudeToDecibels (samplePeak);
    figures.truePeakDb = amplitudeToDecibels (std::max (standardTruePeak.getPeak(), samplePeak));
    figures.reconstructedPeakDb = amplitudeToDecibels (std::max (reconstruction.finish(), samplePeak));
    return figures;
}

} // namespace KelvaneRender
