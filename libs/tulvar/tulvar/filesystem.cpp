/*
 * Implements the public file-system calls by forwarding each path form to DirectoryManager or
 * FileManager. Each URI form goes through on_file or on_files, so only a non-null "file:" URI
 * reaches the path form, and any other URI gets the fallback value. The three listing calls share
 * one filter over DirectoryManager::walk. log_file opens a starting directory and descends one
 * name at a time with openat. Line reading builds a LineReader and repeats it until the stream
 * stops being good.
 */
#include "tulvar/filesystem.h"

#include "tulvar/filesystem/internal/filesystem_linux.h"
#include "tulvar/uri.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <utility>

#include <fcntl.h>

namespace tulvar {
namespace {

using tulvar_internal::DirectoryManager;
using tulvar_internal::Fd;
using tulvar_internal::FileManager;
using tulvar_internal::IDirectoryFileInfo;

bool is_file_uri(const UriPtr& uri)
{
    // The null check comes first so that scheme() is never called on an empty pointer.
    return uri != nullptr && uri->scheme() == "file";
}

// Runs the path form for a "file:" URI; `none` for any other.
template <typename Result, typename Action> Result on_file(const UriPtr& uri, Result none, Action action)
{
    // `none` is returned without calling `action`, so a non-file URI causes no file-system access
    // at all.
    return is_file_uri(uri) ? action(Path(uri->file_path())) : none;
}

template <typename Action> bool on_files(const UriPtr& from, const UriPtr& to, Action action)
{
    // Short-circuit evaluation means `action` runs only when both URIs are "file:"; a "file:"
    // source with any other target yields false.
    return is_file_uri(from) && is_file_uri(to) && action(Path(from->file_path()), Path(to->file_path()));
}

// The sorted names of the entries that `keep` accepts.
template <typename Keep> std::vector<std::string> names(const Path& directory, Keep keep)
{
    std::vector<std::string> result;
    for (const auto& entry : DirectoryManager::walk(directory)) {
        const std::string name = entry->name();
        // Dot entries are dropped before `keep` is called, so the predicates never see them. An
        // entry whose type the listing leaves unreported counts as a non-directory, because
        // file_info takes its flag from d_type == DT_DIR.
        if (name != "." && name != ".." && keep(*entry)) {
            result.push_back(name);
        }
    }
    // std::string ordering compares bytes, so "B" sorts before "a".
    std::sort(result.begin(), result.end());
    return result;
}

// True when a segment of the name is "..", which would climb out of the
// directory the name is taken in.
bool has_parent_segment(const std::string& name)
{
    std::string::size_type start = 0;
    // The `<=` also checks the last segment and the one after a trailing separator. For "a/..",
    // the first pass reads "a" (start 0, end 1), then ".." (start 2, end 4) and returns true.
    while (start <= name.size()) {
        const auto end = std::min(name.find_first_of("/\\", start), name.size());
        // The whole segment is compared, so "..x" does not match and is not refused.
        if (name.compare(start, end - start, "..") == 0) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

} // namespace

bool exists(const Path& path)
{
    return DirectoryManager::exists(path, true);
}

bool exists(const UriPtr& uri)
{
    return on_file(uri, false, [](const Path& path) { return exists(path); });
}

bool is_directory(const Path& path)
{
    return DirectoryManager::is_directory(path);
}

bool is_directory(const UriPtr& uri)
{
    return on_file(uri, false, [](const Path& path) { return is_directory(path); });
}

bool directory_exists(const Path& path)
{
    return is_directory(path);
}

bool directory_exists(const UriPtr& uri)
{
    return is_directory(uri);
}

bool file_exists(const Path& path)
{
    return FileManager::exists(path);
}

bool file_exists(const UriPtr& uri)
{
    return on_file(uri, false, [](const Path& path) { return file_exists(path); });
}

bool create_directory(const Path& path)
{
    return DirectoryManager::create(path, false);
}

bool create_directory(const UriPtr& uri)
{
    return on_file(uri, false, [](const Path& path) { return create_directory(path); });
}

bool create_directories(const Path& path)
{
    return DirectoryManager::create(path, true);
}

bool create_directories(const UriPtr& uri)
{
    return on_file(uri, false, [](const Path& path) { return create_directories(path); });
}

void ensure_directories(const Path& path)
{
    const std::string directory = Path::directory(path.text());
    // Nothing is created when the holding directory is empty, "." or "..", or is already a
    // directory; a failure of create is not reported.
    if (directory.empty() || directory == "." || directory == ".." ||
        DirectoryManager::is_directory(directory)) {
        return;
    }
    DirectoryManager::create(Path(directory), true);
}

bool rename(const Path& from, const Path& to)
{
    return FileManager::rename(from, to);
}

bool rename(const UriPtr& from, const UriPtr& to)
{
    return on_files(from, to, [](const Path& a, const Path& b) { return rename(a, b); });
}

bool file_copy(const Path& from, const Path& to, bool overwrite)
{
    return FileManager::copy(from, to, overwrite);
}

bool file_copy(const UriPtr& from, const UriPtr& to, bool overwrite)
{
    return on_files(from, to,
                    [overwrite](const Path& a, const Path& b) { return file_copy(a, b, overwrite); });
}

bool remove(const Path& path)
{
    // stat decides the branch, so a link that names a directory takes the rmdir route.
    // DirectoryManager::remove with `false` fails on a non-empty directory.
    return DirectoryManager::is_directory(path) ? DirectoryManager::remove(path, false)
                                                : FileManager::remove(path);
}

bool remove(const UriPtr& uri)
{
    return on_file(uri, false, [](const Path& path) { return remove(path); });
}

bool remove_all(const Path& path)
{
    return DirectoryManager::is_directory(path) ? DirectoryManager::remove(path, true)
                                                : FileManager::remove(path);
}

bool remove_all(const UriPtr& uri)
{
    return on_file(uri, false, [](const Path& path) { return remove_all(path); });
}

Path current_path()
{
    return Path(DirectoryManager::working_directory());
}

void current_path(const Path& path)
{
    DirectoryManager::set_working_directory(path);
}

void current_path(const UriPtr& uri)
{
    // The result of set_working_directory is discarded; `false` is passed only to fit on_file's
    // result type.
    on_file(uri, false, [](const Path& path) { return DirectoryManager::set_working_directory(path); });
}

Path temp_directory_path()
{
    return Path(DirectoryManager::temporary_directory());
}

std::vector<std::string> files(const Path& directory)
{
    return names(directory, [](const IDirectoryFileInfo& entry) { return !entry.is_directory(); });
}

std::vector<std::string> files(const UriPtr& directory)
{
    return on_file(directory, std::vector<std::string>(), [](const Path& path) { return files(path); });
}

std::vector<std::string> directories(const Path& directory)
{
    return names(directory, [](const IDirectoryFileInfo& entry) { return entry.is_directory(); });
}

std::vector<std::string> directories(const UriPtr& directory)
{
    return on_file(directory, std::vector<std::string>(), [](const Path& path) { return directories(path); });
}

std::vector<std::string> walk(const Path& directory)
{
    return names(directory, [](const IDirectoryFileInfo&) { return true; });
}

std::vector<std::string> walk(const UriPtr& directory)
{
    return on_file(directory, std::vector<std::string>(), [](const Path& path) { return walk(path); });
}

std::vector<std::string> read_as_lines(const Path& path)
{
    return tulvar_internal::read_as_lines(path, tulvar_internal::read_line());
}

std::vector<std::string> read_as_lines(const Path& path, char delimiter)
{
    return tulvar_internal::read_as_lines(path, tulvar_internal::read_line(delimiter));
}

std::vector<std::string> read_as_lines(std::istream& stream, char delimiter)
{
    return tulvar_internal::read_as_lines(stream, tulvar_internal::read_line(delimiter));
}

void log_file(TraceLevel level, absl::string_view file_name, absl::string_view text)
{
    const std::string name(file_name);
    // The cheap checks come before any file-system call, so a refused name opens nothing.
    if (name.empty() || !is_logging_allowed(level) || has_parent_segment(name)) {
        return;
    }
    // An absolute name is used as given; a relative one lands under the
    // temporary directory. Below that start no link is followed.
    const Path path(name);
    // An absolute name is walked from the root, with its leading "/" yielding no level of its own.
    const std::string base_text = path.is_absolute() ? std::string("/") : temp_directory_path().text();
    // O_DIRECTORY makes the open fail, and so nothing be written, when the temporary directory
    // text names a non-directory.
    const Fd base(::open(base_text.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!base.valid()) {
        return;
    }
    // open_directories_below duplicates `base` and opens each level with O_NOFOLLOW, creating
    // missing levels. It returns -1 when any level fails, which leaves `directory` invalid.
    const Fd directory(
        tulvar_internal::open_directories_below(base.get(), base_text, Path::directory(path.text())));
    if (!directory.valid()) {
        return;
    }
    // O_NOFOLLOW refuses a link at the file name itself; O_APPEND puts every write at the current
    // end. A new file gets mode 0644 before the umask.
    const Fd file(::openat(directory.get(), Path::filename(path.text()).c_str(),
                           O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (file.valid()) {
        // One write, so that lines of concurrent writers do not mix.
        tulvar_internal::write_all(file.get(), std::string(text) + "\n");
    }
}

namespace tulvar_internal {

LineReader read_line(char delimiter)
{
    return [delimiter](std::istream& stream) {
        std::string line;
        // getline consumes the delimiter without storing it; at the end of input without a
        // delimiter it sets eof.
        std::getline(stream, line, delimiter);
        return line;
    };
}

LineReader read_line()
{
    return read_line('\n');
}

std::vector<std::string> read_as_lines(std::istream& stream, const LineReader& reader)
{
    std::vector<std::string> lines;
    // After "a\n\nb\n", the reads give "a", "", "b" and a final "" once eof is hit. The empty ones
    // are dropped, so the result is {"a", "b"}.
    while (stream.good()) {
        std::string line = reader(stream);
        if (!line.empty()) {
            lines.push_back(std::move(line));
        }
    }
    return lines;
}

std::vector<std::string> read_as_lines(const Path& path, const LineReader& reader)
{
    // The "\r" of a "\r\n" ending stays in each line.
    std::ifstream stream(path.text(), std::ios::binary);
    if (!stream.is_open()) {
        // A file that cannot be opened gives the same empty list as an empty file.
        return {};
    }
    return read_as_lines(stream, reader);
}

} // namespace tulvar_internal
} // namespace tulvar
