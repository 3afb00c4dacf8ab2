/*
 * Runs each listed link's deferred moves every intervalMs, or at once through applyNow; the list
 * is only referenced, so it must outlive this object.
 */
#include "osk_base_processor/DeferredLinkMoves.h"

namespace OSK
{
DeferredLinkMoves::DeferredLinkMoves (const std::vector<ParameterLink*>& linksToMove) : links (linksToMove)
{
    startTimer (intervalMs);
}

DeferredLinkMoves::~DeferredLinkMoves() { stopTimer(); }

void DeferredLinkMoves::applyNow()
{
    for (auto* link : links)
        link->applyDeferredMoves();
}

void DeferredLinkMoves::timerCallback() { applyNow(); }

} // namespace OSK
