#include "memory_release.h"

#include <malloc.h>

#include <mutex>

namespace {

// Held around every trim. Where another allocator serves malloc (the
// sanitizers' builds), glibc's own is set up by the first trim, which marks
// it set up before its main arena is filled in: a second trim meanwhile
// walks empty bins and crashes. Side by side, trims would only take each
// arena's lock in turn from each other, so one at a time costs nothing.
std::mutex trimming;

} // namespace

void release_free_memory()
{
    const std::lock_guard<std::mutex> one_at_a_time(trimming);
    ::malloc_trim(0);
}
