#include "sys/memory.h"

// Large pages on Windows need a privilege that the program does not hold;
// the buffer keeps ordinary pages.
void PreferLargePages(void*, size_t) {}
