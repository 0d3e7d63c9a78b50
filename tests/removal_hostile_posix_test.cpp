// Removal on a real Linux file system that changes under the walk: entries
// that vanish or appear, folders and files swapped for links to a folder
// outside, folders that cannot be listed, long paths and non-ASCII names.
// Each case must give the status line that the removal's rules give for what
// happened, and leave everything outside the configured path as it was.
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "plan/state.h"
#include "run/removal.h"
#include "sys/utf8.h"
#include "tests/support/probe.h"
#include "tests/support/forwarding_object.h"
#include "tests/support/scratch.h"

namespace fs = std::filesystem;

namespace {

const WString kMissing = u" does not exist.";
const WString kDeleted = u" deleted successfully.";
const WString kFailed =
    u" deleted failed,please check whether the file or the file in the directory is occupied or "
    u"opened.";

fs::path PathOf(const WString& wide) { return fs::u8path(EncodeUtf8(wide)); }

// The moments of the walk at which a change can be made: just before the
// walk does that to the path (kListed: just after the listing returned it).
enum class Moment {
  kOpenFolder,
  kListed,
  kOpenSubfolder,
  kResetEntry,
  kDeleteEntry,
  kRemoveSubfolder,
  kRemoveFolder
};

// The real file system, with changes made at chosen moments of the walk.
class InjectingFileSystem final : public FileSystem {
 public:
  // Runs `change` once, the first time the walk reaches `moment` at `path`.
  void At(Moment moment, const fs::path& path, std::function<void()> change) {
    changes_.push_back({moment, path.lexically_normal(), std::move(change), false});
  }
  bool EveryChangeMade() const {
    for (const Change& c : changes_) {
      if (!c.made) return false;
    }
    return true;
  }

  void Reach(Moment moment, const fs::path& path) {
    for (Change& c : changes_) {
      if (!c.made && c.moment == moment && c.path == path.lexically_normal()) {
        c.made = true;
        c.change();
      }
    }
  }

  std::unique_ptr<FolderListing> Wrap(std::unique_ptr<FolderListing> real, fs::path folder);

  PathSyntax Syntax() const override { return real_.Syntax(); }
  std::optional<WString> FullPath(const WString& path) override { return real_.FullPath(path); }
  bool IgnoresNameCase() const override { return real_.IgnoresNameCase(); }
  bool PathExists(const WString& path) override { return real_.PathExists(path); }
  OpenStatus OpenTop(const WString& top, std::unique_ptr<FileObject>& object) override;

 private:
  struct Change {
    Moment moment;
    fs::path path;
    std::function<void()> change;
    bool made;
  };
  FileSystem& real_ = SystemFileSystem();
  std::vector<Change> changes_;
};

// An opened object of the real file system that knows its path: its listing
// and its removal are moments at which changes are made.
class InjectingObject final : public ForwardingObject {
 public:
  InjectingObject(InjectingFileSystem& owner, std::unique_ptr<FileObject> real, fs::path path)
      : ForwardingObject(std::move(real)), owner_(owner), path_(std::move(path)) {}
  OpenStatus OpenChild(const WString& name, std::unique_ptr<FileObject>& child) override {
    std::unique_ptr<FileObject> real;
    const OpenStatus status = real_->OpenChild(name, real);
    if (real) child = std::make_unique<InjectingObject>(owner_, std::move(real), path_ / PathOf(name));
    return status;
  }
  std::unique_ptr<FolderListing> List() override {
    owner_.Reach(Moment::kOpenFolder, path_);
    return owner_.Wrap(real_->List(), path_);
  }
  bool Remove() override {
    owner_.Reach(Moment::kRemoveFolder, path_);
    return real_->Remove();
  }

 private:
  InjectingFileSystem& owner_;
  fs::path path_;
};

OpenStatus InjectingFileSystem::OpenTop(const WString& top, std::unique_ptr<FileObject>& object) {
  std::unique_ptr<FileObject> real;
  const OpenStatus status = real_.OpenTop(top, real);
  if (real) object = std::make_unique<InjectingObject>(*this, std::move(real), PathOf(top));
  return status;
}

class InjectingListing final : public FolderListing {
 public:
  InjectingListing(InjectingFileSystem& owner, std::unique_ptr<FolderListing> real,
                   fs::path folder)
      : owner_(owner), real_(std::move(real)), folder_(std::move(folder)) {}

