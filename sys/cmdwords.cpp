/*
 * Splits command lines into words, and from them derives the file that a bare program name stands
 * for and the absolute folders of a PATH value; SystemProgramFileName takes its first word from
 * SplitCommandWords.
 */
#include "sys/cmdwords.h"

std::vector<std::string> SplitCommandWords(std::string_view line) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  bool quoted = false;
  for (const char c : line) {
    if (c == '"') {
      quoted = !quoted;
      // A quote toggles quoting without ending the word, so a"b c"d gives the one word "ab cd",
      // and a lone pair of quotes gives an empty word.
      inWord = true;  // "" is an empty word
    } else if (!quoted && (c == ' ' || c == '\t')) {
      if (inWord) words.push_back(std::move(word));
      word.clear();
      inWord = false;
    } else {
      word.push_back(c);
      inWord = true;
    }
  }
  if (inWord) words.push_back(std::move(word));
  return words;
}

std::string SystemProgramFileName(std::string_view commandLine) {
  const std::vector<std::string> words = SplitCommandWords(commandLine);
  if (words.empty()) return std::string();
  const std::string& name = words[0];
  // A closing dot also rules out "." and "..".
  if (name.empty() || name.back() == '.' || name.back() == ' ') return std::string();
  for (const char c : name) {
    if (static_cast<unsigned char>(c) < 0x20) return std::string();
    if (std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos) return std::string();
  }
  // Any dot counts as an extension: "pnputil" becomes "pnputil.exe", while "a.b" is kept as it is.
  return name.find('.') == std::string::npos ? name + ".exe" : name;
}

std::vector<std::string> AbsoluteSearchFolders(std::string_view pathValue) {
  std::vector<std::string> folders;
  size_t start = 0;
  for (;;) {
    const size_t colon = pathValue.find(':', start);
    const std::string_view entry =
        pathValue.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start);
    if (!entry.empty() && entry.front() == '/') folders.emplace_back(entry);
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  return folders;
}
