// Crash-safe file replacement.
#pragma once

#include <sys/types.h>

#include <string>

#include "absl/strings/string_view.h"

namespace tulvar {

// Writes `data` to `path` so that the file holds either its old content or
// the whole new content, even across a crash or power loss:
// a temporary file is created exclusively in the same directory, written in
// full, given `mode` (whatever the process umask), synced and renamed over the
// target, and the directory is synced.
//
// Returns true on success. On failure returns false with errno set; the
// temporary file is removed and the old file is left whole. The one failure
// after which the file already holds the new data is a failed sync of the
// directory (the rename may then not survive a power loss).
bool write_file_atomically(const std::string& path, absl::string_view data, mode_t mode = 0644);

// Creates `path` with `data` only when no file of that name exists, and
// whole or not at all: the temporary file is prepared as above and then
// linked under the target name, which fails with EEXIST when the name is
// taken. On failure returns false with errno set and no file of the target
// name has been made.
bool create_file_atomically(const std::string& path, absl::string_view data, mode_t mode = 0644);

} // namespace tulvar
