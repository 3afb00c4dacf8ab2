#include "osk_base_processor/BaseProcessor.h"
#include "osk_base_processor/NumberText.h"

#include <cmath>
#include <cstring>
#include <optional>

namespace OSK
{
namespace
{
    int clampProgramIndex (int index, int count) noexcept
    {
        return juce::jlimit (0, juce::jmax (0, count - 1), index);
    }

    /** The deepest element nesting of an XML text, counted roughly (tags only, quotes respected).
        A state is two levels deep; a text nested thousands deep would exhaust the stack of the
        recursive parser, so it is refused before parsing. */
    int elementDepth (const juce::String& text, int limit)
    {
        int depth = 0, deepest = 0;
        auto p = text.getCharPointer();

        while (! p.isEmpty())
        {
            if (*p++ != '<')
                continue;

            const auto first = *p;

            if (first == '/')
            {
                --depth;
                continue;
            }

            if (first == '?' || first == '!')
                continue;

            // Scan to the end of the tag; a tag ending "/>" opens and closes itself.
            juce::juce_wchar quote = 0, previous = 0;

            while (! p.isEmpty())
            {
                const auto c = *p++;

                if (quote != 0)
                    quote = c == quote ? 0 : quote;
                else if (c == '"' || c == '\'')
                    quote = c;
                else if (c == '>')
                    break;

                previous = c;
            }

            if (previous != '/' && ++depth > deepest)
                if ((deepest = depth) > limit)
                    break;
        }

        return deepest;
    }

    /** Whether an XML text holds a processing instruction ("<?...?>") anywhere but in the
        declaration that may open it. JUCE's parser never returns from one inside an element that
        text follows, and a state holds none. */
    bool holdsProcessingInstruction (const juce::String& text)
    {
        const auto trimmed = text.trimStart();
        const auto afterDeclaration = trimmed.startsWith ("<?") ? trimmed.fromFirstOccurrenceOf ("?>", false, false) : trimmed;
        return afterDeclaration.contains ("<?");
    }
} // namespace

class BaseProcessor::ScopedLinkHold
{
public:
    explicit ScopedLinkHold (const std::vector<ParameterLink*>& linksToHold) : links (linksToHold)
    {
        for (auto* link : links)
            ++link->holds;
    }

    ~ScopedLinkHold()
    {
        for (auto* link : links)
            --link->holds;
    }

private:
    const std::vector<ParameterLink*>& links;
};

void BaseProcessor::addProgram (const juce::String& name, const float* values, int count)
{
    auto& program = programs[static_cast<size_t> (numPrograms++)];
    program.name = name;
    std::copy (values, values + count, program.values.begin());
    program.numValues = count;
}

int BaseProcessor::getNumPrograms()
{
    // Hosts expect at least one program, even from a processor that has none.
    return juce::jmax (1, numPrograms);
}

int BaseProcessor::getCurrentProgram() { return currentProgram; }

void BaseProcessor::setCurrentProgram (int index)
{
    // Hosts select a program right after loading, which would overwrite the state they restore.
    // An LV2 host selects one only by restoring a preset the user chose, which must apply.
    const bool automaticSelection = ignoreNextProgramChange.exchange (false) && wrapperType != wrapperType_LV2;

    if (automaticSelection || numPrograms == 0)
        return;

    currentProgram = clampProgramIndex (index, numPrograms);
    const auto& program = programs[static_cast<size_t> (currentProgram)];

    // A program stores both channels of a linked band; written through the links, the later
    // value would drag the earlier one away from its stored value.
    const ScopedLinkHold hold (parameterLinks);

    for (int k = 0; k < program.numValues; ++k)
        if (auto* parameter = valueTreeState.getParameter (parameterIds[static_cast<size_t> (k)]))
            parameter->setValueNotifyingHost (program.values[static_cast<size_t> (k)]);

    // A host that chose the program through its own program parameter does not hear the values
    // set inside that call; they are sent again from the message thread.
    hostNotifier.requestAll();
    updateHostDisplay (ChangeDetails().withProgramChanged (true));
}

const juce::String BaseProcessor::getProgramName (int index)
{
    if (numPrograms == 0)
        return {};

    return programs[static_cast<size_t> (clampProgramIndex (index, numPrograms))].name;
}

void BaseProcessor::changeProgramName (int, const juce::String&) {}

void BaseProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto xml = valueTreeState.copyState().createXml();

