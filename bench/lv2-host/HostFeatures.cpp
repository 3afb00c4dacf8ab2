/*
 * Implements the log feature: each plug-in message is prefixed and printed to standard error, and
 * the handle and message type are ignored.
 */
#include "HostFeatures.h"

#include <cstdio>

namespace BenchHost
{
int logPrintf (LV2_Log_Handle handle, LV2_URID type, const char* format, ...)
{
    va_list args;
    va_start (args, format);
    const int n = logVprintf (handle, type, format, args);
    va_end (args);
    return n;
}

int logVprintf (LV2_Log_Handle, LV2_URID, const char* format, va_list args)
{
    std::fputs ("  [plug-in log] ", stderr);
    return std::vfprintf (stderr, format, args);
}

} // namespace BenchHost
