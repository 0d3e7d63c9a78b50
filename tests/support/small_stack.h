// Runs work on a thread with a small stack, to show that it does not depend
// on the depth of what it walks.
#pragma once

#include <cstddef>
#include <functional>

// Runs `work` on a new thread with a stack of `bytes` and waits for it;
// false when no such thread could be started.
bool RunOnSmallStack(size_t bytes, const std::function<void()>& work);
