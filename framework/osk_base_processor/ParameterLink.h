#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>

namespace OSK
{
/** Couples two parameters so that moving one moves the other.

    The link listens to both parameters of the value tree state and moves the partner at once, on
    the thread that changed one of them, which may be a host's audio thread. It hears the change
    inside the changed parameter's notification, which holds that parameter's listener lock;
    notifying the partner's listeners there would take the partner's lock as well, and a second
    thread moving the partner at the same moment would take the two the other way round: both
    would wait for each other for ever (a host's automation on the audio thread and a user's hand
    in the editor, say). So the link only sets the partner's value, an atomic store the engine
    reads at its next block, and leaves telling the partner's listeners (the value tree state, the
    editor, the host) to onPartnerMoved, which has the host notifier announce the value outside
    any notification. While disabled or held the link only keeps track of the values, so that
    once enabled it moves the partner by the change since the last value it saw.
*/
class ParameterLink : public juce::AudioProcessorValueTreeState::Listener
{
public:
    /** How the partner follows a change. */
    enum class Type
    {
        Absolute,       ///< the partner takes the same normalised value
        Relative,       ///< the partner moves by the same normalised change
        InverseRelative ///< the partner moves by the opposite change
    };

    /** Which of the two parameters drives the other. Every link reacts to both, so there is only
        one value; the argument stays so that products state their intent at the call site. */
    enum class Direction
    {
        Both
    };

    /** Creates a disabled link between two registered parameters (message thread). */
    ParameterLink (juce::AudioProcessorValueTreeState& state, const juce::String& firstParameterId,
                   const juce::String& secondParameterId, Type linkType);
    ~ParameterLink() override;

    /** Follows or mirrors a change of either parameter by setting the partner's value (any
        thread that changes a parameter; lock-free). */
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    /** While alive, the links ignore the notifications the calling thread sends: values the
        plug-in holds already and announces again, which the links saw when they were set. */
    class ScopedAnnouncement
    {
    public:
        ScopedAnnouncement() noexcept;
        ~ScopedAnnouncement();

        ScopedAnnouncement (const ScopedAnnouncement&) = delete;
        ScopedAnnouncement& operator= (const ScopedAnnouncement&) = delete;
    };

    /** How many programs or states are being applied right now: while any is, the link only
        follows the values (BaseProcessor's ScopedLinkHold). A count, not a flag, because a host
        may apply one on the message thread while its automation moves a band on another: a flag
        saved and restored around each would be left set by whichever finished last. */
    std::atomic<int> holds { 0 };
    std::atomic<bool> enabled { false };
    juce::AudioProcessorValueTreeState& valueTreeState;
    const juce::String firstId;
    const juce::String secondId;
    /** The last value seen of each parameter: host automation writes them on the audio thread,
        the editor on the message thread. */
    std::array<std::atomic<float>, 2> lastValues {};
    const Type type;

    /** Called after the link has set a parameter's value itself, whose listeners have not heard of
        it yet: 0 for the first, 1 for the second (on the thread that changed the other one, which
        may be the audio thread: it must be lock-free). */
    std::function<void (int)> onPartnerMoved;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterLink)
};

} // namespace OSK
