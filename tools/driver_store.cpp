/*
 * Keeps a store file as a list of lines, each holding its text as read plus, for package lines,
 * the seven parsed fields, so that blank and comment lines come back unchanged. Parse fills the
 * list. Contains, Remove and Add then search, drop or append package lines, and Text joins every
 * kept text with LF. Add builds its line with StoreLine and refuses values that would not split
 * back into the same seven fields, so what Text writes Parse reads again. Published names are
 * matched with ASCII-only case folding.
 */
#include "tools/driver_store.h"

namespace {

constexpr size_t kFieldCount = 7;

// Splits at every tab, so n tabs give n+1 fields: "a\t\tb" gives "a", "", "b", and a line without
// tabs gives one field. On the last piece find returns npos, and substr then takes the rest of the
// line.
std::vector<std::string> SplitAtTabs(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

// Only spaces and tabs count as blank, so "  # note" is a comment and "\t" is blank.
bool IsBlankOrComment(const std::string& line) {
  const size_t first = line.find_first_not_of(" \t");
  return first == std::string::npos || line[first] == '#';
}

// Names that would read back as a blank line or a comment are refused.
bool IsUsablePublishedName(const std::string& name) {
  return !name.empty() && name[0] != ' ' && name[0] != '\t' && name[0] != '#';
}

// Only A-Z change; bytes of UTF-8 sequences lie outside that range and compare unchanged.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool EqualsIgnoringAsciiCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

std::string StoreLine(const DriverPackage& p) {
  return p.publishedName + '\t' + p.originalName + '\t' + p.provider + '\t' + p.className + '\t' +
         p.classGuid + '\t' + p.version + '\t' + p.signer;
}

// Any earlier content is dropped first, and a bad line empties the store again, so a failed Parse
// leaves no lines.
bool DriverStore::Parse(const std::string& text, std::string& error) {
  lines_.clear();
  size_t start = 0;
  size_t number = 0;
  // A last line without LF is still read, and text ending in LF gives no extra empty line: "a\nb"
  // and "a\n" give two lines and one line.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    Line line;
    line.text = text.substr(start, end - start);
    // The CR is dropped so CR LF files parse; Text writes such lines back with LF only.
    if (!line.text.empty() && line.text.back() == '\r') line.text.pop_back();
    start = end + 1;
    // Blank and comment lines are counted too, so the 1-based number in an error matches the file.
    ++number;
    if (!IsBlankOrComment(line.text)) {
      const std::vector<std::string> f = SplitAtTabs(line.text);
      if (f.size() != kFieldCount || !IsUsablePublishedName(f[0])) {
        error = "line " + std::to_string(number) + ": expected " + std::to_string(kFieldCount) +
                " tab-separated fields with a published name first, found " +
                std::to_string(f.size()) + " fields";
        lines_.clear();
        return false;
      }
      // The text stays as read, so Text writes a package line back byte for byte.
      line.isPackage = true;
      line.package = DriverPackage{f[0], f[1], f[2], f[3], f[4], f[5], f[6]};
    }
    lines_.push_back(std::move(line));
  }
  return true;
}

std::vector<DriverPackage> DriverStore::Packages() const {
  std::vector<DriverPackage> packages;
  for (const Line& line : lines_) {
    if (line.isPackage) packages.push_back(line.package);
  }
  return packages;
}

bool DriverStore::Contains(const std::string& publishedName) const {
  for (const Line& line : lines_) {
    if (line.isPackage && EqualsIgnoringAsciiCase(line.package.publishedName, publishedName)) {
      return true;
    }
  }
  return false;
}

// Only the first match is removed; Parse does not reject repeated names, so a file may hold more
// than one.
bool DriverStore::Remove(const std::string& publishedName) {
  for (auto it = lines_.begin(); it != lines_.end(); ++it) {
    if (it->isPackage && EqualsIgnoringAsciiCase(it->package.publishedName, publishedName)) {
      lines_.erase(it);
      return true;
    }
  }
  return false;
}

bool DriverStore::Add(const DriverPackage& package, std::string& error) {
  const std::string line = StoreLine(package);
  // A tab inside any value adds a split: a provider of "A\tB" gives eight fields. A CR or LF would
  // break the line on reading.
  if (SplitAtTabs(line).size() != kFieldCount || line.find_first_of("\r\n") != std::string::npos) {
    error = "a value holds a tab or a line break";
    return false;
  }
  if (!IsUsablePublishedName(package.publishedName)) {
    error = "the published name is empty or starts with a blank or '#'";
    return false;
  }
  if (Contains(package.publishedName)) {
    error = package.publishedName + " is already in the store";
    return false;
  }
  // New packages go after every existing line, comments included.
  lines_.push_back(Line{line, true, package});
  return true;
}

// Every line, the last included, ends in LF; an empty store gives empty text.
std::string DriverStore::Text() const {
  std::string text;
  for (const Line& line : lines_) text += line.text + '\n';
  return text;
}
