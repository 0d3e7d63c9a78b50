// Environment variables of the test process, which its children inherit.
#pragma once

#include "sys/strings.h"

void SetEnvironmentVariableForChildren(const char* name, const WString& value);
void UnsetEnvironmentVariableForChildren(const char* name);
