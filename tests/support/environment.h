// Environment variables of the test process, which its children inherit, and
// the system's code page.
#pragma once

#include "sys/strings.h"

void SetEnvironmentVariableForChildren(const char* name, const WString& value);
void UnsetEnvironmentVariableForChildren(const char* name);

// The number of the system's ANSI code page: Windows' own (1252, 932, ...);
// 65001 on Linux, where narrow text is UTF-8.
unsigned SystemAnsiCodePageNumber();
