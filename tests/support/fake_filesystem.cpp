/*
 * Keeps every file and folder as a Node in one vector, in the order added, found by exact path,
 * with parents worked out from the separator of the chosen syntax. FakeListing and FakeObject are
 * the handles the code under test receives. Listings take a snapshot of the child names at start
 * and count as open until destroyed, which keeps their folder from being removed. Objects follow
 * their node by id, so a node erased or swapped behind them is noticed. Removals, resets, listings
 * and closes write the log before checking anything, path questions are recorded as asked, and
 * scheduled changes run inside Opening before the opened path is looked up.
 */
#include "tests/support/fake_filesystem.h"

// A top ("/", "c:\\", "\\\\server\\share\\") ends in the separator and has no
// parent.
std::string FakeFileSystem::ParentOf(const std::string& path) const {
  // An empty path, or one ending in the separator (a top), has no parent.
  if (path.empty() || path.back() == separator_) return std::string();
  const size_t slash = path.rfind(separator_);
  // A bare name with no separator has no parent, so Add creates no folders above it.
  if (slash == std::string::npos) return std::string();
  const std::string parent = path.substr(0, slash);
  // For "/a" the parent is "" and "/" is returned; for "c:\\a" the parent is "c:" and "c:\\" is
  // returned, so tops keep their closing separator.
  if (parent.empty() || parent.back() == ':') return path.substr(0, slash + 1);
  // "\\\\server\\share" is a share's top.
  if (separator_ == '\\' && parent.rfind("\\\\", 0) == 0 &&
      parent.find('\\', 2) != std::string::npos &&
      parent.find('\\', parent.find('\\', 2) + 1) == std::string::npos) {
    // For "\\\\srv\\sh\\f" the parent "\\\\srv\\sh" has exactly one backslash after its leading
    // two, so the share's top "\\\\srv\\sh\\" is returned.
    return path.substr(0, slash + 1);
  }
  return parent;
}

// Join("/", "a") gives "/a" and Join("/x", "a") gives "/x/a"; Join(p, "") gives p with a closing
// separator, which Erase relies on.
std::string FakeFileSystem::Join(const std::string& folder, const std::string& name) const {
  if (!folder.empty() && folder.back() == separator_) return folder + name;
  return folder + separator_ + name;
}

