/*
 * Checks how the processor saves and restores its state as a blob: a four-byte tag, a
 * little-endian length, then one line of XML with a PARAM child per parameter, then a zero byte.
 * The helpers build such blobs by hand, with a chosen root tag and declared length, so each test
 * can feed setStateInformation well-formed or broken input and then compare normalised parameter
 * values. A refused blob must leave parameters as they were, and an accepted one changes only the
 * parameters it names.
 */
#include "plugin/KelvaneProcessor.h"

#include <gtest/gtest.h>

#include <cstring>

using OSK::KelvaneProcessor;

namespace
{
// Writes the tag, then the length as a 32-bit little-endian int, then the text and a zero byte. A
// negative declaredLength picks the default, which counts the UTF-8 bytes plus that zero: a
// 40-byte text declares 41.
juce::MemoryBlock blobOf (const juce::String& xml, int declaredLength = -1)
{
    juce::MemoryOutputStream out;
    out.write ("VC2!", 4);
    out.writeInt (declaredLength >= 0 ? declaredLength : static_cast<int> (xml.getNumBytesAsUTF8()) + 1);
    out << xml;
    out.writeByte (0);
    return out.getMemoryBlock();
}

// Same header as a saved state (see BlobLayout), with the root tag swappable so the acceptance
// rules can try other roots.
juce::String stateXml (const juce::String& params, const juce::String& root = "OK")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <" + root + ">" + params + "</" + root + ">";
}

// JUCE's getValue gives the normalised 0..1 value, not the value in the parameter's own units.
float valueOf (KelvaneProcessor& p, const juce::String& id) { return p.valueTreeState.getParameter (id)->getValue(); }

void set (KelvaneProcessor& p, const juce::String& id, float normalised)
{
    p.valueTreeState.getParameter (id)->setValueNotifyingHost (normalised);
}

// Hands over a raw pointer and an int size, as a host would; an empty MemoryBlock gives size 0.
void apply (KelvaneProcessor& p, const juce::MemoryBlock& blob)
{
    p.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
}

/** Every parameter's normalised value, in host order. */
std::vector<float> snapshot (KelvaneProcessor& p)
{
    std::vector<float> values;

    // Ordered as getParameters() lists them, so two snapshots compare equal only if every
    // parameter matches at the same position.
    for (auto* parameter : p.getParameters())
        values.push_back (parameter->getValue());

    return values;
}
} // namespace

TEST (State, BlobLayout)
{
    KelvaneProcessor processor;
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);

    const auto* bytes = static_cast<const char*> (blob.getData());
    ASSERT_GT (blob.getSize(), 9u);
    EXPECT_EQ (std::memcmp (bytes, "VC2!", 4), 0);
    // A saved state's declared length counts the text without its closing zero: the total size
    // minus the 8 header bytes and the 1 trailing byte.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), blob.getSize() - 9);
    EXPECT_EQ (bytes[blob.getSize() - 1], 0);

    // Reads only the text between the header and the trailing zero.
    const juce::String xml (juce::CharPointer_UTF8 (bytes + 8), blob.getSize() - 9);
    EXPECT_TRUE (xml.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <OK>"));
    EXPECT_FALSE (xml.containsChar ('\n'));

    // One child per parameter and meter, keyed by ID, holding the raw value.
    const auto parsed = juce::parseXML (xml);
    ASSERT_NE (parsed, nullptr);
    EXPECT_EQ (parsed->getNumChildElements(), 59);

    for (auto* child : parsed->getChildIterator())
        EXPECT_EQ (child->getTagName(), "PARAM");

    // The channel switch's value is compared as text, so writing it as "0.0" is part of the
    // layout.
    EXPECT_EQ (parsed->getChildByAttribute ("id", "L/R|M/S")->getStringAttribute ("value"), "0.0");
    EXPECT_EQ (parsed->getChildByAttribute ("id", "MetSwi")->getDoubleAttribute ("value"), 0.0);
    EXPECT_EQ (parsed->getChildByAttribute ("id", "CompThr")->getDoubleAttribute ("value"), 1.0);
}

