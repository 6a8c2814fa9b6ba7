#pragma once
// The program from its command line to its exit status.

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Starts the service and returns what keeps it running; releasing that
// stops the service.
using service_starter = std::function<std::shared_ptr<void>()>;

// Runs what the arguments choose: the built-in checks ("--test"), the
// version ("--version") or the usage ("--help") on standard output, or else
// the service: the settings options (which end the process), daemonising
// with the pid file ("--init"; status 1 when a running instance holds it),
// the logger and the start-up line, the block of SIGHUP, SIGINT and SIGTERM
// before any thread starts, then the service from start_service until
// SIGTERM or SIGINT. Returns the process's exit status.
int run_program(const std::vector<std::string>& arguments, const service_starter& start_service);
