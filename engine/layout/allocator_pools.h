// Allocator pools backed by large pages. A thread that analyses pages
// allocates from a pool of its own (the C library gives each new thread an
// arena of its own heap). Pages that draw pictures or become Word shapes
// take their memory in many small pieces, and on a virtual machine every
// 4 KB page first touched costs several microseconds: a figure of a few
// thousand shadings spent a third of its time in the kernel. A pool backed
// by 2 MB pages is touched in far fewer steps.
#pragma once

namespace largepages {

// Makes the pools created from now on start with room for 16 MB, so that
// their heap has whole large pages to be backed by (process-wide; memory not
// touched costs nothing). Safe to call more than once.
void PreparePools();

// Asks the system to back the calling thread's pool by large pages, where
// the thread allocates from a heap of its own; does nothing for the
// process's first pool, and where the heap cannot be told for sure.
void BackThreadPool();

} // namespace largepages
