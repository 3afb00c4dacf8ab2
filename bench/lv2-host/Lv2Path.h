#pragma once

namespace BenchHost
{
/** lilv turns every LV2_PATH entry into a file: URI and crashes on a relative one, so relative
    entries are made absolute first (and missing ones dropped, with a warning). */
void makeLv2PathAbsolute();

} // namespace BenchHost
