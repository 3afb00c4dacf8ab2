/*
 * Builds the chain's settings once on a private processor and keeps them as a state blob that
 * applyTo hands to other processors. The constructor prepares that processor, then applies a
 * program, then a state file, then each --set assignment, running a silent block after every step
 * so the engine switches band links as a host's next block would. The state and the description
 * are captured only after the last step. Queries such as getValue, getText and stageIsActive read
 * the private processor. readStateFile accepts a raw or base64 blob and rejects one that is cut
 * short or cannot be parsed.
 */
#include "ChainSettings.h"

#include "osk_base_processor/ChoiceParameter.h"
#include "osk_base_processor/NumberText.h"
#include "ParameterAssignment.h"
#include "RenderError.h"

#include "plugin/KelvanePrograms.h"

#include <cmath>
#include <cstring>

namespace KelvaneRender
{
namespace
{
    // Never returns, so findProgram and readStateFile can end in it without a return statement.
    [[noreturn]] void fail (const juce::String& message) { throw RenderError (message.toStdString()); }

    /** One short block of silence: it pushes the parameters to the engine, which switches the
        band links, as the next audio block in a host would. */
    void runBlock (OSK::KelvaneProcessor& processor)
    {
        juce::AudioBuffer<double> buffer (2, 64);
        // Cleared so the processor sees silence; whatever it outputs is thrown away.
        buffer.clear();
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
    }

    /** The blob's magic and length field, whether or not what follows is whole. */
    bool hasStateHeader (const juce::MemoryBlock& block)
    {
        // The size must exceed the 8 header bytes (magic plus length field) so that the length can
        // be read.
        return block.getSize() > 8 && std::memcmp (block.getData(), "VC2!", 4) == 0;
    }

    bool isStateBlob (const juce::MemoryBlock& block)
    {
        // A null result from parsing the whole blob means its settings cannot be read.
        return OSK::BaseProcessor::readStateBlob (block.getData(), static_cast<int> (block.getSize()), "OK") != nullptr;
    }
} // namespace

ChainSettings::ChainSettings (const RenderOptions& options)
    : processor (std::make_unique<OSK::KelvaneProcessor>())
{
    // The fixed rate and block size only serve to hold the settings; each render prepares its own
    // processor at the file's rate.
    processor->prepareToPlay (44100.0, 64);
    runBlock (*processor);

    juce::StringArray parts;

    if (options.program.isNotEmpty())
    {
        const auto index = findProgram (options.program);
        processor->setCurrentProgram (index);
        runBlock (*processor);
        parts.add ("program " + processor->getProgramName (index));
    }

    // Applied after the program, so a state file given as well replaces what the program set.
    if (options.stateFile.isNotEmpty())
    {
        const juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (options.stateFile));
        const auto blob = readStateFile (file);
        processor->setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
        runBlock (*processor);
        parts.add ("state " + file.getFileName());
    }

    // With neither a program nor a state, the description falls back to the name of program index
    // 0.
    if (parts.isEmpty())
        parts.add ("program " + processor->getProgramName (0));

    for (const auto& setting : options.settings)
    {
        auto& parameter = findParameter (*processor, setting.id);
        setAsUserDoes (parameter, valueForText (parameter, setting.text));
        runBlock (*processor);

        // The report shows the value as the parameter reads it back after parsing, not the text as
        // typed.
        parts.add (parameter.getParameterID() + "=" + parameter.getCurrentValueAsText());
    }

    // Captured after every step, so applying this blob reproduces all of them at once.
    processor->getStateInformation (state);
    description = parts.joinIntoString (", ");
}

ChainSettings::~ChainSettings() = default;

void ChainSettings::applyTo (OSK::KelvaneProcessor& target) const
{
    target.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
}

juce::MemoryBlock ChainSettings::getStateWithLimiter (float drive, float ceiling) const
{
    // A separate processor, so the stored settings stay as they are; only the two limiter values
    // differ from the state.
    OSK::KelvaneProcessor target;
    applyTo (target);

    setAsUserDoes (findParameter (target, "LGain"), drive);
    setAsUserDoes (findParameter (target, "LCeil"), ceiling);

    juce::MemoryBlock blob;
    target.getStateInformation (blob);
    return blob;
}

float ChainSettings::getValue (const juce::String& id) const
{
    return findParameter (*processor, id).getValue();
}

juce::String ChainSettings::getText (const juce::String& id) const
{
    return findParameter (*processor, id).getCurrentValueAsText();
}

juce::String ChainSettings::getText (const juce::String& id, float value) const
{
    return findParameter (*processor, id).getText (value, 0);
}

bool ChainSettings::stageIsActive (const juce::String& bypassId) const
{
    // Power counts as on at 0.5 or above and a bypass as off below 0.5; Power 0 gives false
    // whatever the bypass holds.
    return getValue ("Power") >= 0.5f && getValue (bypassId) < 0.5f;
}

