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
// replaces, and the data is written there into a file that its owner alone
// may read or write (mode 0600), whose lock (flock) the writer holds. Writers
// of the same target take turns on that name. A file found there whose lock
// is free was left behind by a writer that died, and goes at once. A lock
// that is held is waited for a short while (a second: a writer of ours
// holds it for milliseconds), never longer: the name is then taken over,
// whoever holds the lock, and a writer that still ran with it fails its
// save (EBUSY). Anything at the temporary name that is not a regular file
// is removed without being opened; a directory that holds something is
// left as it is and the save fails (ENOTEMPTY).
//
// Once the data is written, the file is put in place from a name of the
// writer's own beside it (".<name>.tmp.w<process>.<random>"): it is renamed
// there from the temporary name, checked to be the writer's own file (a file
// of the writer that took the name over goes back), synced, only then given
// the owner and mode it is to have, and renamed (or linked) from there to
// the target. So a writer never puts another writer's file in place, and
// holds the temporary name only while it writes. A crash leaves at most
// one file behind, under the temporary name or the writer's own name; the
// next save of the target removes it (a file under a writer's own name whose
// lock some process holds, once it was not written for a minute).
//
// Returns true on success. On failure returns false with errno set; the
// writer's temporary file is removed and the old file is left whole. The one
// failure after which the file already holds the new data is a failed sync
// of the directory (the rename may then not survive a power loss).
bool write_file_atomically(const std::string& path, absl::string_view data, mode_t mode = 0644);

// The two steps of write_file_atomically apart, for a caller that has more to
// do between writing the new content, which may take long, and replacing the
// file, which is quick (such as saving another file that belongs with it, so
// that either both change or neither does).
//
// A replacement holds the new content written and synced beside the target,
// under the writer's own name, with the owner and mode it is to have; the
// old file is untouched. place() renames it over the target. A replacement
// that is destroyed, or assigned to, before it is placed removes its file,
// and the target keeps its old content. Move-only. It is meant to be placed
// within moments: content held for a minute under a writer's own name counts
// as left over for the next writer of the target.
class FileReplacement
{
public:
    // Holds nothing: prepared() is false.
    FileReplacement() = default;
    ~FileReplacement();
    FileReplacement(FileReplacement&& other) noexcept;
    FileReplacement& operator=(FileReplacement&& other) noexcept;
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Whether a new content waits to be placed.
    bool prepared() const { return fd_ >= 0; }

    // Checks once more that the target may be replaced, renames the new
    // content over it and syncs the directory. Afterwards nothing is held,
    // whatever the outcome. True on success. On failure false with errno set
    // (EINVAL when nothing was prepared); the new content is removed and the
    // old file is left whole, but for a failed sync of the directory, as for
    // write_file_atomically.
    bool place();

private:
    friend FileReplacement prepare_file_replacement(const std::string& path, absl::string_view data,
                                                    mode_t mode);
    FileReplacement(std::string target, std::string own, int fd, bool through_link);
    // Removes the new content when it was not placed and closes it.
    void release();

    std::string target_;
    // The writer's own name of the new content.
    std::string own_;
    // Open on the new content, whose lock it holds, so no other writer
    // takes it for a left-over; -1 when nothing is held.
    int fd_ = -1;
    bool through_link_ = false;
};

// The first step of write_file_atomically: everything up to the rename over
// the target, with the same checks, links followed and attributes taken
// over. What it returns is not prepared(), with errno set, when the save
// would have failed at that step; nothing is then left behind.
FileReplacement prepare_file_replacement(const std::string& path, absl::string_view data, mode_t mode = 0644);

// Creates `path` with `data` only when no file of that name exists, whole or
// not at all: the temporary file is prepared as above, given `mode` and then
// linked from the writer's own name under the target name, which fails with
// EEXIST when the name is taken (also by a symbolic link, which is not
// followed). On failure returns false with errno set and no file of the
// target name has been made.
bool create_file_atomically(const std::string& path, absl::string_view data, mode_t mode = 0644);

// The temporary name that write_file_atomically uses for the file at `path`
// (after following symbolic links).
std::string atomic_temporary_path(const std::string& path);

namespace tulvar_internal {

// A call that every save makes when its data is written to its temporary
// file, just before the file leaves the temporary name to be put in place,
// with the path of the file it replaces. Tests set one to hold a save at
// that step; none (the default) is called when it is null. Returns the call
// it replaces.
using PlacingHook = void (*)(const std::string& target);
PlacingHook set_placing_hook(PlacingHook hook);

} // namespace tulvar_internal
} // namespace tulvar
