// The values the plug-in sets itself go to the host again from the message thread: what a
// wrapper hears when the notifier flushes.

#include "plugin/KelvaneProcessor.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{
/** Listens as a format wrapper does: every value and gesture the processor reports. */
struct WrapperView : juce::AudioProcessorListener
{
    explicit WrapperView (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~WrapperView() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override { values.emplace_back (index, value); }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { begun.push_back (index); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ended.push_back (index); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    void clear() { values.clear(), begun.clear(), ended.clear(); }

    juce::AudioProcessor& processor;
    std::vector<std::pair<int, float>> values;
    std::vector<int> begun, ended;
};

int hostIndexOf (OSK::KelvaneProcessor& processor, const char* id)
{
    return processor.valueTreeState.getParameter (id)->getParameterIndex();
}
} // namespace

TEST (HostNotifier, SendsTheLinkedPartnerAgainAsOneGesture)
{
    OSK::KelvaneProcessor processor;
    WrapperView wrapper (processor);

    // The host moves one band (inside its own call, where a wrapper drops what follows).
    processor.valueTreeState.getParameter ("MHiShlf")->setValueNotifyingHost (0.6f);
    wrapper.clear();

    processor.hostNotifier.flush();
    const auto partner = hostIndexOf (processor, "SHiShlf");
    ASSERT_EQ (wrapper.values.size(), 1u);
    EXPECT_EQ (wrapper.values[0].first, partner);
    EXPECT_FLOAT_EQ (wrapper.values[0].second, 0.6f);
    EXPECT_EQ (wrapper.begun, std::vector<int> { partner });
    EXPECT_EQ (wrapper.ended, std::vector<int> { partner });

    // Nothing is pending any more; the value inside the plug-in did not move.
    wrapper.clear();
    processor.hostNotifier.flush();
    EXPECT_TRUE (wrapper.values.empty());
    EXPECT_FLOAT_EQ (processor.valueTreeState.getParameter ("SHiShlf")->getValue(), 0.6f);
}

TEST (HostNotifier, SendsEveryValueOfAProgramButNotTheMeters)
{
    OSK::KelvaneProcessor processor;
    processor.ignoreNextProgramChange = false;
    WrapperView wrapper (processor);

    processor.setCurrentProgram (3);
    wrapper.clear();
    processor.hostNotifier.flush();

    ASSERT_EQ (wrapper.values.size(), 56u);

    for (const auto& [index, value] : wrapper.values)
    {
        EXPECT_LT (index, hostIndexOf (processor, "GR Expander"));
        EXPECT_EQ (value, processor.getParameters()[index]->getValue());
    }
}

TEST (HostNotifier, RequestsFromTheAudioThreadAreSentFromTheMessageThread)
{
    OSK::KelvaneProcessor processor;
    WrapperView wrapper (processor);
    const auto index = hostIndexOf (processor, "CompRtio");

    std::thread audio ([&] { processor.hostNotifier.request (index); });
    audio.join();

    // The processor's timer flushes on the message thread; here the test is the message thread.
    EXPECT_TRUE (wrapper.values.empty());
    processor.hostNotifier.flush();
    ASSERT_EQ (wrapper.values.size(), 1u);
    EXPECT_EQ (wrapper.values[0].first, index);
}
