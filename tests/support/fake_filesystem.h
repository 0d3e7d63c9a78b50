// An in-memory file system for removal tests. Folders list "." and ".." and
// then their entries in the order they were added; every listing, deletion,
// attribute reset and folder removal is written to a log, every question
// about a path to a second one; files can be held in use, folders made
// unlistable, and entries be links (with a target, an owner, and on Windows
// a kind that leads elsewhere or not), mount points, or be swapped for
// something else just before they are opened.
//
// Paths: by default ASCII with '/' between names, each path its own full
// path. UsePosixPaths works full paths out as Linux does; UseWindowsPaths
// takes '\' between names and full paths from a table, as the system would
// give them. Absolute paths hang below their top ("/", "c:\", a share's
// "\\server\share\"), which OpenTop opens.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "sys/filesystem.h"

enum FakeMark : unsigned {
  kFakeReadOnly = 1,    // a file that is not deleted until reset
  kFakeInUse = 2,       // a file that is never deleted
  kFakeUnlistable = 4,  // a folder whose listing cannot start
  kFakeLink = 8,        // a link: a folder link when added as a folder
  kFakeAdminOwned = 16,  // belongs to the administrators (root)
  kFakeMountRoot = 32,   // the top of a mount, a volume or a share
  kFakeOwnReparse = 64,  // a reparse point that is a file or folder of its own
};

class FakeFileSystem : public FileSystem {
 public:
  // Whether the fake says that names differ only in case fold; its own
  // lookups always compare names exactly.
  explicit FakeFileSystem(bool ignoresNameCase = false) : ignoresNameCase_(ignoresNameCase) {}

  void UsePosixPaths(const std::string& currentFolder);
  void UseWindowsPaths();
  // The full path the Windows system gives for `path` (else `path` itself).
  void SetFullPath(const std::string& path, const std::string& full);

  // Missing parents are added.
  void AddFolder(const std::string& path, unsigned marks = 0);
  void AddFile(const std::string& path, unsigned marks = 0);
  // A link to `target` (as the link holds it), shown as a folder.
  void AddLink(const std::string& path, const std::string& target, unsigned marks = 0);
  // Removes a path and everything below it, as someone else would.
  void Erase(const std::string& path);
  // Runs `change` once, just before `path` is opened by name.
  void BeforeOpening(const std::string& path, std::function<void()> change);

  // An object for the path as it stands, opened without any checks.
  std::unique_ptr<FileObject> Object(const std::string& path);

  // Every path still present, in the order added.
  std::vector<std::string> Paths() const;
  bool IsReadOnly(const std::string& path) const;
  // Log lines: "list P", "close P", "reset P", "delete P", "rmdir P".
  const std::vector<std::string>& Log() const { return log_; }
  // "exists P", "open P" (the top, or a name below an opened folder), "full P".
  const std::vector<std::string>& Questions() const { return questions_; }
  int OpenListings() const { return openListings_; }

  PathSyntax Syntax() const override { return syntax_; }
  std::optional<WString> FullPath(const WString& path) override;
  bool IgnoresNameCase() const override { return ignoresNameCase_; }
  bool PathExists(const WString& path) override;
  OpenStatus OpenTop(const WString& top, std::unique_ptr<FileObject>& object) override;

 private:
  friend class FakeListing;
  friend class FakeObject;
  struct Node {
    std::string path;
    bool directory;
    unsigned marks;
    std::string target;
    int id = 0;
    int openListings = 0;
  };

  static PathAttributes AttributesOfNode(const Node& node);
  std::string ParentOf(const std::string& path) const;
  std::string Join(const std::string& folder, const std::string& name) const;
  void Add(const std::string& path, bool directory, unsigned marks, const std::string& target);
  Node* Find(const std::string& path);
  Node* FindId(int id);
  std::vector<std::string> Children(const std::string& folder) const;
  bool RemoveFakeFile(const std::string& path);
  bool RemoveFakeFolder(const std::string& path);
  void ResetAttributes(const std::string& path);
  std::unique_ptr<FolderListing> List(const std::string& path);
  void Closed(const std::string& path);
  void Opening(const std::string& path);

  bool ignoresNameCase_;
  std::vector<Node> nodes_;
  int nextId_ = 0;
  std::vector<std::string> log_;
  std::vector<std::string> questions_;
  std::vector<std::pair<std::string, std::function<void()>>> changes_;
  int openListings_ = 0;
  PathSyntax syntax_ = PathSyntax::kPosix;
  char separator_ = '/';
  bool resolvePosix_ = false;
  std::string currentFolder_;
  std::vector<std::pair<std::string, std::string>> fullPaths_;
};

// The program's wide text of an ASCII path, as the fake's narrow text.
std::string NarrowAscii(const WString& text);
