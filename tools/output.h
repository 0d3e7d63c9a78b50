// Writing the tools' messages: bytes as they are, flushed at once, so that
// output on one pipe keeps the order in which it was written.
#pragma once

#include <string>

void PrintOut(const std::string& bytes);
void PrintError(const std::string& bytes);
