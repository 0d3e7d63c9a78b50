/*
 * Starts a pthread with the requested stack size, runs the given function on it and joins it. It
 * returns false when setting up the attributes, the size, creating the thread or joining fails.
 */
#include <pthread.h>

#include "tests/support/small_stack.h"

namespace {

void* Run(void* work) {
  (*static_cast<const std::function<void()>*>(work))();
  return nullptr;
}

}  // namespace

bool RunOnSmallStack(size_t bytes, const std::function<void()>& work) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  pthread_t thread;
  const bool started =
      pthread_attr_setstacksize(&attributes, bytes) == 0 &&
      pthread_create(&thread, &attributes, Run, const_cast<std::function<void()>*>(&work)) == 0;
  pthread_attr_destroy(&attributes);
  if (!started) return false;
  return pthread_join(thread, nullptr) == 0;
}