TEST (State, RoundTripRestoresEveryParameterExactly)
{
    KelvaneProcessor source;
    // A fixed seed gives the same values on every run.
    juce::Random random (42);

    for (auto* parameter : source.getParameters())
        parameter->setValueNotifyingHost (random.nextFloat());

    const auto expected = snapshot (source);
    juce::MemoryBlock blob;
    source.getStateInformation (blob);

    // Restored over other values, with every link on: each parameter lands on its saved value.
    KelvaneProcessor target;
    // The flag is cleared first so the setCurrentProgram call takes effect, and target then holds
    // values other than source's.
    target.ignoreNextProgramChange = false;
    target.setCurrentProgram (5);
    apply (target, blob);

    // Exact equality, element by element: each float must come back bit for bit.
    EXPECT_EQ (snapshot (target), expected);
}

TEST (State, AcceptanceRules)
{
    struct Case
    {
        const char* what;
        juce::MemoryBlock blob;
        bool accepted;
    };

    const auto thresh = "<PARAM id=\"Thresh\" value=\"0.25\"/>";
    juce::MemoryBlock eightBytes ("VC2!\x05\x00\x00\x00", 8);
    auto wrongMagic = blobOf (stateXml (thresh));
    // Changes only the last tag byte and leaves the length and the XML intact.
    static_cast<char*> (wrongMagic.getData())[3] = '?';

    const Case cases[] = {
        { "valid", blobOf (stateXml (thresh)), true },
        { "root in lower case", blobOf (stateXml (thresh, "ok")), true },
        { "length beyond the data", blobOf (stateXml (thresh), 100000), true },
        { "other root", blobOf (stateXml (thresh, "KO")), false },
        { "wrong magic", wrongMagic, false },
        { "length 0", blobOf (stateXml (thresh), 0), false },
        { "eight bytes", eightBytes, false },
        { "not XML", blobOf ("<<<>"), false },
        { "empty", juce::MemoryBlock(), false },
    };

    // Thresh starts at normalised 0, so an accepted blob moves it to 0.25 and a refused one leaves
    // it at 0. Ratio is set to 0.5 beforehand and is in no blob, so it shows that a restore
    // touches only the parameters it names.
    for (const auto& c : cases)
    {
        KelvaneProcessor processor;
        set (processor, "Ratio", 0.5f);
        apply (processor, c.blob);

        EXPECT_EQ (valueOf (processor, "Thresh"), c.accepted ? 0.25f : 0.0f) << c.what;
        EXPECT_EQ (valueOf (processor, "Ratio"), 0.5f) << c.what << ": parameters without a child keep their value";
    }
}

TEST (State, MissingValueGivesTheDefault)
{
    KelvaneProcessor processor;
    set (processor, "Ratio", 0.5f);
    set (processor, "Attack", 0.5f);
    // Ratio's child has no value attribute, so Ratio drops from 0.5 to normalised 0; Thresh takes
    // 1; Attack, with no child at all, stays at 0.5.
    apply (processor, blobOf (stateXml ("<PARAM id=\"Ratio\"/><PARAM id=\"Thresh\" value=\"1\"/>")));

    EXPECT_EQ (valueOf (processor, "Ratio"), 0.0f);
    EXPECT_EQ (valueOf (processor, "Thresh"), 1.0f);
    EXPECT_EQ (valueOf (processor, "Attack"), 0.5f);
}