  bool Next(FolderEntry& entry) override {
    if (!real_->Next(entry)) return false;
    current_ = folder_ / PathOf(entry.name);
    if (entry.name != u"." && entry.name != u"..") owner_.Reach(Moment::kListed, current_);
    return true;
  }
  std::unique_ptr<FolderListing> OpenSubfolder() override {
    owner_.Reach(Moment::kOpenSubfolder, current_);
    return owner_.Wrap(real_->OpenSubfolder(), current_);
  }
  bool DeleteEntry() override {
    owner_.Reach(Moment::kDeleteEntry, current_);
    return real_->DeleteEntry();
  }
  void ResetEntryAttributes() override {
    owner_.Reach(Moment::kResetEntry, current_);
    real_->ResetEntryAttributes();
  }
  bool RemoveSubfolder() override {
    owner_.Reach(Moment::kRemoveSubfolder, current_);
    return real_->RemoveSubfolder();
  }

 private:
  InjectingFileSystem& owner_;
  std::unique_ptr<FolderListing> real_;
  fs::path folder_;
  fs::path current_;
};

std::unique_ptr<FolderListing> InjectingFileSystem::Wrap(std::unique_ptr<FolderListing> real,
                                                         fs::path folder) {
  if (!real) return nullptr;
  return std::make_unique<InjectingListing>(*this, std::move(real), std::move(folder));
}

// Runs `work` on a thread of its own without the capabilities that let root
// read and search any folder, so that a folder without permissions cannot be
// listed also when the tests run as root. False when they could not be
// dropped.
bool WithoutAccessOverride(const std::function<void()>& work) {
  bool dropped = false;
  std::thread([&] {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (syscall(SYS_capget, &header, data) == 0) {
      data[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
      dropped = syscall(SYS_capset, &header, data) == 0;
    }
    work();
  }).join();
  return dropped;
}

// Every path below `folder` with its kind, permissions and content (a link:
// its target), links not followed.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
  std::map<std::string, std::string> snapshot;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(folder)) {
    const fs::file_status status = e.symlink_status();
    std::ostringstream what;
    what << static_cast<int>(status.type()) << ' ' << static_cast<unsigned>(status.permissions())
         << ' ';
    if (fs::is_symlink(status)) {
      what << fs::read_symlink(e.path()).string();
    } else if (fs::is_regular_file(status)) {
      what << std::ifstream(e.path(), std::ios::binary).rdbuf();
    }
    snapshot[e.path().lexically_relative(folder).string()] = what.str();
  }
  return snapshot;
}

// What is left of the configured tree: every path below the scratch folder
// but the outside folder and the place where swapped folders go ("x/" for a
// folder, "x@" for a link).
std::set<std::string> Leftovers(const ScratchDir& scratch) {
  std::set<std::string> left;
  for (auto it = fs::recursive_directory_iterator(scratch.path()); it != fs::end(it); ++it) {
    const std::string relative = it->path().lexically_relative(scratch.path()).generic_u8string();
    if (relative == "outside" || relative == "moved") {
      it.disable_recursion_pending();
      continue;
    }
    const bool link = it->is_symlink();
    left.insert(relative + (link ? "@" : it->is_directory() ? "/" : ""));
  }
  return left;
}

