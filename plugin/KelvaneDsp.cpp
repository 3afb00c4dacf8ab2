#include "plugin/KelvaneDsp.h"

#include <algorithm>
#include <cmath>

namespace OSK
{
namespace
{
    // The meters' time constants were chosen as single-precision numbers.
    constexpr double meterTime = static_cast<double> (0.3f);
    constexpr double gainReductionReturnTime = static_cast<double> (0.9f);

} // namespace

KelvaneDsp::EqualiserSizes KelvaneDsp::equaliserSizesFor (double rate) noexcept
{
    if (rate > 100000.0)
        return { 3073, 4096, 1536 };

    if (rate > 50000.0)
        return { 1537, 2048, 768 };

    return { 769, 1024, 384 };
}

int KelvaneDsp::lookaheadFor (double rate) noexcept
{
    // Never empty, even below 334 Hz: the limiter averages over its window and steps through it
    // in runs as long as what is left of it, which an empty window would never end.
    const auto samples = 0.003 * rate;

    if (! (samples >= 1.0))
        return 1;

    return samples >= maxLookahead ? maxLookahead : static_cast<int> (samples);
}

KelvaneDsp::KelvaneDsp (BaseProcessor& owner)
    : BaseDsp (owner)
    , firHistory (std::make_unique<DSP::CircularBuffer>())
    , eqPreDelay (std::make_unique<DSP::CircularBuffer>())
    , limiterLookahead (std::make_unique<DSP::CircularBuffer>())
    , limiterPeakHistory (std::make_unique<DSP::CircularBuffer>())
    , limiterPostDelay (std::make_unique<DSP::CircularBuffer>())
    , dryDelay (std::make_unique<DSP::CircularBuffer>())
{
    latencySamples = totalLatency;
    seedReceivedValues();
    setDefaultParameters();

    // Until the first block the stages reduce nothing: meters read unity gain, not full reduction.
    resetMeters();
}

KelvaneDsp::~KelvaneDsp() = default;

bool KelvaneDsp::isPrepared() const noexcept
{
    return sampleRate > 0.0 && dryDelay->getNumChannels() >= numChannels;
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

        const auto sizes = equaliserSizesFor (sampleRate);
        firLength = sizes.firLength;
        fftSize = sizes.fftSize;
        firCentre = sizes.centre;

        meterDecay = std::exp (-1.0 / (meterTime * sampleRate));
        grRelease = 2.0 - std::exp (-1.0 / (gainReductionReturnTime * sampleRate));
        meterDecayPowers[0] = grReleasePowers[0] = 1.0;

        for (size_t j = 1; j < meterDecayPowers.size(); ++j)
        {
            meterDecayPowers[j] = meterDecayPowers[j - 1] * meterDecay;
            grReleasePowers[j] = grReleasePowers[j - 1] * grRelease;
        }

        for (size_t j = 0; j < meterDecayPowersDown.size(); ++j)
        {
            meterDecayPowersDown[j] = meterDecayPowers[meterDecayPowersDown.size() - 1 - j];
            grReleasePowersDown[j] = grReleasePowers[grReleasePowersDown.size() - 1 - j];
        }

        meterSmoothing = timeCoefficient (meterTime);
        balanceSmoothing = timeCoefficient (0.5);

        lookaheadSamples = lookaheadFor (sampleRate);
        reallocateDelayLines (std::min (numIns, numOuts));
        prepareEqualiser();
        setDefaultParameters();
    }

    // Whatever changed, playback starts from rest: no glide, empty delay lines, idle detectors.
    // The host pushes its values with the first block; they act from its first sample.
    currentValues = targetValues;
    resetRunningState();
    startPending = true;
    resumePending = false;
    dryHoldRemaining = 0;
}

void KelvaneDsp::reallocateDelayLines (int channels)
{
    using DSP::CircularBuffer;
    firHistory = CircularBuffer::realloc (firHistory, channels, firLength);
    eqPreDelay = CircularBuffer::realloc (eqPreDelay, channels, equaliserLatency - firCentre);
    dryDelay = CircularBuffer::realloc (dryDelay, channels, totalLatency);
    limiterLookahead = CircularBuffer::realloc (limiterLookahead, channels, lookaheadSamples);
    limiterPeakHistory = CircularBuffer::realloc (limiterPeakHistory, 1, lookaheadSamples);
    limiterPostDelay = CircularBuffer::realloc (limiterPostDelay, channels, limiterLatency + 1 - lookaheadSamples);
    limiterWindowMax.prepare (lookaheadSamples);
}

void KelvaneDsp::resetRunningState() noexcept
{
    dryDelay->clear();
    resetChainState();
    resetMeters();
}

void KelvaneDsp::resetChainState() noexcept
{
    for (auto* line : { firHistory.get(), eqPreDelay.get(), limiterLookahead.get(), limiterPeakHistory.get(),
                        limiterPostDelay.get() })
        line->clear();

    resetEqualiserState();
    expanderEnvelope = 0.0;
    compressorEnvelope = 0.0;
    limiterEnvelope = targetValues[limiterCeiling];
    limiterEnvelopeRun = { limiterEnvelope, 0.0, 0.0, limiterRelease, 0 };
    limiterWindowMax.reset (lookaheadSamples);
    limiterPeakSum = 0.0;
    limiterPeakSumAge = 0;
}

void KelvaneDsp::startFromTargets() noexcept
{
    currentValues = targetValues;
    limiterEnvelope = targetValues[limiterCeiling];
    limiterEnvelopeRun = { limiterEnvelope, 0.0, 0.0, limiterRelease, 0 };
    installKernelsNow();
}

void KelvaneDsp::beginBlockAfterPauses() noexcept
{
    if (resumePending)
    {
        // Nothing older than the latency may be heard: the chain restarts empty, and the dry path,
        // which ran on through the bypass, plays until the chain's first fresh output is due;
        // then the usual glide crossfades to the chain.
        resetChainState();
        resetMeters();
        startFromTargets();
        currentValues[power] = 0.0;
        dryHoldRemaining = totalLatency;
    }
    else if (startPending)
    {
        startFromTargets();
    }

    startPending = false;
    resumePending = false;
}

void KelvaneDsp::releaseResources() {}

} // namespace OSK
