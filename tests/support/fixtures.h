// Test input files kept under tests/fixtures, copied beside the tests.
#pragma once

#include <string>

// The bytes of fixture `relative` (e.g. "enum/english_win11.txt").
std::string ReadFixture(const std::string& relative);
