#pragma once

#include <cstddef>

namespace KelvaneRender
{
/** Asks the kernel to back a large buffer that nothing has touched yet with huge pages (2 MB)
    where it can. The renderer fills tens of megabytes at a time (a whole file in memory, the
    limiter's input over a pass), and on a virtual machine the first touch of each 4 kB page can
    cost ten microseconds: a good part of a pass. Huge pages need 512 times fewer. Only the whole
    huge pages inside the range are advised; a kernel without transparent huge pages ignores it. */
void adviseHugePages (void* begin, size_t bytes) noexcept;

} // namespace KelvaneRender
