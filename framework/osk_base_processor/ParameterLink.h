#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>

namespace OSK
{
/** Couples two parameters so that moving one moves the other.

    The link listens to both parameters of the value tree state. It hears a change inside the
    changed parameter's notification, which holds that parameter's listener lock, and moving the
    partner takes the partner's. A second thread moving the partner at the same moment would take
    the two locks the other way round, and the two threads would wait for each other for ever (a
    host's automation on the audio thread and a user's hand in the editor, say). So only the
    message thread moves a partner at once; a change made on any other thread leaves the partner's
    move to it (applyDeferredMoves, which the processor runs from a timer), recorded in atomics.
    While disabled or held the link only keeps track of the values, so that once enabled it moves
    the partner by the change since the last value it saw.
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

    /** Follows or mirrors a change of either parameter: on the message thread at once, on any
        other thread by recording the partner's move for the message thread (lock-free). */
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    /** Makes the partner moves that other threads recorded (message thread). */
    void applyDeferredMoves();

    /** Forgets the partner moves other threads recorded: a program or state about to be applied
        sets both parameters itself (any thread). */
    void cancelDeferredMoves() noexcept;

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

    /** Called after the link has moved a parameter itself: 0 for the first, 1 for the second
        (message thread). */
    std::function<void (int)> onPartnerMoved;

private:
    /** Moves one parameter to a value as the link's own change (message thread). */
    void movePartner (size_t partnerSlot, float target);

    /** A move another thread recorded, per partner: the change to add (relative links) or the
        value to take (absolute links), and whether there is one. */
    std::array<std::atomic<float>, 2> deferredChange {};
    std::array<std::atomic<float>, 2> deferredTarget {};
    std::array<std::atomic<bool>, 2> movePending {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterLink)
};

} // namespace OSK
