// The program qm4420: the built-in checks, the version, the usage, or the
// service itself until SIGTERM or SIGINT.
#include "core_service.h"
#include "entry_options.h"
#include "program.h"

#include <memory>

int main(int argc, char** argv)
{
    return run_program(FromArgs(argc, argv), [] { return std::make_shared<core_service>(); });
}