std::string NarrowAscii(const WString& text) {
  std::string out;
  // Any non-ASCII unit becomes '?', so such names never match a node.
  for (char16_t c : text) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

// Lists a snapshot of the folder's names taken when the listing started.
class FakeListing : public FolderListing {
 public:
  // The names are copied once here, so entries added later are not listed; entries removed later
  // are skipped by Next.
  FakeListing(FakeFileSystem& fs, const std::string& folder)
      : fs_(fs), folder_(folder), names_(fs.Children(folder)) {
    names_.insert(names_.begin(), {".", ".."});
  }
  // Closed lowers the open-listing counts, which RemoveFakeFolder checks, so a folder stays
  // unremovable until this listing is destroyed.
  ~FakeListing() override { fs_.Closed(folder_); }

  bool Next(FolderEntry& entry) override {
    while (next_ < names_.size()) {
      const std::string& name = names_[next_++];
      // current_ is set before the dot check, so later calls for "." or ".." act on a joined path
      // such as "/d/." that no node has.
      current_ = fs_.Join(folder_, name);
      entry.name = WidenAscii(name.c_str());
      if (name == "." || name == "..") {
        entry.attributes = PathAttributes();
        entry.attributes.directory = true;
        return true;
      }
      const FakeFileSystem::Node* node = fs_.Find(current_);
      if (node == nullptr) continue;  // deleted since the listing started
      entry.attributes = FakeFileSystem::AttributesOfNode(*node);
      return true;
    }
    return false;
  }

  // These four act on the entry that Next returned last.
  std::unique_ptr<FolderListing> OpenSubfolder() override { return fs_.List(current_); }
  bool DeleteEntry() override { return fs_.RemoveFakeFile(current_); }
  void ResetEntryAttributes() override { fs_.ResetAttributes(current_); }
  bool RemoveSubfolder() override { return fs_.RemoveFakeFolder(current_); }

 private:
  FakeFileSystem& fs_;
  std::string folder_;
  std::vector<std::string> names_;
  // Index of the next name in names_ to hand out.
  size_t next_ = 0;
  std::string current_;
};

// Full paths are resolved against currentFolder, and the SetFullPath table is no longer consulted.
void FakeFileSystem::UsePosixPaths(const std::string& currentFolder) {
  syntax_ = PathSyntax::kPosix;
  separator_ = '/';
  resolvePosix_ = true;
  currentFolder_ = currentFolder;
}

// resolvePosix_ is cleared, so the current folder set earlier stops mattering and the table
// answers FullPath.
void FakeFileSystem::UseWindowsPaths() {
  syntax_ = PathSyntax::kWindows;
  separator_ = '\\';
  resolvePosix_ = false;
}

void FakeFileSystem::SetFullPath(const std::string& path, const std::string& full) {
  // FullPath returns the first matching pair, so a later entry for the same path is never used.
  fullPaths_.emplace_back(path, full);
}

std::optional<WString> FakeFileSystem::FullPath(const WString& path) {
  const std::string narrow = NarrowAscii(path);
  // Recorded before answering, so every call appears in Questions whichever branch answers.
  questions_.push_back("full " + narrow);
  if (resolvePosix_) return ResolvePosixPath(path, WidenAscii(currentFolder_.c_str()));
  for (const auto& [given, full] : fullPaths_) {
    if (given == narrow) return WidenAscii(full.c_str());
  }
  // A path that is not in the table is returned as given.
  return path;
}

void FakeFileSystem::AddFolder(const std::string& path, unsigned marks) {
  Add(path, true, marks, std::string());
}

void FakeFileSystem::AddFile(const std::string& path, unsigned marks) {
  Add(path, false, marks, std::string());
}

void FakeFileSystem::AddLink(const std::string& path, const std::string& target, unsigned marks) {
  Add(path, true, marks | kFakeLink, target);
}

void FakeFileSystem::Add(const std::string& path, bool directory, unsigned marks,
                         const std::string& target) {
  const std::string parent = ParentOf(path);
  // Missing parents are created first as plain folders, so ancestors come before descendants in
  // nodes_. AddFile("/a/b") on an empty fake adds "/" (id 1), "/a" (id 2), then "/a/b" (id 3).
  if (!parent.empty() && Find(parent) == nullptr) Add(parent, true, 0, std::string());
  // Ids start at 1 and only grow, so a node added again at the same path differs from the one an
  // object was opened as.
  nodes_.push_back(Node{path, directory, marks, target, ++nextId_});
}

void FakeFileSystem::Erase(const std::string& path) {
  // Walking backwards lets each erase leave the indices still to visit unchanged.
  for (size_t i = nodes_.size(); i-- > 0;) {
    const std::string& p = nodes_[i].path;
    // With the separator appended, erasing "/a" also takes "/a/x" but not "/ab".
    const std::string below = Join(path, "");
    if (p == path || p.compare(0, below.size(), below) == 0) nodes_.erase(nodes_.begin() + i);
  }
}

void FakeFileSystem::BeforeOpening(const std::string& path, std::function<void()> change) {
  changes_.emplace_back(path, std::move(change));
}

void FakeFileSystem::Opening(const std::string& path) {
  questions_.push_back("open " + path);
  // Only changes registered for exactly this path run.
  for (auto& [where, change] : changes_) {
    if (where == path && change) {
      // The change is moved out and its slot emptied before running, so it runs only once even if
      // the same path is opened again.
      const std::function<void()> run = std::move(change);
      change = nullptr;
      run();
    }
  }
}

// Lookup by id lets a handle tell whether its own node still exists, whatever stands at its path
// now.
FakeFileSystem::Node* FakeFileSystem::FindId(int id) {
  for (Node& node : nodes_) {
    if (node.id == id) return &node;
  }
  return nullptr;
}

// An object opened by "handle": it stays the node it was opened as, and
// every question or action fails once that node is gone, whatever stands at
// its path since.
class FakeObject : public FileObject {
 public:
  FakeObject(FakeFileSystem& fs, const FakeFileSystem::Node& node)
      : fs_(fs), id_(node.id), path_(node.path), snapshot_(node) {}

  // Each question refreshes the snapshot through Current, so answers follow the live node until it
  // is gone.
  PathAttributes Attributes() override { return FakeFileSystem::AttributesOfNode(Current()); }
  bool LeadsElsewhere() override {
    // A link leads elsewhere unless it also carries kFakeOwnReparse.
    return (Current().marks & kFakeLink) != 0 && (Current().marks & kFakeOwnReparse) == 0;
  }
  bool OwnedByAdministrators() override { return (Current().marks & kFakeAdminOwned) != 0; }
  bool IsTop() override {
    // Judged by the path as opened: a path without a parent, or a node marked as a mount root.
    return fs_.ParentOf(path_).empty() || (Current().marks & kFakeMountRoot) != 0;
  }
  std::optional<WString> LinkTarget() override {
    if ((Current().marks & kFakeLink) == 0 || Current().target.empty()) return std::nullopt;
    return WidenAscii(Current().target.c_str());
  }

  OpenStatus OpenChild(const WString& name, std::unique_ptr<FileObject>& child) override {
    const std::string path = fs_.Join(path_, NarrowAscii(name));
    // Scheduled changes run first, so a swap or erase made at this moment decides the outcome
    // below.
    fs_.Opening(path);
    // The folder this object stands for is gone, so nothing below it can be opened.
    if (fs_.FindId(id_) == nullptr) return OpenStatus::kFailed;
    const FakeFileSystem::Node* node = fs_.Find(path);
    // A missing child, a parent that is not a folder, or a parent link that leads elsewhere all
    // give kMissing.
    if (node == nullptr || !Current().directory || LeadsElsewhere()) {
      return OpenStatus::kMissing;
    }
    child = std::make_unique<FakeObject>(fs_, *node);
    return OpenStatus::kOpened;
  }

  std::unique_ptr<FolderListing> List() override {
    // fs_.List is not reached here, so the attempt is logged directly to keep the log the same as
    // a real refused listing.
    if (fs_.FindId(id_) == nullptr) {
      fs_.log_.push_back("list " + path_);
      return nullptr;
    }
    return fs_.List(path_);
  }

  bool Remove() override {
    // Read before the check so a removed node still reports, from its snapshot, whether it was a
    // file or a folder.
    const bool directory = Current().directory;
    if (fs_.FindId(id_) == nullptr) {
      fs_.log_.push_back((directory ? "rmdir " : "delete ") + path_);
      return false;
    }
    return directory ? fs_.RemoveFakeFolder(path_) : fs_.RemoveFakeFile(path_);
  }

 private:
  // Refreshes the snapshot from the live node while it exists; afterwards the last seen state is
  // returned. The reference stays valid as long as this object.
  const FakeFileSystem::Node& Current() {
    if (const FakeFileSystem::Node* node = fs_.FindId(id_)) snapshot_ = *node;
    return snapshot_;
  }

  FakeFileSystem& fs_;
  int id_;
  std::string path_;
  FakeFileSystem::Node snapshot_;
};

std::unique_ptr<FileObject> FakeFileSystem::Object(const std::string& path) {
  const Node* node = Find(path);
  if (node == nullptr) return nullptr;
  return std::make_unique<FakeObject>(*this, *node);
}

OpenStatus FakeFileSystem::OpenTop(const WString& top, std::unique_ptr<FileObject>& object) {
  std::string path = NarrowAscii(top);
  // "\\\\?\\UNC\\srv\\sh\\" becomes "\\\\srv\\sh\\", matching how shares are stored.
  if (path.rfind("\\\\?\\UNC\\", 0) == 0) {
    path = "\\\\" + path.substr(8);
  } else if (path.rfind("\\\\?\\", 0) == 0) {
    path = path.substr(4);
  }
  // Run before the lookup so a change scheduled for the top takes effect first.
  Opening(path);
  const Node* node = Find(path);
  if (node == nullptr) return OpenStatus::kMissing;
  object = std::make_unique<FakeObject>(*this, *node);
  return OpenStatus::kOpened;
}

// Only the read-only and link marks reach the attributes; the other marks are answered by
// FakeObject.
PathAttributes FakeFileSystem::AttributesOfNode(const Node& node) {
  PathAttributes attributes;
  attributes.directory = node.directory;
  attributes.readOnly = (node.marks & kFakeReadOnly) != 0;
  attributes.link = (node.marks & kFakeLink) != 0;
  return attributes;
}

FakeFileSystem::Node* FakeFileSystem::Find(const std::string& path) {
  for (Node& node : nodes_) {
    if (node.path == path) return &node;
  }
  return nullptr;
}

std::vector<std::string> FakeFileSystem::Children(const std::string& folder) const {
  std::vector<std::string> names;
  for (const Node& node : nodes_) {
    // Direct children only: a node is listed when its computed parent equals the folder exactly.
    // With folder "", tops and bare names are listed.
    if (!node.path.empty() && ParentOf(node.path) == folder) {
      // Folder "/a" turns "/a/b" into "b"; folder "/" turns "/a" into "a", since its separator is
      // already part of the folder.
      const bool joined = !folder.empty() && folder.back() != separator_;
      names.push_back(node.path.substr(folder.size() + (joined ? 1 : 0)));
    }
  }
  return names;
}

std::vector<std::string> FakeFileSystem::Paths() const {
  std::vector<std::string> paths;
  for (const Node& node : nodes_) paths.push_back(node.path);
  return paths;
}

bool FakeFileSystem::IsReadOnly(const std::string& path) const {
  for (const Node& node : nodes_) {
    if (node.path == path) return (node.marks & kFakeReadOnly) != 0;
  }
  // A missing path counts as not read-only.
  return false;
}

bool FakeFileSystem::RemoveFakeFile(const std::string& path) {
  // Logged before any check, so refused attempts also appear in the log.
  log_.push_back("delete " + path);
  Node* node = Find(path);
  if (node == nullptr || node->directory) return false;
  // Read-only and in-use files are refused; only ResetAttributes can clear read-only.
  if ((node->marks & (kFakeReadOnly | kFakeInUse)) != 0) return false;
  // The pointer's offset from the vector's start gives the index to erase.
  nodes_.erase(nodes_.begin() + (node - nodes_.data()));
  return true;
}

bool FakeFileSystem::RemoveFakeFolder(const std::string& path) {
  log_.push_back("rmdir " + path);
  Node* node = Find(path);
  // Refuses a missing path or a file.
  if (node == nullptr || !node->directory) return false;
  // An open listing holds the folder, as a search handle does on Windows.
  if (node->openListings > 0 || !Children(path).empty()) return false;
  nodes_.erase(nodes_.begin() + (node - nodes_.data()));
  return true;
}

void FakeFileSystem::ResetAttributes(const std::string& path) {
  log_.push_back("reset " + path);
  Node* node = Find(path);
  // Only read-only is cleared, and never on a link; in-use and the other marks stay.
  if (node != nullptr && (node->marks & kFakeLink) == 0) node->marks &= ~unsigned(kFakeReadOnly);
}

std::unique_ptr<FolderListing> FakeFileSystem::List(const std::string& path) {
  log_.push_back("list " + path);
  Node* node = Find(path);
  if (node == nullptr || !node->directory) return nullptr;
  // Unlistable folders and links refuse to start a listing, without touching the counters.
  if ((node->marks & (kFakeUnlistable | kFakeLink)) != 0) return nullptr;
  // The per-folder count blocks RemoveFakeFolder; the total is what OpenListings reports.
  ++node->openListings;
  ++openListings_;
  return std::make_unique<FakeListing>(*this, path);
}

void FakeFileSystem::Closed(const std::string& path) {
  log_.push_back("close " + path);
  // The node may have been erased while the listing was open; then only the total is lowered.
  if (Node* node = Find(path)) --node->openListings;
  --openListings_;
}

bool FakeFileSystem::PathExists(const WString& path) {
  questions_.push_back("exists " + NarrowAscii(path));
  // Exact match only: the case setting is not applied here.
  return Find(NarrowAscii(path)) != nullptr;
}