    if (xml == nullptr)
        return;

    // A partner a link moved off the message thread holds its value before the value tree state
    // hears of it: the parameters themselves have the last word.
    for (auto* child : xml->getChildIterator())
        if (auto* parameter = valueTreeState.getParameter (child->getStringAttribute ("id")))
            if (const auto value = parameter->convertFrom0to1 (parameter->getValue());
                static_cast<float> (child->getDoubleAttribute ("value")) != value)
                child->setAttribute ("value", static_cast<double> (value));

    copyXmlToBinary (*xml, destData);
}

void BaseProcessor::sanitiseStateValues (juce::XmlElement& state) const
{
    // A parameter the state does not mention keeps its current value.
    for (auto* p : getParameters())
    {
        auto& parameter = dynamic_cast<juce::RangedAudioParameter&> (*p);
        const auto& id = parameter.getParameterID();

        if (state.getChildByAttribute ("id", id) == nullptr)
        {
            auto* child = state.createNewChildElement ("PARAM");
            child->setAttribute ("id", id);
            child->setAttribute ("value", static_cast<double> (parameter.convertFrom0to1 (parameter.getValue())));
        }
    }

    for (auto* child : state.getChildIterator())
    {
        auto* parameter = valueTreeState.getParameter (child->getStringAttribute ("id"));

        if (parameter == nullptr || ! child->hasAttribute ("value"))
            continue;

        const auto number = NumberText::wholeNumber (child->getStringAttribute ("value"));

        if (! number.has_value())
        {
            child->removeAttribute ("value");
            continue;
        }

        const auto& range = parameter->getNormalisableRange();
        const auto limited = juce::jlimit (static_cast<double> (range.start), static_cast<double> (range.end), *number);

        if (limited != *number)
            child->setAttribute ("value", limited);
    }
}

std::unique_ptr<juce::XmlElement> BaseProcessor::readStateBlob (const void* data, int sizeInBytes, const juce::String& rootTag)
{
    constexpr int maximumDepth = 32;

    if (data == nullptr || sizeInBytes <= 8 || std::memcmp (data, "VC2!", 4) != 0)
        return nullptr;

    // An unsigned length; one that reaches beyond the data is cut to the data present.
    const auto declaredLength = juce::ByteOrder::littleEndianInt (static_cast<const char*> (data) + 4);

    if (declaredLength == 0)
        return nullptr;

    const auto length = static_cast<int> (juce::jmin (static_cast<juce::uint32> (sizeInBytes - 8), declaredLength));
    const auto* utf8 = static_cast<const char*> (data) + 8;

    // Text that is not valid UTF-8 is not a state; stepping through a broken multi-byte sequence
    // would also run past the end of the text.
    if (! juce::CharPointer_UTF8::isValidString (utf8, length))
        return nullptr;

    const auto text = juce::String::fromUTF8 (utf8, length);

    if (elementDepth (text, maximumDepth) > maximumDepth || holdsProcessingInstruction (text))
        return nullptr;

    auto xml = juce::parseXML (text);

    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (rootTag))
        return nullptr;

    return xml;
}

void BaseProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto xml = readStateBlob (data, sizeInBytes, valueTreeState.state.getType().toString());

    if (xml == nullptr)
        return;

    sanitiseStateValues (*xml);

    const ScopedLinkHold hold (parameterLinks);
    valueTreeState.replaceState (juce::ValueTree::fromXml (*xml));

    // The value tree state sets only the parameters whose stored value differs from its own copy,
    // and a partner a link moved off the message thread may not have reached that copy yet: such
    // a parameter is put on its stored value here.
    for (int i = 0; i < numParameters; ++i)
    {
        auto* parameter = parameterObjects[static_cast<size_t> (i)];
        const auto stored = parameter->convertTo0to1 (rawParameterValues[static_cast<size_t> (i)]->load());

        if (parameter->getValue() != stored)
            parameter->setValueNotifyingHost (stored);
    }
}

} // namespace OSK