TEST (State, ValuesAreKeptWithinTheirParameters)
{
    struct Case
    {
        const char* id;
        const char* value;
        float expected; ///< normalised
    };

    // Text that is not a finite number gives the default (normalised 0.5 for MGain, 0 for Thresh).
    // Finite numbers are clamped to the range, with surrounding spaces and exponent notation
    // accepted. MetSwi's "1" landing on 0.5 means it has three choices: 0, 0.5 and 1.
    const Case cases[] = {
        { "Thresh", "abc", 0.0f },      // not a number: the default
        { "MGain", "nan", 0.5f },
        { "MGain", "inf", 0.5f },
        { "MGain", "-inf", 0.5f },
        { "MGain", "", 0.5f },
        { "MGain", "0.5x", 0.5f },
        { "MGain", "1e999", 0.5f },     // beyond a double
        { "MGain", "7", 1.0f },         // limited to the range
        { "MGain", "-3", 0.0f },
        { "MGain", " 0.25 ", 0.25f },
        { "MGain", "2.5e-1", 0.25f },
        { "MetSwi", "7", 1.0f },        // the last choice
        { "MetSwi", "-1", 0.0f },
        { "MetSwi", "1", 0.5f },
        { "GR Limiter", "3", 1.0f },
    };

    for (const auto& c : cases)
    {
        KelvaneProcessor processor;
        // Every case starts from 0.75, so a result equal to a default or a clamped value cannot be
        // the value already held.
        set (processor, c.id, 0.75f);
        apply (processor, blobOf (stateXml (juce::String ("<PARAM id=\"") + c.id + "\" value=\"" + c.value + "\"/>")));
        EXPECT_EQ (valueOf (processor, c.id), c.expected) << c.id << " = \"" << c.value << "\"";

        // No input may leave any parameter NaN or infinite.
        for (auto* parameter : processor.getParameters())
            EXPECT_TRUE (std::isfinite (parameter->getValue()));
    }
}

TEST (State, DeeplyNestedXmlIsRefused)
{
    // Built in one go: appending a tag at a time copies the growing text each time, which took
    // seconds here and minutes under AddressSanitizer.
    const auto nested = juce::String::repeatedString ("<a>", 100000);

    KelvaneProcessor processor;
    // A valid PARAM child comes before the 100000 unclosed elements, yet the whole blob is
    // refused, so Thresh stays at 0.
    apply (processor, blobOf (stateXml ("<PARAM id=\"Thresh\" value=\"1\"/>" + nested)));
    EXPECT_EQ (valueOf (processor, "Thresh"), 0.0f);
}

TEST (State, RestoredLinkSwitchesActAtTheNextBlock)
{
    KelvaneProcessor processor;
    processor.prepareToPlay (48000.0, 64);
    apply (processor, blobOf (stateXml ("<PARAM id=\"GainLnk\" value=\"0\"/>")));
    // Straight after the restore, the gain link of band link 5 still reads on; the restored 0
    // turns it off only once a block has run.
    EXPECT_TRUE (processor.bandLinks[5].gain->enabled.load());

    juce::AudioBuffer<float> buffer (2, 16);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    EXPECT_FALSE (processor.bandLinks[5].gain->enabled.load());
}

TEST (State, BlobsTheFuzzerFoundAreIgnoredSafely)
{
    // Each of these once crashed or misbehaved; none is a state, so none may change anything.
    struct Case
    {
        const char* what;
        std::vector<unsigned char> bytes;
    };

    const Case cases[] = {
        // A huge declared length and text ending in the lead byte of a three-byte UTF-8 sequence:
        // stepping over it ran past the end of the text.
        { "truncated UTF-8", { 0x56, 0x43, 0x32, 0x21, 0x56, 0x43, 0x79, 0x32, 0x21, 0xef } },
        { "invalid continuation byte", { 'V', 'C', '2', '!', 6, 0, 0, 0, '<', 'O', 'K', 0xc3, 0x28, '>' } },
        // A processing instruction inside an element, text after it: JUCE's parser went round
        // skipping the instruction and rolling back to it for ever.
        { "processing instruction in an element",
          { 'V', 'C', '2', '!', 14, 0, 0, 0, '<', '?', '?', '>', '<', 'O', 'K', '>', '<', '?', '?', '>', '$', 0 } },
    };

    for (const auto& c : cases)
    {
        KelvaneProcessor processor;
        processor.ignoreNextProgramChange = false;
        // With the program loaded, the snapshot differs from the defaults, so a blob that reset
        // parameters to their defaults would also be caught.
        processor.setCurrentProgram (4);
        const auto before = snapshot (processor);

        processor.setStateInformation (c.bytes.data(), static_cast<int> (c.bytes.size()));
        EXPECT_EQ (snapshot (processor), before) << c.what;
    }
}
