#pragma once

// The threads of a host, for the stress tests: an audio thread that runs blocks of 64 samples
// through one or more processors at the pace of real time, and the editor as a host shows it, in
// a window of its own on the (virtual) display.

#include "plugin/KelvaneDsp.h"
#include "plugin/KelvaneProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace KelvaneTest
{
/** Plays noise through processors, block after block, on a thread of its own, and checks that
    every output sample and every value the engines hold is a finite number. */
class AudioThread
{
public:
    static constexpr int blockSize = 64;

    /** Prepares the processors (on the calling thread, as hosts do) and starts playing: in real
        time, or at half of the thread's time where that is slower. */
    explicit AudioThread (std::vector<OSK::KelvaneProcessor*> processorsToPlay, double sampleRate = 48000.0)
        : processors (std::move (processorsToPlay)), rate (sampleRate)
    {
        for (auto* processor : processors)
        {
            processor->setRateAndBufferSizeDetails (rate, blockSize);
            processor->prepareToPlay (rate, blockSize);
        }

        thread = std::thread ([this] { run(); });
    }

    ~AudioThread() { stop(); }

    void stop()
    {
        if (! thread.joinable())
            return;

        stopping = true;
        thread.join();
    }

    std::atomic<long> blocks { 0 }, bypassedBlocks { 0 }, nonFiniteSamples { 0 }, nonFiniteEngineValues { 0 };

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        juce::Random random (31);
        const auto blockDuration = std::chrono::duration_cast<std::chrono::steady_clock::duration> (
            std::chrono::duration<double> (blockSize / rate));
        auto next = std::chrono::steady_clock::now();

        for (long block = 0; ! stopping.load(); ++block)
        {
            const auto started = std::chrono::steady_clock::now();

            // A host bypass now and then, as a user's bypass button gives.
            const bool bypassed = block % 1500 >= 1400;

            for (auto* processor : processors)
            {
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < blockSize; ++i)
                        buffer.setSample (c, i, 0.8f * (random.nextFloat() - 0.5f));

                if (bypassed)
                    processor->processBlockBypassed (buffer, midi);
                else
                    processor->processBlock (buffer, midi);

                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < blockSize; ++i)
                        nonFiniteSamples += std::isfinite (buffer.getSample (c, i)) ? 0 : 1;

                // The engine's values belong to this thread: a non-number a host sent would show here.
                const auto& engine = processor->getEngine();

                for (const auto value : engine.getReceivedValues())
                    nonFiniteEngineValues += std::isfinite (value) ? 0 : 1;

                for (const auto value : engine.getTargetValues())
                    nonFiniteEngineValues += std::isfinite (value) ? 0 : 1;
            }

            ++blocks;
            bypassedBlocks += bypassed ? 1 : 0;

            // The pace of real time, where the machine keeps up; a block that came late does not
            // make the next ones hurry. An instrumented build processes far slower than real time,
            // so the thread also rests as long as it worked, leaving the message thread its share
            // of a small machine.
            const auto now = std::chrono::steady_clock::now();
            next = std::max (next + blockDuration, now + (now - started));
            std::this_thread::sleep_until (next);
        }
    }

    std::vector<OSK::KelvaneProcessor*> processors;
    double rate;
    std::atomic<bool> stopping { false };
    std::thread thread;
};

/** X errors the display reported, counted by the handler handleXErrorsAsAHostDoes installs. */
inline std::atomic<int> xErrorCount { 0 };

/** JUCE leaves X errors to the host when it runs as a plug-in, and Xlib's own handler ends the
    process; a host's handler goes on. So does this one, which only counts them. (A display with
    no window manager, as the virtual one is, makes JUCE set a window property with no atom.) */
inline void handleXErrorsAsAHostDoes()
{
    static const bool installed = []
    {
        using Handler = int (*) (void*, void*);
        auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL);
        auto* setErrorHandler = x11 != nullptr ? reinterpret_cast<Handler (*) (Handler)> (dlsym (x11, "XSetErrorHandler")) : nullptr;

        if (setErrorHandler == nullptr)
            return false;

        setErrorHandler ([] (void*, void*)
        {
            ++xErrorCount;
            return 0;
        });

        return true;
    }();

    (void) installed;
}

/** The editor in a window of its own, as a host opens it; closed as a host closes it (message thread). */
class OpenEditor
{
public:
    explicit OpenEditor (juce::AudioProcessor& processorToEdit) : processor (processorToEdit)
    {
        handleXErrorsAsAHostDoes();
        editor.reset (processor.createEditorIfNeeded());

        if (editor != nullptr)
        {
            editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
            editor->setVisible (true);
        }
    }

    ~OpenEditor()
    {
        if (editor != nullptr)
            processor.editorBeingDeleted (editor.get());
    }

    [[nodiscard]] bool isShowing() const { return editor != nullptr && editor->isOnDesktop() && editor->isVisible(); }

    OpenEditor (const OpenEditor&) = delete;
    OpenEditor& operator= (const OpenEditor&) = delete;

private:
    juce::AudioProcessor& processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

} // namespace KelvaneTest
