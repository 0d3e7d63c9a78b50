// An in-memory file system for removal tests. Folders list "." and ".." and
// then their entries in the order they were added; every listing, deletion,
// attribute reset and folder removal is written to a log; files can be held
// in use, folders made unlistable, and entries be links.
#pragma once

#include <string>
#include <vector>

#include "sys/filesystem.h"

enum FakeMark : unsigned {
  kFakeReadOnly = 1,    // a file that is not deleted until reset
  kFakeInUse = 2,       // a file that is never deleted
  kFakeUnlistable = 4,  // a folder whose listing cannot start
  kFakeLink = 8,        // a link: a folder link when added as a folder
};

class FakeFileSystem : public FileSystem {
 public:
  // Whether the fake says that names differ only in case fold; its own
  // lookups always compare names exactly.
  explicit FakeFileSystem(bool ignoresNameCase = false) : ignoresNameCase_(ignoresNameCase) {}

  // Paths are ASCII with '/' between names; missing parents are added.
  void AddFolder(const std::string& path, unsigned marks = 0);
  void AddFile(const std::string& path, unsigned marks = 0);

  // Every path still present, in the order added.
  std::vector<std::string> Paths() const;
  bool IsReadOnly(const std::string& path) const;
  // Log lines: "list P", "close P", "reset P", "delete P", "rmdir P".
  const std::vector<std::string>& Log() const { return log_; }
  int OpenListings() const { return openListings_; }

  bool IgnoresNameCase() const override { return ignoresNameCase_; }
  bool PathExists(const WString& path) override;
  std::optional<PathAttributes> AttributesOf(const WString& path) override;
  bool RemoveFile(const WString& path) override;
  std::unique_ptr<FolderListing> OpenFolder(const WString& path) override;
  bool RemoveFolder(const WString& path) override;

 private:
  friend class FakeListing;
  struct Node {
    std::string path;
    bool directory;
    unsigned marks;
    int openListings = 0;
  };

  static PathAttributes AttributesOfNode(const Node& node);
  void Add(const std::string& path, bool directory, unsigned marks);
  Node* Find(const std::string& path);
  std::vector<std::string> Children(const std::string& folder) const;
  bool RemoveFakeFile(const std::string& path);
  bool RemoveFakeFolder(const std::string& path);
  void ResetAttributes(const std::string& path);
  std::unique_ptr<FolderListing> List(const std::string& path);
  void Closed(const std::string& path);

  bool ignoresNameCase_;
  std::vector<Node> nodes_;
  std::vector<std::string> log_;
  int openListings_ = 0;
};

// The program's wide text of an ASCII path, as the fake's narrow text.
std::string NarrowAscii(const WString& text);
