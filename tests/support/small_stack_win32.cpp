#include <windows.h>

#include "tests/support/small_stack.h"

namespace {

DWORD WINAPI Run(void* work) {
  (*static_cast<const std::function<void()>*>(work))();
  return 0;
}

}  // namespace

bool RunOnSmallStack(size_t bytes, const std::function<void()>& work) {
  // The reservation, not just the first commit, is what limits the depth.
  const HANDLE thread =
      CreateThread(nullptr, bytes, Run, const_cast<std::function<void()>*>(&work),
                   STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread == nullptr) return false;
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  return true;
}
