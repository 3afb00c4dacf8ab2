#include "plugin/KelvaneDsp.h"

#include <algorithm>
#include <cmath>

namespace OSK
{
KelvaneDsp::KelvaneDsp (BaseProcessor& owner) : BaseDsp (owner)
{
    latencySamples = totalLatency;
    seedReceivedValues();
    setDefaultParameters();

    // Until the first block the stages reduce nothing: meters read unity gain, not full reduction.
    meters.reset();
}

KelvaneDsp::~KelvaneDsp() = default;

bool KelvaneDsp::isPrepared() const noexcept
{
    return sampleRate > 0.0 && powerMix.getNumChannels() >= numChannels;
}

void KelvaneDsp::prepareToPlay (double newSampleRate, int maximumBlockSize, int numIns, int numOuts)
{
    const bool configurationChanged = newSampleRate != sampleRate || maximumBlockSize != blockSize
                                   || numIns != numInputChannels || numOuts != numOutputChannels;

    if (configurationChanged)
    {
        sampleRate = newSampleRate;
        blockSize = maximumBlockSize;
        numInputChannels = numIns;
        numOutputChannels = numOuts;

        smoothingCoefficient = timeCoefficient (0.05);
        seedReceivedValues();
        meters.prepare (sampleRate);

        const int channels = std::min (numIns, numOuts);
        powerMix.prepare (channels, totalLatency);
        limiter.prepare (sampleRate, channels);
        equaliser.prepare (sampleRate, channels);
        expander.prepare();
        compressor.prepare();
        setDefaultParameters();
    }

    // Whatever changed, playback starts from rest: no glide, empty delay lines, idle detectors.
    // The host pushes its values with the first block; they act from its first sample.
    currentValues = targetValues;
    resetRunningState();
    startPending = true;
    resumePending = false;
}

void KelvaneDsp::resetRunningState() noexcept
{
    powerMix.reset();
    resetChainState();
    meters.reset();
}

void KelvaneDsp::resetChainState() noexcept
{
    equaliser.reset();
    expander.reset();
    compressor.reset();
    limiter.reset (targetValues[limiterCeiling]);
}

void KelvaneDsp::startFromTargets() noexcept
{
    currentValues = targetValues;
    limiter.restartEnvelope (targetValues[limiterCeiling]);
    equaliser.installKernelsNow();
}

void KelvaneDsp::beginBlockAfterPauses() noexcept
{
    if (resumePending)
    {
        // Nothing older than the latency may be heard: the chain restarts empty, and the dry path,
        // which ran on through the bypass, plays until the chain's first fresh output is due;
        // then the usual glide crossfades to the chain.
        resetChainState();
        meters.reset();
        startFromTargets();
        currentValues[power] = 0.0;
        powerMix.holdDry (totalLatency);
    }
    else if (startPending)
    {
        startFromTargets();
    }

    startPending = false;
    resumePending = false;
}

void KelvaneDsp::releaseResources() {}

double KelvaneDsp::getMeterValue (int meterIndex) const noexcept
{
    return meters.getMeterValue (meterIndex, isPowerOn());
}

double KelvaneDsp::getHostMeterValue (int hostMeterIndex) const noexcept
{
    return meters.getHostMeterValue (hostMeterIndex, isPowerOn());
}

void KelvaneDsp::processFIRUpdate() noexcept
{
    equaliser.updateKernels();
}

void KelvaneDsp::processEQ (const double* in, double* out) noexcept
{
    const auto values = sliceOf<MidSideEqualiser::numValues> (equaliserGroup);
    equaliser.processSample (in, out, values);
}

void KelvaneDsp::processLimiter (const double* in, double* out) noexcept
{
    auto values = sliceOf<LookaheadLimiter::numValues> (limiterGroup);
    limiter.process (&in[0], &in[1], &out[0], &out[1], 1, values, false);
    meters.takeLimiterGains (limiter.getGains(), 1);
}

} // namespace OSK
