// File-system functions on paths and "file:" URIs, reading files as lines,
// and appending log lines to files under the temporary directory.
//
// Failures come back as the result (false, an empty path or list, or no
// effect); nothing here throws for a file-system failure. A URI form acts only
// on a non-null URI whose scheme is "file".
#pragma once

#include "tulvar/log.h"
#include "tulvar/path.h"

#include <absl/strings/string_view.h>

#include <functional>
#include <istream>
#include <memory>
#include <string>
#include <vector>

namespace tulvar {

class Uri;
using UriPtr = std::shared_ptr<const Uri>;

bool exists(const Path& path);
bool exists(const UriPtr& uri);
bool is_directory(const Path& path);
bool is_directory(const UriPtr& uri);
bool directory_exists(const Path& path);
bool directory_exists(const UriPtr& uri);
// Anything but a directory.
bool file_exists(const Path& path);
bool file_exists(const UriPtr& uri);

// One directory (mode 0775 before the umask) with its parent's owner and group.
bool create_directory(const Path& path);
bool create_directory(const UriPtr& uri);
// Every missing level, top down; true when nothing is missing.
bool create_directories(const Path& path);
bool create_directories(const UriPtr& uri);
// Makes sure the directory that would hold the file `path` exists.
void ensure_directories(const Path& path);
bool rename(const Path& from, const Path& to);
bool rename(const UriPtr& from, const UriPtr& to);
// Copies bytes and permission bits; the target is replaced whole or left as
// it was. An existing target is replaced only with `overwrite`, and only a
// regular file, a symbolic link (the link itself) to a regular file or to
// nothing, or a FIFO or socket at the name itself (the rename replaces its
// name, not the object): a directory or device node, or a link to a
// directory, device node, FIFO or socket, is left as it is and the copy
// fails with errno EISDIR for a directory and EINVAL for the others.
bool file_copy(const Path& from, const Path& to, bool overwrite);
bool file_copy(const UriPtr& from, const UriPtr& to, bool overwrite);
// A file, or an empty directory.
bool remove(const Path& path);
bool remove(const UriPtr& uri);
// A file, or a directory with everything in it; symbolic links inside are
// left in place (and so is the tree holding them) and never followed.
bool remove_all(const Path& path);
bool remove_all(const UriPtr& uri);

// The working directory; an empty path when it cannot be read.
Path current_path();
void current_path(const Path& path);
void current_path(const UriPtr& uri);
// "TMPDIR", "TMP", "TEMP" or "TEMPDIR", the first that is set, else "/tmp".
Path temp_directory_path();

// Names (not paths) of a directory's entries, sorted by bytes; "." and ".."
// never appear. `walk` does not descend into sub-directories.
std::vector<std::string> files(const Path& directory);
std::vector<std::string> files(const UriPtr& directory);
std::vector<std::string> directories(const Path& directory);
std::vector<std::string> directories(const UriPtr& directory);
std::vector<std::string> walk(const Path& directory);
std::vector<std::string> walk(const UriPtr& directory);

// The non-empty lines of a file or stream, split at `delimiter` (the
// delimiter is dropped, nothing else of a line is changed).
std::vector<std::string> read_as_lines(const Path& path);
std::vector<std::string> read_as_lines(const Path& path, char delimiter);
std::vector<std::string> read_as_lines(std::istream& stream, char delimiter);

// Appends the text and a line feed to the file `file_name`, creating missing
// directories, when logging is allowed at `level`. A relative name is taken
// under the temporary directory, an absolute one as it is. Names with a ".."
// segment and names that pass through a symbolic link (below the temporary
// directory, or below the root for an absolute name) are refused: nothing
// is written.
void log_file(TraceLevel level, absl::string_view file_name, absl::string_view text);

namespace tulvar_internal {

// Reads the text up to the next delimiter (consumed, not returned).
using LineReader = std::function<std::string(std::istream&)>;
LineReader read_line(char delimiter);
LineReader read_line();
std::vector<std::string> read_as_lines(std::istream& stream, const LineReader& reader);
std::vector<std::string> read_as_lines(const Path& path, const LineReader& reader);

} // namespace tulvar_internal
} // namespace tulvar
