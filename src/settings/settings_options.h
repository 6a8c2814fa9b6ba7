#pragma once
// "--export" and "--import": the service settings out to standard output and
// in from standard input as protobuf text.

#include "settings/app_config.h"
#include "settings/settings_checks.h"

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The stream's text up to its end. Standard input ends early, at its first
// empty line, which is not read past. Line feeds are kept between lines, and
// the text ends with one exactly when the last line read did. Reading stops
// once the text is longer than `limit`, so an input without end (/dev/zero)
// gives a text of limit + 1 characters.
std::string ReadEntireStream(const std::shared_ptr<std::istream>& stream,
                             std::size_t limit = settings_text_import_limit);

// What a settings option did: the exit status of the process, and the store
// it used. The process ends while it still holds the store, so the store
// does not save the settings file again on its way out.
struct settings_option_run
{
    int status;
    std::shared_ptr<app_config> store;
};

// Runs "--export" (the settings as text on out) or, when that is absent,
// "--import" (settings text from in, stored in place of the whole settings;
// "failed to import" on err, and nothing stored, when reading the input
// fails, the text is longer than the settings routes take, it does not parse, the settings are not acceptable
// or they cannot be saved) over the settings file at settings_path. Nothing when neither option is among the
// arguments.
std::optional<settings_option_run> run_settings_option(const std::vector<std::string>& arguments,
                                                       const std::string& settings_path,
                                                       const std::shared_ptr<std::istream>& in,
                                                       std::ostream& out, std::ostream& err);

// Runs "--export" or "--import" over the service's settings file and the
// process's own streams, then ends the process with the option's status.
// Returns only when neither option is among the arguments.
void utilityCheck(const std::vector<std::string>& arguments);
