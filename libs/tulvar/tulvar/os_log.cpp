/*
 * Sends log items to the system log through syslog. make_os_log maps a Facility to a syslog
 * facility, picks the filter level from the QLRLOG environment variable and builds an OsLog. The
 * OsLog opens the log when it is constructed and closes it when it is destroyed.
 * OsLogBase::write_line passes on only the items that passes_filter accepts, and write_line_impl
 * turns each level into a syslog priority.
 */
#include "tulvar/log_sinks.h"

#include <syslog.h>

#include <cstdlib>
#include <cstring>

namespace tulvar {
namespace tulvar_internal {
namespace {

// The system log. openlog keeps a pointer to the identity, so the sink owns the
// text for as long as the log is open and closes the log when it goes.
class OsLog final : public OsLogBase
{
public:
    OsLog(TraceLevel filter, const std::string& identity, int facility)
        : OsLogBase(filter), identity_(identity), facility_(facility)
    {
        // LOG_CONS makes syslog write to the system console when the system logger can't be
        // reached.
        openlog(identity_.c_str(), LOG_CONS, facility_);
    }
    ~OsLog() override { closelog(); }

    OsLog(const OsLog&) = delete;
    OsLog& operator=(const OsLog&) = delete;

protected:
    void write_line_impl(const LogItem& item) override
    {
        int priority = 0;
        switch (item.level) {
        case TraceLevel::Debug:
            priority = LOG_DEBUG;
            break;
        case TraceLevel::Verbose:
        case TraceLevel::Info:
            priority = LOG_INFO;
            break;
        case TraceLevel::Warning:
            priority = LOG_WARNING;
            break;
        case TraceLevel::Error:
            priority = LOG_ERR;
            break;
        // Any other level, Extreme included, has no priority here and is not written, whatever the
        // filter lets through.
        default:
            return;
        }
        // The text is data, never a format.
        syslog(facility_ | priority, "%s", item.text.c_str());
    }

private:
    const std::string identity_;
    const int facility_;
};

} // namespace

void OsLogBase::write_line(const LogItem& item)
{
    if (passes_filter(item.level, filter_)) {
        write_line_impl(item);
    }
}

// Only the exact, case-sensitive texts "Extreme", "Debug" and "Verbose" are recognised; null, an
// unset variable or any other text such as "debug" gives Info.
TraceLevel os_log_filter(const char* qlrlog)
{
    if (qlrlog != nullptr) {
        if (std::strcmp(qlrlog, "Extreme") == 0) {
            return TraceLevel::Extreme;
        }
        if (std::strcmp(qlrlog, "Debug") == 0) {
            return TraceLevel::Debug;
        }
        if (std::strcmp(qlrlog, "Verbose") == 0) {
            return TraceLevel::Verbose;
        }
    }
    return TraceLevel::Info;
}

std::shared_ptr<ILog> make_os_log(const std::string& identity, Facility facility)
{
    int os_facility = 0;
    switch (facility) {
    case Facility::Application:
        os_facility = LOG_USER;
        break;
    case Facility::Daemon:
        os_facility = LOG_DAEMON;
        break;
    case Facility::Other:
        os_facility = 0;
        break;
    // An unknown Facility value gives a null sink.
    default:
        return nullptr;
    }
    // QLRLOG is read once, here, so changing it later has no effect on a sink already made.
    return std::make_shared<OsLog>(os_log_filter(std::getenv("QLRLOG")), identity, os_facility);
}

} // namespace tulvar_internal
} // namespace tulvar
