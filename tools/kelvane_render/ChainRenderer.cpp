#include "ChainRenderer.h"

#include "HugePages.h"
#include "Interruption.h"
#include "ParameterAssignment.h"
#include "SampleQuantiser.h"

#include "plugin/KelvaneDsp.h"
#include "plugin/KelvaneProcessor.h"

#include <array>
#include <cmath>
#include <limits>
#include <memory>

namespace KelvaneRender
{
namespace
{
    /** Prepares a processor for a file. Its first block hands the settings to the engine, which
        starts from them: every working value on its target, the FIR kernels in place. */
    void prepareSettled (OSK::KelvaneProcessor& processor, double sampleRate)
    {
        processor.prepareToPlay (sampleRate, renderBlockSize);
    }

    /** Below one step of a 24-bit file (about −144.5 dBFS) an input counts as silence. */
    constexpr double silenceFloor = 1.0 / 16777216.0;

    /** Follows the smallest gain of each stage over the samples of the file it worked on. */
    class ReductionTracker
    {
    public:
        ReductionTracker (const OSK::KelvaneDsp& engineToRead, juce::int64 fileLength, bool compensated, double sampleRate)
            : engine (engineToRead)
            , length (fileLength)
        {
            // A stage works on a sample this much later than it entered the chain. Compressor and
            // limiter sit behind the equaliser, the limiter's gain behind its look-ahead too.
            if (compensated)
                delays = { 0, OSK::KelvaneDsp::equaliserLatency,
                           OSK::KelvaneDsp::equaliserLatency + OSK::KelvaneDsp::lookaheadFor (sampleRate) };
        }

        /** Reads the stages after a block whose last sample entered the chain at `lastInput`;
            `inputAudible` says whether any of its samples rose above the silence floor. */
        void afterBlock (juce::int64 lastInput, bool inputAudible)
        {
            const auto meters = engine.getMeters().getPublished();

            // The compressor's and limiter's held gains cover the whole block (their slow return
            // aside); the expander's is its gain at the block's end, which moves with its
            // detector's envelope, slowly next to a block.
            const std::array<double, 3> gains { meters.expanderGain, meters.compressorGainHold, meters.limiterGainHold };

            for (size_t stage = 0; stage < 3; ++stage)
            {
                // On digital silence the expander's detector falls to its floor, hundreds of dB
                // down, and its "reduction" of nothing means nothing: only blocks with signal count.
                if (stage == 0 && ! inputAudible)
                    continue;

                const auto sample = lastInput - delays[stage];

                if (sample >= 0 && sample < length)
                    smallestGains[stage] = std::min (smallestGains[stage], gains[stage]);
            }
        }

        [[nodiscard]] double reductionDb (size_t stage) const
        {
            return std::max (0.0, -amplitudeToDecibels (std::min (1.0, smallestGains[stage])));
        }

    private:
        const OSK::KelvaneDsp& engine;
        juce::int64 length;
        std::array<juce::int64, 3> delays {};
        std::array<double, 3> smallestGains { 1.0, 1.0, 1.0 };
    };

    /** The end of a pass: folds dual mono back to one channel, applies the output gain, quantises
        to the file's sample format, measures what the file will hold and writes it. */
    class OutputStage
    {
    public:
        OutputStage (const PassRequest& request, double sampleRate)
            : numChannels (request.format.numChannels)
            , destination (request.destination)
            , gain (std::pow (10.0, request.outputGainDb / 20.0))
            , quantiser (numChannels, request.format.bitsPerSample, request.format.floatingPoint, request.dither,
                         request.ditherSeed)
            , ownMeter (request.outputMeter != nullptr ? nullptr
                                                       : std::make_unique<LoudnessMeter> (numChannels, sampleRate, request.monoLoudness))
            , meter (request.outputMeter != nullptr ? *request.outputMeter : *ownMeter)
            , chainOutput (numChannels, renderBlockSize)
            , written (numChannels, renderBlockSize)
            , writerData (static_cast<size_t> (numChannels * renderBlockSize))
        {
            if (request.outputMeter != nullptr)
                meter.restart();

            // JUCE's writers take a null-terminated list of channels.
            writerChannels = { writerData.get(), numChannels > 1 ? writerData.get() + renderBlockSize : nullptr, nullptr };
        }

