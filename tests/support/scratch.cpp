/*
 * Gives each ScratchDir its own folder below the system temporary folder and deletes it, with all
 * its contents, on destruction. Wide and Write resolve UTF-8 relative names below it.
 */
#include "tests/support/scratch.h"

#include <atomic>
#include <chrono>
#include <fstream>

#include "sys/process.h"

namespace fs = std::filesystem;

ScratchDir::ScratchDir() {
  static std::atomic<unsigned> counter{0};
  // The name joins a steady-clock reading with a per-process counter that increments for each
  // object.
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  path_ = fs::temp_directory_path() /
          ("torvane-test-" + std::to_string(stamp) + "-" + std::to_string(counter++));
  fs::create_directories(path_);
}

ScratchDir::~ScratchDir() {
  // Errors go into ec rather than being thrown, because this is a destructor. The walk stops at
  // the first error, and remove_all is still tried.
  std::error_code ec;
  // Give back write permission first, so that read-only leftovers go too.
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    if (!it->is_symlink()) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(path_, ec);
}

WString ScratchDir::Wide(const std::string& relative) const {
  fs::path p = relative.empty() ? path_ : path_ / fs::u8path(relative);
  p.make_preferred();
  const std::u16string s = p.u16string();
  return WString(s.begin(), s.end());
}

fs::path ScratchDir::Write(const std::string& relative, const std::string& bytes) const {
  const fs::path p = path_ / fs::u8path(relative);
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return p;
}
