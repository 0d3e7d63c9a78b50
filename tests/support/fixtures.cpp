/*
 * Reads a fixture's bytes whole from the fixtures folder beside the test executable, throwing when
 * the file cannot be opened.
 */
#include "tests/support/fixtures.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/support/probe.h"

std::string ReadFixture(const std::string& relative) {
  const std::filesystem::path path =
      std::filesystem::path(TestFolder()) / "fixtures" / std::filesystem::u8path(relative);
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("missing fixture " + relative);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}
