// Crash-safe file replacement.
#pragma once

#include <sys/types.h>

#include <string>

#include "absl/strings/string_view.h"

namespace tulvar {

// Writes `data` to `path` so that the file holds either its old content or
// the whole new content, even across a crash or power loss: the data goes
// into a temporary file in the same directory, which is synced and renamed
// over the target, and the directory is synced.
//
// What an administrator set is kept: an existing file's mode and owner carry
// over to the new file, and when `path` is a symbolic link the file it points
// to is replaced, not the link. A new file gets `mode` (whatever the process
// umask).
//
// Only a regular file or a free name is written: a device node, FIFO, socket
// or directory that a symbolic link names (such as a link to /dev/null that
// throws saves away) is left as it is, and so is a device node or directory
// at `path` itself. The save then fails with errno EISDIR for a directory
// and EINVAL for the others, as copy_file_range(2) reports files it cannot
// copy, and nothing is made or removed. A FIFO or socket at `path` itself is
// replaced by the new file: the rename replaces its name, not the object.
//
// Each target has one temporary name, ".<name>.tmp" beside the file it
// replaces. Writers of the same target take turns on it, and a temporary left
// behind by a writer that died is removed by the next writer, so crashes
// leave no more than that one file behind.
//
// Returns true on success. On failure returns false with errno set; the
// temporary file is removed and the old file is left whole. The one failure
// after which the file already holds the new data is a failed sync of the
// directory (the rename may then not survive a power loss).
bool write_file_atomically(const std::string& path, absl::string_view data, mode_t mode = 0644);

// Creates `path` with `data` only when no file of that name exists, whole or
// not at all: the temporary file is prepared as above, given `mode` and then
// linked under the target name, which fails with EEXIST when the name is
// taken (also by a symbolic link, which is not followed). On failure returns
// false with errno set and no file of the target name has been made.
bool create_file_atomically(const std::string& path, absl::string_view data, mode_t mode = 0644);

// The temporary name that write_file_atomically uses for the file at `path`
// (after following symbolic links).
std::string atomic_temporary_path(const std::string& path);

} // namespace tulvar
