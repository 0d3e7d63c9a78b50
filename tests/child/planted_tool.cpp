// A program that must never run: the Windows tests plant copies of it under
// the names of the system's tools where a careless search would find them
// (beside the program, in its working folder). If a copy runs anyway, it
// appends its command line's words to the file that TORVANE_PLANTED_MARKER
// names, and says so on standard output.
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  std::string line = "planted";
  for (int i = 1; i < argc; ++i) line += std::string(" ") + argv[i];
  line += "\n";
  if (const char* marker = std::getenv("TORVANE_PLANTED_MARKER")) {
    if (std::FILE* file = std::fopen(marker, "ab")) {
      std::fwrite(line.data(), 1, line.size(), file);
      std::fclose(file);
    }
  }
  std::fwrite(line.data(), 1, line.size(), stdout);
  return 0;
}