juce::String ChainSettings::listParameters() const
{
    juce::String text;

    for (int i = 0; i < processor->numParameters; ++i)
    {
        auto& parameter = findParameter (*processor, processor->parameterIds[static_cast<size_t> (i)]);
        // The range is the text at normalised 0 and at 1; a choice parameter lists its choices
        // instead.
        auto range = withUnit (parameter, parameter.getText (0.0f, 0)) + " to " + withUnit (parameter, parameter.getText (1.0f, 0));

        if (auto* choice = dynamic_cast<OSK::ChoiceParameter*> (&parameter))
            range = choice->choices.joinIntoString (", ");

        text << juce::String (i).paddedLeft (' ', 2) << "  " << parameter.getParameterID().paddedRight (' ', 10)
             << "  " << withUnit (parameter, parameter.getCurrentValueAsText()).paddedRight (' ', 10) << "  (" << range << ")\n";
    }

    return text;
}

juce::String ChainSettings::listPrograms()
{
    juce::String text;

    // A loudness or true-peak target works through the limiter: a program that bypasses it
    // needs --set LByp=Off for one.
    for (size_t i = 0; i < OSK::kelvaneFactoryPrograms.size(); ++i)
    {
        const auto& program = OSK::kelvaneFactoryPrograms[i];
        // A stored bypass value of 0.5 or more means the program bypasses the limiter.
        const bool limiterBypassed = program.values[static_cast<size_t> (OSK::LByp)] >= 0.5f;
        text << juce::String (static_cast<int> (i) + 1) << "  " << juce::String (program.name).paddedRight (' ', 14)
             << (limiterBypassed ? "limiter bypassed (no targets without --set LByp=Off)" : "limiter on") << "\n";
    }

    return text;
}

int ChainSettings::findProgram (const juce::String& nameOrNumber)
{
    const auto count = static_cast<int> (OSK::kelvaneFactoryPrograms.size());

    // Names are tried first, trimmed and ignoring case, before the text is read as a number.
    for (int i = 0; i < count; ++i)
        if (nameOrNumber.trim().equalsIgnoreCase (OSK::kelvaneFactoryPrograms[static_cast<size_t> (i)].name))
            return i;

    // Only a whole number from 1 to the count is accepted: "3" gives index 2, while "0" or "2.5"
    // falls through to the error.
    if (const auto number = OSK::NumberText::wholeNumber (nameOrNumber))
        if (*number >= 1.0 && *number <= count && *number == std::floor (*number))
            return static_cast<int> (*number) - 1;

    juce::StringArray names;

    for (const auto& program : OSK::kelvaneFactoryPrograms)
        names.add (program.name);

    fail ("unknown program \"" + nameOrNumber + "\"; the programs are " + names.joinIntoString (", ")
          + " (or their numbers 1 to " + juce::String (count) + ")");
}

juce::MemoryBlock ChainSettings::readStateFile (const juce::File& file)
{
    if (! file.existsAsFile())
        fail ("state file " + file.getFullPathName() + ": no such file");

    juce::MemoryBlock block;

    if (! file.loadFileAsData (block))
        fail ("state file " + file.getFullPathName() + ": cannot be read");

    // Hosts that store projects as text keep the blob as base64.
    juce::MemoryBlock decoded;
    bool decodes = false;

    {
        juce::MemoryOutputStream out (decoded, false);
        decodes = juce::Base64::convertFromBase64 (out, block.toString().trim());
    }

    // A file that already has the header is kept as is even if its bytes also decode; otherwise
    // the decoded bytes are used when decoding succeeded, else the raw bytes, which then fail
    // below.
    auto& blob = hasStateHeader (block) || ! decodes ? block : decoded;

    // A plug-in forgives a host a state cut short and keeps what it can read; a file asked for
    // by name must be whole, or the render would quietly use the defaults for what is missing.
    if (hasStateHeader (blob))
    {
        // The declared length counts the bytes after the 8-byte header: declaring 100 needs at
        // least 108 bytes, so a 60-byte blob is reported as cut short after 60 of 108.
        const auto declared = static_cast<size_t> (juce::ByteOrder::littleEndianInt (static_cast<const char*> (blob.getData()) + 4));

        if (blob.getSize() < declared + 8)
            fail ("state file " + file.getFullPathName() + ": damaged, cut short after " + juce::String (blob.getSize())
                  + " of " + juce::String (declared + 8) + " bytes");

        if (! isStateBlob (blob))
            fail ("state file " + file.getFullPathName() + ": damaged, its settings cannot be read");

        return blob;
    }

    fail ("state file " + file.getFullPathName() + ": not a Kelvane state");
}

} // namespace KelvaneRender