        /** Takes frames [offset, offset + numFrames) of the chain's stereo output. */
        void take (const juce::AudioBuffer<double>& chain, int offset, int numFrames)
        {
            chainOutput.setSize (numChannels, numFrames, false, false, true);
            written.setSize (numChannels, numFrames, false, false, true);

            if (numChannels == 1)
            {
                // Dual mono comes back as one channel: the mean of two equal sides is either side.
                const auto* left = chain.getReadPointer (0, offset);
                const auto* right = chain.getReadPointer (1, offset);
                auto* mono = chainOutput.getWritePointer (0);

                for (int i = 0; i < numFrames; ++i)
                    mono[i] = 0.5 * (left[i] + right[i]);
            }
            else
            {
                for (int c = 0; c < 2; ++c)
                    chainOutput.copyFrom (c, 0, chain, c, offset, numFrames);
            }

            // Without a gain the samples go through untouched, bit for bit as they always have.
            if (gain != 1.0)
                chainOutput.applyGain (0, numFrames, gain);

            for (int c = 0; c < numChannels; ++c)
                quantiser.convert (c, chainOutput.getReadPointer (c), numFrames, writerData.get() + c * renderBlockSize,
                                   written.getWritePointer (c));

            meter.addFrames (written.getArrayOfReadPointers(), numFrames);

            if (destination != nullptr)
                destination->write (writerChannels.data(), written.getArrayOfReadPointers(), numFrames);
        }

        /** The figures of everything taken; the pass's last call. */
        [[nodiscard]] LoudnessFigures getFigures() { return meter.getFigures(); }
        [[nodiscard]] juce::int64 getNumClipped() const noexcept { return quantiser.getNumClipped(); }

    private:
        int numChannels;
        AtomicAudioFile* destination;
        double gain;
        SampleQuantiser quantiser;
        std::unique_ptr<LoudnessMeter> ownMeter;
        LoudnessMeter& meter;
        juce::AudioBuffer<double> chainOutput, written;
        juce::HeapBlock<int> writerData;
        std::array<const int*, 3> writerChannels {};
    };

    /** A processor with the pass's settings and limiter overrides, prepared at the file's rate
        and settled there. */
    std::unique_ptr<OSK::KelvaneProcessor> makePassProcessor (const PassRequest& request, double sampleRate)
    {
        auto processor = std::make_unique<OSK::KelvaneProcessor>();
        request.settings->applyTo (*processor);

        if (request.limiterDrive)
            setAsUserDoes (findParameter (*processor, "LGain"), *request.limiterDrive);

        if (request.limiterCeiling)
            setAsUserDoes (findParameter (*processor, "LCeil"), *request.limiterCeiling);

        prepareSettled (*processor, sampleRate);
        return processor;
    }

    /** Points the engine's limiter-input tap at a block's place in the store. */
    void tapLimiterInput (OSK::KelvaneDsp& engine, LimiterInputStore& store, bool replaying, juce::int64 position)
    {
        using Tap = OSK::KelvaneDsp::LimiterInputTap;
        const auto offset = static_cast<size_t> (position);
        engine.setLimiterInputTap ({ replaying ? Tap::Direction::replay : Tap::Direction::keep,
                                     { store.samples[0].data() + offset, store.samples[1].data() + offset } });
    }

