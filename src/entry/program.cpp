#include "program.h"

#include "daemon.h"
#include "entry_options.h"
#include "self_checks.h"
#include "settings/settings_options.h"
#include "tulvar/log.h"
#include "tulvar/logger.h"
#include "version.h"

#include <iostream>

int run_program(const std::vector<std::string>& arguments, const service_starter& start_service)
{
    switch (choose_run(arguments)) {
    case run_kind::self_checks:
        return run_self_checks(arguments);
    case run_kind::version:
        std::cout << service_version << '\n';
        return 0;
    case run_kind::usage:
        std::cout << usage_text;
        return 0;
    case run_kind::service:
        break;
    }
    utilityCheck(arguments);
    // A pid file held by a running instance ends the process here, with
    // status 1. Otherwise neither outcome stops the start: without a fork
    // the service runs in the foreground, without a pid file it runs all
    // the same.
    daemonizeService(arguments);
    tulvar::tulvar_init();
    tulvar::Log(tulvar::TraceLevel::Info) << "startup (version = " << service_version << ")";
    // Every thread the service starts inherits the block, so the signals
    // reach only the wait below, and SIGINT stops the service as SIGTERM
    // does, with its last saves.
    if (!block_service_signals()) {
        return 0;
    }
    auto service = start_service();
    RunService();
    service.reset();
    return 0;
}