// A folder outside the configured one that a swapped link points to: a
// read-only file, a plain file and a sub-folder.
void MakeOutside(const ScratchDir& scratch) {
  fs::permissions(scratch.Write("outside/read-only.txt", "outside, read-only"),
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  scratch.Write("outside/plain.txt", "outside");
  scratch.Write("outside/inner/deep.txt", "outside, deep");
}

// Swaps the folder at `victim` for a link to the outside folder; the folder
// itself goes to "moved", outside the configured tree.
std::function<void()> SwapForLink(const ScratchDir& scratch, const std::string& victim) {
  return [&scratch, victim] {
    fs::create_directories(scratch.path() / "moved");
    fs::rename(scratch.path() / victim, scratch.path() / "moved" / fs::path(victim).filename());
    fs::create_directory_symlink(scratch.path() / "outside", scratch.path() / victim);
  };
}

struct HostileCase {
  const char* name;
  std::vector<std::string> tree;  // "x/" a folder, "!x" a read-only file, else a file
  std::string configured;
  // Changes to make during the walk, or to the tree before it (Moment-free).
  std::function<void(InjectingFileSystem&, const ScratchDir&)> changes;
  WString suffix;               // empty: whichever suffix matches what is left
  std::set<std::string> left;   // all that remains of the configured tree
};

void Build(const ScratchDir& scratch, const std::vector<std::string>& tree) {
  for (const std::string& item : tree) {
    if (item.back() == '/') {
      fs::create_directories(scratch.path() / fs::u8path(item));
    } else if (item[0] == '!') {
      fs::permissions(scratch.Write(item.substr(1), "read-only"),
                      fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                      fs::perm_options::remove);
    } else {
      scratch.Write(item, "plain " + item);
    }
  }
}

void RunCase(const HostileCase& c) {
  SCOPED_TRACE(c.name);
  ScratchDir scratch;
  MakeOutside(scratch);
  Build(scratch, c.tree);
  InjectingFileSystem hostile;
  if (c.changes) c.changes(hostile, scratch);
  const std::map<std::string, std::string> outside = Snapshot(scratch.path() / "outside");
  const size_t handles = OpenHandleCount();

  ResetProgramState();
  const WString configured = scratch.Wide(c.configured);
  g_arrDeletePaths = {configured};
  EXPECT_TRUE(WithoutAccessOverride([&] { RemoveConfiguredPaths(hostile); }));

  EXPECT_TRUE(hostile.EveryChangeMade()) << "the walk never reached a chosen moment";
  const bool gone = !fs::exists(fs::symlink_status(scratch.path() / fs::u8path(c.configured)));
  const WString suffix = !c.suffix.empty() ? c.suffix : gone ? kDeleted : kFailed;
  EXPECT_EQ(g_arrCommands, CStringArray{configured + suffix});
  if (!c.suffix.empty()) {
    EXPECT_EQ(Leftovers(scratch), c.left);
  }
  EXPECT_EQ(Snapshot(scratch.path() / "outside"), outside) << "something outside was touched";
  EXPECT_EQ(OpenHandleCount(), handles) << "a listing was left open";
  ResetProgramState();
}

fs::path Under(const ScratchDir& scratch, const std::string& relative) {
  return scratch.path() / fs::u8path(relative);
}

TEST(RemovalOnAChangingFileSystem, EntriesThatVanishOrAppear) {
  using H = InjectingFileSystem;
  using S = const ScratchDir;
  const std::vector<std::string> tree = {"root/a.txt", "root/b.txt", "root/sub/c.txt"};
  const HostileCase cases[] = {
      {"a file vanishes between listing and deletion", tree, "root",
       [](H& h, S& s) { h.At(Moment::kListed, Under(s, "root/b.txt"), [&] { fs::remove(Under(s, "root/b.txt")); }); },
       kDeleted, {}},
      {"a sub-folder vanishes between listing and opening", tree, "root",
       [](H& h, S& s) { h.At(Moment::kListed, Under(s, "root/sub"), [&] { fs::remove_all(Under(s, "root/sub")); }); },
       kDeleted, {}},
      {"the configured folder vanishes before it is opened", tree, "root",
       [](H& h, S& s) { h.At(Moment::kOpenFolder, Under(s, "root"), [&] { fs::remove_all(Under(s, "root")); }); },
       kFailed, {}},
      {"a file appears in a sub-folder before it is opened", tree, "root",
       [](H& h, S& s) { h.At(Moment::kOpenSubfolder, Under(s, "root/sub"), [&] { s.Write("root/sub/new.txt", "new"); }); },
       kDeleted, {}},
      {"a file appears in a sub-folder after it was emptied", tree, "root",
       [](H& h, S& s) { h.At(Moment::kRemoveSubfolder, Under(s, "root/sub"), [&] { s.Write("root/sub/late.txt", "late"); }); },
       kFailed, {"root/", "root/sub/", "root/sub/late.txt"}},
      {"a file appears in the configured folder after its listing ended", tree, "root",
       [](H& h, S& s) { h.At(Moment::kRemoveFolder, Under(s, "root"), [&] { s.Write("root/late.txt", "late"); }); },
       kFailed, {"root/", "root/late.txt"}},
      // Whether a listing returns an entry made while it runs is the
      // system's choice: the line must say what became of the folder.
      {"a file appears beside the entry being deleted", tree, "root",
       [](H& h, S& s) { h.At(Moment::kDeleteEntry, Under(s, "root/a.txt"), [&] { s.Write("root/new.txt", "new"); }); },
       WString(), {}},
  };
  for (const HostileCase& c : cases) RunCase(c);
}

TEST(RemovalOnAChangingFileSystem, LinksSwappedInNeverLeadOutside) {
  using H = InjectingFileSystem;
  using S = const ScratchDir;
  const std::vector<std::string> tree = {"root/a.txt", "root/sub/c.txt", "root/sub/deep/d.txt",
                                         "!root/ro.txt", "root/z.txt"};
  const HostileCase cases[] = {
      {"the configured folder is swapped before it is opened", tree, "root",
       [](H& h, S& s) { h.At(Moment::kOpenFolder, Under(s, "root"), SwapForLink(s, "root")); },
       kFailed, {"root@"}},
      {"a sub-folder is swapped between listing and opening", tree, "root",
       [](H& h, S& s) { h.At(Moment::kOpenSubfolder, Under(s, "root/sub"), SwapForLink(s, "root/sub")); },
       kFailed, {"root/", "root/sub@"}},
      // The walk goes on in the folder it holds open, now moved away, and
      // then finds a link where the folder was.
      {"a sub-folder is swapped while its listing is open", tree, "root",
       [](H& h, S& s) { h.At(Moment::kListed, Under(s, "root/sub/c.txt"), SwapForLink(s, "root/sub")); },
       kFailed, {"root/", "root/sub@"}},
      {"a sub-folder is swapped while a folder inside it is walked", tree, "root",
       [](H& h, S& s) { h.At(Moment::kDeleteEntry, Under(s, "root/sub/deep/d.txt"), SwapForLink(s, "root/sub")); },
       kFailed, {"root/", "root/sub@"}},
      {"a file is swapped for a link to an outside file before deletion", tree, "root",
       [](H& h, S& s) {
         h.At(Moment::kDeleteEntry, Under(s, "root/a.txt"), [&] {
           fs::remove(Under(s, "root/a.txt"));
           fs::create_symlink(s.path() / "outside/plain.txt", Under(s, "root/a.txt"));
         });
       },
       kDeleted, {}},
      // The mark is cleared on the entry itself, never through a link: the
      // outside file stays read-only, and the link, listed as a read-only
      // file, is not deleted.
      {"a read-only file is swapped for a link before its mark is cleared", tree, "root",
       [](H& h, S& s) {
         h.At(Moment::kResetEntry, Under(s, "root/ro.txt"), [&] {
           fs::remove(Under(s, "root/ro.txt"));
           fs::create_symlink(s.path() / "outside/read-only.txt", Under(s, "root/ro.txt"));
         });
       },
       kFailed, {"root/", "root/ro.txt@"}},
  };
  for (const HostileCase& c : cases) RunCase(c);
}

TEST(RemovalOnAChangingFileSystem, FoldersThatCannotBeListed) {
  using H = InjectingFileSystem;
  using S = const ScratchDir;
  const auto lock = [](const fs::path& folder) { fs::permissions(folder, fs::perms::none); };
  const HostileCase cases[] = {
      {"the configured folder, not empty", {"root/a.txt", "root/sub/b.txt"}, "root",
       [lock](H&, S& s) { lock(Under(s, "root")); },
       kFailed, {"root/", "root/a.txt", "root/sub/", "root/sub/b.txt"}},
      {"the configured folder, empty", {"root/"}, "root",
       [lock](H&, S& s) { lock(Under(s, "root")); },
       kDeleted, {}},
      {"a sub-folder: the entries beside it still go", {"root/a.txt", "root/sub/b.txt", "root/z.txt"},
       "root",
       [lock](H&, S& s) { lock(Under(s, "root/sub")); },
       kFailed, {"root/", "root/sub/", "root/sub/b.txt"}},
      {"a sub-folder locked after it was listed", {"root/a.txt", "root/sub/b.txt"}, "root",
       [lock](H& h, S& s) { h.At(Moment::kListed, Under(s, "root/sub"), [&s, lock] { lock(Under(s, "root/sub")); }); },
       kFailed, {"root/", "root/sub/", "root/sub/b.txt"}},
  };
  for (const HostileCase& c : cases) RunCase(c);
}

// A chain of folders with long names made relative to each other, since its
// full paths are longer than the system takes in one call.
void MakeDeepChain(const fs::path& top, const std::string& name, int depth) {
  fs::create_directories(top);
  int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int i = 0; i < depth && fd >= 0; ++i) {
    const int file = openat(fd, "file.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (file >= 0) close(file);
    mkdirat(fd, name.c_str(), 0755);
    const int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(fd);
    fd = next;
  }
  if (fd >= 0) close(fd);
}

TEST(RemovalOnAChangingFileSystem, LongPathsAndNonAsciiNames) {
  using S = const ScratchDir;
  const std::string longName(120, 'n');
  const std::string deepName(250, 'd');
  const std::string longPath = "root/" + longName + "/" + longName + "/" + longName;
  const HostileCase cases[] = {
      {"a configured folder whose path is over 300 characters",
       {longPath + "/" + std::string(255, 'f'), "root/keep.txt"}, longPath,
       nullptr, kDeleted, {"root/", "root/keep.txt", "root/" + longName + "/",
                           "root/" + longName + "/" + longName + "/"}},
      {"a missing path of over 300 characters", {"root/"}, longPath, nullptr, kMissing, {"root/"}},
      {"a tree whose full paths exceed the system's limit", {}, "root",
       [deepName](InjectingFileSystem&, S& s) { MakeDeepChain(s.path() / "root", deepName, 24); },
       kDeleted, {}},
      {"non-ASCII names, a surrogate pair among them",
       {"Über/ñandú.txt", "Über/日本語/データ.txt", "Über/\xF0\x9F\x98\x80/x.txt", "Übrig.txt"},
       "Über", nullptr, kDeleted, {"Übrig.txt"}},
      {"a non-ASCII file named directly", {"Über/日本語.txt", "Über/x.txt"}, "Über/日本語.txt",
       nullptr, kDeleted, {"Über/", "Über/x.txt"}},
  };
  for (const HostileCase& c : cases) RunCase(c);
}

}  // namespace
