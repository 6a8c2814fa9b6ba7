#pragma once
// Reading files that must be regular files. A FIFO, a device or a directory
// put in a regular file's place is never waited on: it is opened without
// blocking and then refused, so that a reader is never held by it.

#include <optional>
#include <string>

// A descriptor open for reading on the file at path when it is a regular
// file, opened without blocking and never as controlling terminal; -1 when
// it is missing, cannot be opened or is anything else. The caller closes it.
int open_regular_file(const std::string& path);

// The whole contents of the regular file at path, read from the descriptor
// that was checked; nothing when it is not a regular file or a read fails.
std::optional<std::string> read_regular_file(const std::string& path);
