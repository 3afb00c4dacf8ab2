/*
 * Handles the host's calls into the processor: preparation, processing, bypass and the bus layout.
 * Preparation compares the new playback settings with the last ones to decide whether the next
 * block must re-send every parameter, then prepares the engine and reports its latency. Each block
 * first hands the engine its changed parameters, then has it process the host buffer in place.
 * Bypass either lets the engine produce the delayed input or passes the input through unchanged. A
 * thread-local pointer lets a format layer take the processor it just had constructed, once.
 */
#include "osk_base_processor/BaseProcessor.h"

#include <cmath>
#include <limits>
#include <type_traits>
#include <utility>

namespace OSK
{
namespace
{
    /** Sample rates that differ only by rounding count as the same setting. */
    bool sampleRatesMatch (double a, double b) noexcept
    {
        // Non-finite rates match only when equal, so a NaN rate never matches and always forces an
        // update on a later preparation.
        if (! std::isfinite (a) || ! std::isfinite (b))
            return a == b;

        // The tolerance is one relative epsilon of the larger rate, about 9.8e-12 at 44100 Hz; the
        // min() term lets rates at or near zero match, where the relative bound shrinks to
        // nothing.
        const auto difference = std::abs (a - b);
        return difference <= std::numeric_limits<double>::min()
            || difference <= std::numeric_limits<double>::epsilon() * std::max (std::abs (a), std::abs (b));
    }

    // Thread-local, so processors constructed on different threads never hand out each other.
    thread_local BaseProcessor* lastConstructed = nullptr;
} // namespace

BaseProcessor::BaseProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , valueTreeState (*this, nullptr)
{
    lastConstructed = this;
}

BaseProcessor::~BaseProcessor()
{
    // Cleared only if this is still the latest, so destroying an older processor neither hides a
    // newer one nor leaves a dangling pointer.
    if (lastConstructed == this)
        lastConstructed = nullptr;
}

// The exchange returns the pointer and nulls it in one step, so a second call returns null.
BaseProcessor* BaseProcessor::takeLastConstructed() noexcept { return std::exchange (lastConstructed, nullptr); }

void BaseProcessor::registerParametersAndPrograms()
{
    // Preparation and every block use dsp without a check, so a product must set it before
    // registering.
    jassert (dsp != nullptr);
    createParameters();
    // The type of this tree is the root tag that setStateInformation demands of a state blob.
    valueTreeState.state = juce::ValueTree ("OK");
    // Programs are filled after the parameters because their values are addressed by parameter
    // index.
    createPresets();
}

void BaseProcessor::parameterChanged (int, float) {}

void BaseProcessor::createPresets() {}

//==============================================================================
const juce::String BaseProcessor::getName() const { return JucePlugin_Name; }

void BaseProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    const auto numIns = getTotalNumInputChannels();
    const auto numOuts = getTotalNumOutputChannels();

    // The first preparation starts from the defaults the engine was built with; only a later
    // change of the playback settings makes the next block push every parameter again.
    if (lastSampleRate.load() == 0.0)
        ignoreNextProgramChange = true;
    else if (! sampleRatesMatch (sampleRate, lastSampleRate.load())
             || maximumExpectedSamplesPerBlock != lastBlockSize.load()
             || numIns != lastNumInputChannels.load()
             || numOuts != lastNumOutputChannels.load())
        forceParameterUpdate = true;

    lastSampleRate = sampleRate;
    lastBlockSize = maximumExpectedSamplesPerBlock;
    lastNumInputChannels = numIns;
    lastNumOutputChannels = numOuts;

    dsp->prepareToPlay (sampleRate, maximumExpectedSamplesPerBlock, numIns, numOuts);
    // Read only after preparation, because the engine's latency is final only then.
    setLatencySamples (dsp->latencySamples);
}

void BaseProcessor::releaseResources() {}

template <typename Sample>
void BaseProcessor::processEngineBlock (juce::AudioBuffer<Sample>& buffer) noexcept
{
    juce::ScopedNoDenormals noDenormals;
    // Cleared at the first block, so only a program change that arrives before any block is
    // treated as the host's automatic selection.
    ignoreNextProgramChange = false;
    updateParameters();

    auto* const* channels = buffer.getArrayOfWritePointers();

    if constexpr (std::is_same_v<Sample, float>)
        dsp->processFloat (buffer.getNumSamples(), channels, channels);
    else
        dsp->processDouble (buffer.getNumSamples(), channels, channels);
}

template <typename Sample>
void BaseProcessor::processBypassedBlock (juce::AudioBuffer<Sample>& buffer) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    // With latency, the engine must supply the delayed input, because an undelayed pass-through
    // would jump in time against the engine's output.
    if (getLatencySamples() != 0)
    {
        auto* const* channels = buffer.getArrayOfWritePointers();

        if constexpr (std::is_same_v<Sample, float>)
            dsp->processBypassedFloat (buffer.getNumSamples(), channels, channels);
        else
            dsp->processBypassedDouble (buffer.getNumSamples(), channels, channels);

        return;
    }

    // Without latency the input passes as it is; outputs that have no input must not carry
    // whatever the host left in them.
    const auto lastOutput = juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels());

    // Clears each output channel past the main input's last; with one input and two outputs,
    // channel 1 is cleared.
    for (int channel = getMainBusNumInputChannels(); channel < lastOutput; ++channel)
        buffer.clear (channel, 0, buffer.getNumSamples());
}

void BaseProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) { processEngineBlock (buffer); }
void BaseProcessor::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&) { processEngineBlock (buffer); }
void BaseProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) { processBypassedBlock (buffer); }
void BaseProcessor::processBlockBypassed (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&) { processBypassedBlock (buffer); }

bool BaseProcessor::supportsDoublePrecisionProcessing() const { return true; }
double BaseProcessor::getTailLengthSeconds() const { return 0.0; }
bool BaseProcessor::acceptsMidi() const { return false; }
bool BaseProcessor::producesMidi() const { return false; }
bool BaseProcessor::isMidiEffect() const { return false; }
juce::AudioProcessorEditor* BaseProcessor::createEditor() { return new juce::GenericAudioProcessorEditor (*this); }
bool BaseProcessor::hasEditor() const { return true; }

bool BaseProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto& in = layouts.getMainInputChannelSet();
    const auto& out = layouts.getMainOutputChannelSet();

    // Equal sets keep in-place processing sound, since the engine reads and writes the same
    // channel array.
    return ! in.isDisabled() && ! out.isDisabled() && in.size() <= 2 && out.size() <= 2 && in == out;
}

} // namespace OSK
