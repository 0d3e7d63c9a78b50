// Builds or removes a large tree for timing the removal; not a test.
// scripts/bench-removal runs it and times rm -rf beside it.
//   bench_removal build FOLDER   1 000 folders of 100 files each below FOLDER
//   bench_removal remove FOLDER  DeleteDirectory on FOLDER; prints the seconds
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "run/removal.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFolders = 1000;
constexpr int kFilesPerFolder = 100;

void BuildTree(const fs::path& root) {
  for (int f = 0; f < kFolders; ++f) {
    const fs::path folder = root / ("folder" + std::to_string(f));
    fs::create_directories(folder);
    for (int i = 0; i < kFilesPerFolder; ++i) {
      std::ofstream(folder / ("file" + std::to_string(i) + ".dat")) << "some bytes of file " << i;
    }
  }
}

int RemoveTree(const fs::path& root) {
  const auto start = std::chrono::steady_clock::now();
  const int32_t removed = DeleteDirectory(root.u16string(), SystemFileSystem());
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::printf("%.3f\n", took.count());
  return removed == 1 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bench_removal build|remove FOLDER\n");
    return 2;
  }
  const fs::path root = fs::u8path(argv[2]);
  if (std::strcmp(argv[1], "build") == 0) {
    BuildTree(root);
    return 0;
  }
  if (std::strcmp(argv[1], "remove") == 0) return RemoveTree(root);
  std::fprintf(stderr, "unknown command %s\n", argv[1]);
  return 2;
}
