/*
 * Rewrites the LV2_PATH environment variable so each relative colon-separated entry becomes
 * absolute, dropping empty entries and any that realpath cannot resolve.
 */
#include "Lv2Path.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace BenchHost
{
void makeLv2PathAbsolute()
{
    const char* value = std::getenv ("LV2_PATH");

    if (value == nullptr)
        return;

    std::string result, rest = value;

    while (! rest.empty())
    {
        const auto colon = rest.find (':');
        std::string entry = rest.substr (0, colon);
        rest = colon == std::string::npos ? std::string() : rest.substr (colon + 1);

        if (entry.empty())
            continue;

        // Entries beginning with '/' or '~' pass through unchanged; a relative entry such as
        // 'plugins' becomes its resolved absolute directory.
        if (entry[0] != '/' && entry[0] != '~')
        {
            if (char* real = realpath (entry.c_str(), nullptr))
            {
                entry = real;
                std::free (real);
            }
            else
            {
                std::fprintf (stderr, "warning: LV2_PATH entry '%s' does not exist; ignored\n", entry.c_str());
                continue;
            }
        }

        result += (result.empty() ? "" : ":") + entry;
    }

    setenv ("LV2_PATH", result.c_str(), 1);
}

} // namespace BenchHost
