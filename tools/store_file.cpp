/*
 * Reads the store file whole and hands its bytes to DriverStore::Parse, or writes
 * DriverStore::Text to path plus ".new" and swaps it in with PutFileInPlace; each failure returns
 * false with a path-prefixed message.
 */
#include "tools/store_file.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "tools/standin_platform.h"

namespace fs = std::filesystem;

bool LoadStore(const std::string& path, DriverStore& store, std::string& error) {
  const fs::path file = fs::u8path(path);
  std::error_code ec;
  if (!fs::exists(file, ec)) {
    // An error from exists means the file's presence is unknown, so loading fails rather than
    // parsing the store as empty.
    if (ec) {
      error = path + ": " + ec.message();
      return false;
    }
    return store.Parse(std::string(), error);
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = path + ": cannot be read";
    return false;
  }
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (!store.Parse(text, error)) {
    // Only a parse of real file text gets the path prefix; the missing-file parse passes Parse's
    // message through unchanged.
    error = path + ": " + error;
    return false;
  }
  return true;
}

bool SaveStore(const std::string& path, const DriverStore& store, std::string& error) {
  const std::string temporary = path + ".new";
  {
    std::ofstream out(fs::u8path(temporary), std::ios::binary | std::ios::trunc);
    const std::string text = store.Text();
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closing before the check makes a failed final flush show in the stream state.
    out.close();
    if (!out) {
      error = temporary + ": cannot be written";
      return false;
    }
  }
  if (!PutFileInPlace(temporary, path)) {
    error = temporary + ": cannot replace " + path;
    std::error_code ignored;
    fs::remove(fs::u8path(temporary), ignored);
    return false;
  }
  return true;
}
