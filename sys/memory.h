// Hints to the system about the program's own memory.
#pragma once

#include <cstddef>

// Asks for large pages behind a buffer that is about to be filled with many
// megabytes, where the system offers them on request: one page fault then
// maps two megabytes instead of four kilobytes. Only a hint; nothing changes
// in what the buffer holds, and where the system has no such request it does
// nothing.
void PreferLargePages(void* data, size_t size);