    /** The gain reductions of the stages the settings leave active; the others stay unreported. */
    void reportReductions (PassResult& result, const PassRequest& request, const ReductionTracker& reductions)
    {
        if (request.settings->stageIsActive ("ExpByp"))
            result.reductions.expanderDb = reductions.reductionDb (0);

        if (request.settings->stageIsActive ("CByp"))
            result.reductions.compressorDb = reductions.reductionDb (1);

        if (request.settings->stageIsActive ("LByp"))
            result.reductions.limiterDb = reductions.reductionDb (2);
    }
} // namespace

PassResult renderPass (const PassRequest& request)
{
    auto& input = *request.input;
    const auto sampleRate = input.getSampleRate();
    const auto fileChannels = input.getNumChannels();
    const auto length = input.getLength();

    auto processor = makePassProcessor (request, sampleRate);

    const juce::int64 latency = request.latencyCompensation ? processor->getLatencySamples() : 0;
    const juce::int64 total = length + latency;

    juce::AudioBuffer<double> block (2, renderBlockSize);
    juce::MidiBuffer midi;
    OutputStage output (request, sampleRate);
    std::optional<LoudnessMeter> inputMeter;

    if (request.measureInput)
        inputMeter.emplace (fileChannels, sampleRate, request.monoLoudness);

    ReductionTracker reductions (processor->getEngine(), length, request.latencyCompensation, sampleRate);
    auto nextProgressReport = juce::Time::getMillisecondCounter();

    auto* store = request.limiterInput;
    const bool replaying = store != nullptr && store->filled;

    if (store != nullptr && ! replaying)
    {
        for (auto& channel : store->samples)
        {
            channel.reserve (static_cast<size_t> (total));
            adviseHugePages (channel.data(), static_cast<size_t> (total) * sizeof (double));
            channel.assign (static_cast<size_t> (total), 0.0);
        }
    }

    for (juce::int64 position = 0; position < total; position += renderBlockSize)
    {
        throwIfInterrupted (input.getFile());

        const auto numFrames = static_cast<int> (std::min<juce::int64> (renderBlockSize, total - position));
        block.setSize (2, numFrames, false, false, true);
        input.read (position, numFrames, block);

        if (inputMeter && position < length)
            inputMeter->addFrames (block.getArrayOfReadPointers(), static_cast<int> (std::min<juce::int64> (numFrames, length - position)));

        // A mono file plays through both sides of the stereo chain.
        if (fileChannels == 1)
            block.copyFrom (1, 0, block, 0, 0, numFrames);

        const bool audible = position < length && block.getMagnitude (0, numFrames) > silenceFloor;

        if (store != nullptr)
            tapLimiterInput (processor->getEngine(), *store, replaying, position);

        processor->processBlock (block, midi);
        reductions.afterBlock (position + numFrames - 1, audible);

        // Output sample k of the file is the chain's sample k + latency.
        const auto firstKept = std::max<juce::int64> (position, latency);
        const auto endKept = std::min<juce::int64> (position + numFrames, length + latency);

        if (endKept > firstKept)
            output.take (block, static_cast<int> (firstKept - position), static_cast<int> (endKept - firstKept));

        if (request.progress && juce::Time::getMillisecondCounter() >= nextProgressReport)
        {
            request.progress (static_cast<double> (position + numFrames) / static_cast<double> (std::max<juce::int64> (1, total)));
            nextProgressReport = juce::Time::getMillisecondCounter() + 100;
        }
    }

    PassResult result;
    result.output = output.getFigures();
    result.clippedSamples = output.getNumClipped();

    if (inputMeter)
        result.input = inputMeter->getFigures();

    reportReductions (result, request, reductions);

    if (store != nullptr && replaying)
    {
        result.reductions.expanderDb = store->expanderDb;
        result.reductions.compressorDb = store->compressorDb;
    }
    else if (store != nullptr)
    {
        store->expanderDb = result.reductions.expanderDb;
        store->compressorDb = result.reductions.compressorDb;
        store->filled = true;
    }

    return result;
}

} // namespace KelvaneRender
