/*
 * Builds one journal line from a UTC timestamp with milliseconds, the tool name and its arguments,
 * and appends it to the file named by the journal variable. JournalLine takes the time as a
 * parameter, and JournalCall passes the current time and writes the line with a single append.
 */
#include "tools/journal.h"

#include <cstdio>
#include <ctime>

#include "tools/standin_platform.h"

namespace {

// Quoting an empty argument keeps it visible, so the number of arguments can be read back;
// embedded quotes stay as they are.
std::string ShownArgument(const std::string& argument) {
  if (argument.empty() || argument.find_first_of(" \t") != std::string::npos) {
    return '"' + argument + '"';
  }
  return argument;
}

std::string UtcTimestamp(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  // Whole seconds rounded down, also before 1970, so that the milliseconds
  // are never negative.
  const auto sinceEpoch = duration_cast<milliseconds>(when.time_since_epoch());
  // duration_cast truncates toward zero: -1500 ms gives -1 s, which is later than -1500 ms, so it
  // becomes -2 s and the milliseconds are 500.
  auto seconds = duration_cast<std::chrono::seconds>(sinceEpoch);
  if (seconds > sinceEpoch) seconds -= std::chrono::seconds(1);
  const auto millis = (sinceEpoch - seconds).count();
  const std::time_t whole = static_cast<std::time_t>(seconds.count());
  const std::tm* utc = std::gmtime(&whole);  // the tools are single-threaded
  // gmtime fails for times it cannot express; a fixed all-zero stamp keeps the line's shape.
  if (utc == nullptr) return "0000-00-00T00:00:00.000Z";
  char text[128];  // room for any int, so the compiler sees no truncation
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc->tm_year + 1900,
                utc->tm_mon + 1, utc->tm_mday, utc->tm_hour, utc->tm_min, utc->tm_sec,
                static_cast<int>(millis));
  return text;
}

}  // namespace

std::string JournalLine(const std::string& tool, const std::vector<std::string>& arguments,
                        std::chrono::system_clock::time_point when) {
  std::string line = UtcTimestamp(when) + ' ' + tool;
  for (const std::string& argument : arguments) line += ' ' + ShownArgument(argument);
  return line + '\n';
}

void JournalCall(const std::string& tool, const std::vector<std::string>& arguments) {
  const std::string path = EnvironmentUtf8(kJournalVariable);
  // An unset or empty variable means no journal; nothing is written.
  if (path.empty()) return;
  const std::string line = JournalLine(tool, arguments, std::chrono::system_clock::now());
  // A failed append is only reported, and the tool's own work goes on.
  if (!AppendWithOneWrite(path, line)) {
    const std::string message = tool + ": cannot append to the journal " + path + "\r\n";
    std::fwrite(message.data(), 1, message.size(), stderr);
  }
}
