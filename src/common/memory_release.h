#pragma once
// Giving the memory the C library's allocator keeps free back to the system.

// Trims the allocator's free memory (malloc_trim), one call at a time across
// the process. Called after a large document is released, from the cache's
// documents and from the request bodies, on whichever thread released it.
void release_free_memory();
