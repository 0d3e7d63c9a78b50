/*
 * PrintOut and PrintError both go through Put, which writes the bytes with fwrite and flushes
 * straight away; write errors are not reported.
 */
#include "tools/output.h"

#include <cstdio>

namespace {
void Put(const std::string& bytes, std::FILE* to) {
  std::fwrite(bytes.data(), 1, bytes.size(), to);
  std::fflush(to);
}
}  // namespace

void PrintOut(const std::string& bytes) { Put(bytes, stdout); }
void PrintError(const std::string& bytes) { Put(bytes, stderr); }
