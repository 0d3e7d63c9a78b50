// A fresh, empty folder for one test, removed again afterwards.
#pragma once

#include <filesystem>
#include <string>

#include "sys/strings.h"

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // `relative` below the folder, as the program's wide path text.
  WString Wide(const std::string& relative = std::string()) const;
  // Writes `bytes` to `relative`, creating folders on the way.
  std::filesystem::path Write(const std::string& relative, const std::string& bytes) const;

 private:
  std::filesystem::path path_;
};
