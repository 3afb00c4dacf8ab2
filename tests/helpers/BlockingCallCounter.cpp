#include "helpers/BlockingCallCounter.h"

#include <execinfo.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace KelvaneTest
{
namespace
{
    /** The offset in the test binary of a frame that backtrace_symbols shows as "binary(+0x…) [0x…]". */
    std::string offsetInBinary (const std::string& symbol)
    {
        const auto start = symbol.find ("(+0x");
        const auto end = symbol.find (')', start);
        return start != std::string::npos && end != std::string::npos ? symbol.substr (start + 2, end - start - 2) : std::string();
    }

    /** The function names of offsets in this binary, one line each, through binutils' addr2line:
        the binary keeps its symbols hidden, so the C library cannot name them. */
    std::vector<std::string> namesOf (const std::vector<std::string>& offsets)
    {
        std::string command = "addr2line -f -C -e /proc/" + std::to_string (getpid()) + "/exe";

        for (const auto& offset : offsets)
            command += " " + offset;

        std::vector<std::string> names;

        if (FILE* pipe = popen (command.c_str(), "r"))
        {
            char line[4096];

            // addr2line writes two lines per address: the function, then the file and line.
            for (int n = 0; std::fgets (line, sizeof (line), pipe) != nullptr; ++n)
                if (n % 2 == 0)
                    names.emplace_back (std::string (line).substr (0, std::string (line).find ('\n')));

            pclose (pipe);
        }

        return names;
    }
} // namespace

std::vector<std::string> recordedCallStacks()
{
    std::vector<std::string> stacks;

    for (int i = 0; i < kelvane_recorded_call_count(); ++i)
    {
        void* frames[40];
        int kind = 0;
        const auto depth = kelvane_recorded_call (i, &kind, frames, 40);
        std::vector<std::string> lines, offsets;

        if (char** symbols = backtrace_symbols (frames, depth))
        {
            for (int f = 0; f < depth; ++f)
            {
                lines.emplace_back (symbols[f]);
                offsets.push_back (offsetInBinary (lines.back()));
            }

            std::free (symbols);
        }

        std::vector<std::string> inBinary;

        for (const auto& offset : offsets)
            if (! offset.empty())
                inBinary.push_back (offset);

        const auto names = namesOf (inBinary);
        std::string text = std::string (nameOf (kind)) + ":\n";
        size_t named = 0;

        for (size_t f = 0; f < lines.size(); ++f)
            text += "    " + (! offsets[f].empty() && named < names.size() ? names[named++] : lines[f]) + "\n";

        stacks.push_back (text);
    }

    return stacks;
}

} // namespace KelvaneTest
