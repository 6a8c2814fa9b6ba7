#include "tulvar/log.h"

#include "tulvar/text.h"

#include <pthread.h>

#include <atomic>
#include <mutex>
#include <utility>

namespace tulvar {
namespace tulvar_internal {

// The process-wide logger. Readers take a shared copy atomically and use it for
// the whole call; installing and clearing replace it atomically.
std::shared_ptr<Logger> _logger;

namespace {
// Releases the logger at process exit (closing its sinks) and leaves the pointer
// null, so a statement from a later destructor is dropped, not sent to a dead logger.
struct ReleaseAtExit
{
    ~ReleaseAtExit() { std::atomic_store(&_logger, std::shared_ptr<Logger>()); }
} release_at_exit;

// Serialises installation against removal so the "already installed" check holds.
std::mutex& install_mutex()
{
    static std::mutex mutex;
    return mutex;
}
} // namespace

void log_internal(TraceLevel level, SourceLine position, const std::string& text)
{
    if (text.empty()) {
        return;
    }
    try {
        const std::shared_ptr<Logger> logger = find_logger();
        if (!logger || !logger->is_logging_allowed(level)) {
            return;
        }
        LogItem item;
        item.thread = static_cast<std::uint64_t>(pthread_self());
        item.level = level;
        item.text = trim_right(text);
        item.file = position.file != nullptr ? position.file : "";
        item.line = position.line;
        logger->write(item);
    } catch (...) {
        // Logging never fails towards its caller.
    }
}

} // namespace tulvar_internal

using tulvar_internal::_logger;

void log(TraceLevel level, SourceLine position, absl::string_view text)
{
    if (text.data() == nullptr || text.empty()) {
        return;
    }
    tulvar_internal::log_internal(level, position, std::string(text));
}

void log(TraceLevel level, SourceLine position, absl::string_view a, absl::string_view b)
{
    tulvar_internal::log_internal(level, position, cat(a, b));
}

void log(TraceLevel level, SourceLine position, absl::string_view a, absl::string_view b, absl::string_view c)
{
    tulvar_internal::log_internal(level, position, cat(a, b, c));
}

void log(TraceLevel level, SourceLine position, absl::string_view a, absl::string_view b, absl::string_view c,
         absl::string_view d)
{
    tulvar_internal::log_internal(level, position, cat(a, b, c, d));
}

bool is_logging_allowed(TraceLevel level)
{
    const std::shared_ptr<Logger> logger = find_logger();
    return logger && logger->is_logging_allowed(level);
}

bool set_log_level(TraceLevel level)
{
    const std::shared_ptr<Logger> logger = find_logger();
    if (!logger) {
        return false;
    }
    logger->set_log_level(level);
    return true;
}

TraceLevel log_level()
{
    const std::shared_ptr<Logger> logger = find_logger();
    return logger ? logger->log_level() : TraceLevel::Off;
}

void init_logging(std::shared_ptr<Logger> logger)
{
    std::lock_guard<std::mutex> lock(tulvar_internal::install_mutex());
    if (find_logger() || !logger) {
        return;
    }
    logger->initialize();
    std::atomic_store(&_logger, std::move(logger));
}

std::shared_ptr<Logger> find_logger()
{
    return std::atomic_load(&_logger);
}

void exit_logging()
{
    std::shared_ptr<Logger> old;
    {
        std::lock_guard<std::mutex> lock(tulvar_internal::install_mutex());
        old = std::atomic_exchange(&_logger, std::shared_ptr<Logger>());
    }
    // `old` is released here, outside the lock; its sinks close with it.
}

Log::Log(TraceLevel level, const char* file, int line) : level_(level), file_(file), line_(line)
{
    if (level == TraceLevel::Off || !is_logging_allowed(level)) {
        stream_.setstate(std::ios::badbit);
    }
}

Log::~Log()
{
    try {
        tulvar_internal::log_internal(level_, SourceLine{file_, line_}, stream_.str());
    } catch (...) {
        // A log statement must never throw out of a destructor.
    }
}

Log& Log::operator<<(std::ios_base& (*manipulator)(std::ios_base&))
{
    return operator<< <decltype(manipulator)>(manipulator);
}

Log& Log::operator<<(std::ostream& (*manipulator)(std::ostream&))
{
    return operator<< <decltype(manipulator)>(manipulator);
}

} // namespace tulvar
