#pragma once

#include "osk_base_processor/ParameterLink.h"

#include <juce_events/juce_events.h>

#include <vector>

namespace OSK
{
/** Makes, on the message thread, the partner moves that links recorded when another thread moved
    one of their parameters (ParameterLink says why they wait for it): every 10 ms, so that a
    band a host automates on its audio thread has its partner follow within a block or two of the
    engine's 50 ms glide.
*/
class DeferredLinkMoves : private juce::Timer
{
public:
    /** Starts checking the links of the list, which may grow later (message thread). */
    explicit DeferredLinkMoves (const std::vector<ParameterLink*>& linksToMove);
    ~DeferredLinkMoves() override;

    /** Makes every recorded move now (message thread). */
    void applyNow();

    static constexpr int intervalMs = 10;

private:
    void timerCallback() override;

    const std::vector<ParameterLink*>& links;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeferredLinkMoves)
};

} // namespace OSK
