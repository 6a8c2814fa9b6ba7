/*
 * Writes log lines to standard output, each wrapped in an ANSI colour sequence chosen by its
 * level.
 */
#include "tulvar/log_sinks.h"

#include <cstdio>

namespace tulvar {
namespace tulvar_internal {
namespace {

constexpr const char* kColourReset = "\033[0m";

const char* colour_of(TraceLevel level)
{
    // Warnings and errors get their own sequences; every other level starts with the reset
    // sequence and so prints uncoloured.
    switch (level) {
    case TraceLevel::Warning:
        return "\033[0;33m";
    case TraceLevel::Error:
        return "\033[1;31m";
    default:
        return kColourReset;
    }
}

// Standard output. Write errors are ignored: the daemon's output goes to /dev/null.
class ConsoleLog final : public ILog
{
public:
    std::string name() const override { return ":console"; }

    void write_line(const LogItem& item) override
    {
        const std::string line = format_console_line(item);
        std::fwrite(line.data(), 1, line.size(), stdout);
        // Flushed after each line so every line shows at once even when stdout is buffered.
        std::fflush(stdout);
    }
};

} // namespace

std::string format_console_line(const LogItem& item)
{
    std::string line = colour_of(item.level);
    line += item.meta_to_string();
    line += ' ';
    line += item.text;
    line += '\n';
    // The reset follows the newline, so the colour does not carry over into later output.
    line += kColourReset;
    return line;
}

std::shared_ptr<ILog> make_console_log()
{
    return std::make_shared<ConsoleLog>();
}

} // namespace tulvar_internal
} // namespace tulvar
