#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace KelvaneRender
{
/** A problem that stops one command or one file: its message is the one line the user sees,
    naming the file or setting at fault; its code says what kind of problem it is, for programs
    that read the JSON report: "input" (missing, unreadable, damaged or unsupported), "output"
    (cannot be created, written or replaced), "settings", "interrupted" or "failed". */
class RenderError : public std::runtime_error
{
public:
    explicit RenderError (const std::string& message, std::string errorCode = "failed")
        : std::runtime_error (message), code (std::move (errorCode))
    {
    }

    const std::string code;
};

} // namespace KelvaneRender
