/*
 * Rounds a buffer inward to whole 2 MB pages and advises the kernel to use huge pages there on
 * Linux.
 */
#include "HugePages.h"

#include <cstdint>

#if defined(__linux__)
 #include <sys/mman.h>
#endif

namespace KelvaneRender
{
void adviseHugePages (void* begin, size_t bytes) noexcept
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t hugePage = std::uintptr_t { 1 } << 21;
    const auto start = reinterpret_cast<std::uintptr_t> (begin);
    // With start at 1 MB and 5 MB of bytes, first is 2 MB and end is 6 MB, so 4 MB is advised.
    const auto first = (start + hugePage - 1) & ~(hugePage - 1);
    const auto end = (start + bytes) & ~(hugePage - 1);

    if (end > first)
        (void) madvise (reinterpret_cast<void*> (first), end - first, MADV_HUGEPAGE);
#else
    (void) begin;
    (void) bytes;
#endif
}

} // namespace KelvaneRender
