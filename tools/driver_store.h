// The stand-in driver store: a UTF-8 text file with one package per line and
// seven fields separated by tab characters, in this order:
//
//   published name  original INF name  provider  class  class GUID  version  signer
//
// for example (tabs shown as "->"):
//
//   oem3.inf->vqserial.inf->Velquor->Ports->{4d36e978-e325-11ce-bfc1-08002be10318}->03/14/2024 2.1.0.5->Velquor Signing
//
// The version is written as the driver-store tool shows it ("MM/DD/YYYY
// a.b.c.d"). A published name starts with neither a blank nor '#'. Empty lines and lines starting with '#' are kept as they are and
// mean nothing. Lines end in LF (a CR before it is dropped on reading). A
// missing file is an empty store.
#pragma once

#include <string>
#include <vector>

struct DriverPackage {
  std::string publishedName;
  std::string originalName;
  std::string provider;
  std::string className;
  std::string classGuid;
  std::string version;
  std::string signer;
};

class DriverStore {
 public:
  // Reads a store file's text. On a line that is neither a package, blank nor
  // a comment, returns false and says which line in `error`.
  bool Parse(const std::string& text, std::string& error);

  // Packages in the order of their lines.
  std::vector<DriverPackage> Packages() const;

  // Published names compare as the file system does: A-Z fold to a-z.
  bool Contains(const std::string& publishedName) const;
  // Removes the package's line; false when there is none.
  bool Remove(const std::string& publishedName);
  // Appends a line for `package`. False, with the reason in `error`, when a
  // field holds a tab or a line break, or the published name is empty,
  // starts with a blank or '#', or is already in the store.
  bool Add(const DriverPackage& package, std::string& error);

  // The file's text: lines that were read come back as they were, each
  // ending in LF.
  std::string Text() const;

 private:
  struct Line {
    std::string text;
    bool isPackage = false;
    DriverPackage package;
  };
  std::vector<Line> lines_;
};

// The store line for `package`, without its line end.
std::string StoreLine(const DriverPackage& package);

// True when the texts are equal after folding A-Z to a-z.
bool EqualsIgnoringAsciiCase(const std::string& a, const std::string& b);
