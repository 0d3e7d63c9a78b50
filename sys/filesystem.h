// File-system seam: what the planner and the removal of configured paths ask
// of the file system, so that the removal can also run on a fake one.
//
// A configured path is opened once, from the top of its drive, share or file
// system, one name at a time relative to the folder opened before it
// (OpenConfiguredPath). Everything the removal then does goes through that
// opened object and the objects opened from it: nothing is opened by the
// configured text again, so a folder above it that is swapped for a link
// cannot lead the removal elsewhere.
//
// A folder is emptied through a FolderListing: an open folder that lists its
// entries and acts on the entry it last listed, relative to itself. The
// listing holds the folder open, so a sub-folder that is swapped for a link
// while the walk runs cannot lead the walk elsewhere.
#pragma once

#include <memory>
#include <optional>

#include "sys/fullpath.h"
#include "sys/strings.h"

// What the removal needs to know about a path or a folder entry.
struct PathAttributes {
  bool directory = false;  // a folder, or a link that the system shows as one
  bool readOnly = false;   // Linux: the owner has no write permission
  bool link = false;       // symbolic link, junction or other reparse point
};

struct FolderEntry {
  WString name;  // without its folder; "." and ".." are listed too
  PathAttributes attributes;
};

// One open folder. Every operation below acts on the entry that the last
// successful Next returned; a link is never followed.
class FolderListing {
 public:
  virtual ~FolderListing() = default;

  // Steps to the next entry; false when there is none.
  virtual bool Next(FolderEntry& entry) = 0;

  // Opens the entry as a folder; null when it cannot be listed or is a link.
  virtual std::unique_ptr<FolderListing> OpenSubfolder() = 0;
  // Deletes the entry as a file, or as a link that is not shown as a folder;
  // fails while it is read-only or in use.
  virtual bool DeleteEntry() = 0;
  // Clears the read-only, hidden, system and archive marks of the entry
  // (Linux: gives the owner write permission back). Links are left alone.
  virtual void ResetEntryAttributes() = 0;
  // Removes the entry as an empty folder (or a folder link, the link itself).
  virtual bool RemoveSubfolder() = 0;
};

// How opening a name ended.
enum class OpenStatus {
  kOpened,
  kMissing,  // no such name (or a name above it is not a folder)
  kFailed,   // it may be there, but it could not be opened
};

// One file, folder or link, opened by handle without following it.
class FileObject {
 public:
  virtual ~FileObject() = default;

  // What the object itself is. A link counts as a link wherever the system
  // shows it as one: on the handle, or (Wine) only in its folder's listing.
  virtual PathAttributes Attributes() = 0;
  // Whether it is a link that leads elsewhere when a path goes through it:
  // a symbolic link, a junction or a mount point (Windows: a name-surrogate
  // reparse point; other reparse points are folders or files of their own).
  virtual bool LeadsElsewhere() = 0;
  // Whether it belongs to the machine's administrators: Windows: its owner
  // is BUILTIN\Administrators, SYSTEM or TrustedInstaller; Linux: root.
  virtual bool OwnedByAdministrators() = 0;
  // Whether it is the top of a volume, a share, a mount or the file system.
  virtual bool IsTop() = 0;
  // A link's target as it is written in the link; none when it cannot be read.
  virtual std::optional<WString> LinkTarget() = 0;

  // Opens the entry `name` of this folder itself, never through a link.
  virtual OpenStatus OpenChild(const WString& name, std::unique_ptr<FileObject>& child) = 0;

  // Starts a listing of the folder; null when nothing can be listed or the
  // object is a link.
  virtual std::unique_ptr<FolderListing> List() = 0;
  // Deletes the object: a file or a link as it is, a folder when it is empty.
  // Fails for a read-only file and for a folder with entries left.
  virtual bool Remove() = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // How this file system's paths are written.
  virtual PathSyntax Syntax() const = 0;
  // The full path that `path` names, worked out from its text alone, as the
  // system works it out before opening a path (no link is followed; Windows:
  // GetFullPathNameW, only ever given a path with its drive or share); none
  // when it cannot be worked out (Linux: a relative path).
  virtual std::optional<WString> FullPath(const WString& path) = 0;

  // True where names that differ only in the case of A-Z name the same file
  // (Windows), false where they name different files (Linux).
  virtual bool IgnoresNameCase() const = 0;

  // True when a file or a folder of that name exists (a link counts itself,
  // whether or not its target exists).
  virtual bool PathExists(const WString& path) = 0;

  // Opens the top of a path as PathTop names it: "/" on Linux; on Windows a
  // drive root ("c:\\"), a share ("\\\\server\\share\\") or, where a link
  // leads, a volume ("\\\\?\\Volume{...}\\"), each also behind "\\\\?\\".
  virtual OpenStatus OpenTop(const WString& top, std::unique_ptr<FileObject>& object) = 0;
};

FileSystem& SystemFileSystem();

// What opening a configured path gave.
struct OpenedPath {
  // kOpened: `object` is set. kRefused: the path is never acted on.
  enum Status { kOpened, kMissing, kFailed, kRefused } status = kRefused;
  std::unique_ptr<FileObject> object;
};

// Opens the object that a configured path names, or says why not:
// - refused (nothing is touched): a shape that PlanConfiguredPath refuses; a
//   link above the last name that does not belong to the administrators, or
//   more than 40 links on the way; a last name that is the top of a volume,
//   a share, a mount or the file system; on Linux a link as the last name
//   written with a closing slash (which asks for what it points to);
// - missing: a name on the way does not exist or is not a folder;
// - failed: a name could not be opened for another reason.
// Relative paths are taken from `folder` (a full path: the configuration's
// folder). A link above the last name that the administrators own is
// followed, its target worked out the same way; the last name is opened
// itself, link or not.
OpenedPath OpenConfiguredPath(FileSystem& fs, const WString& configured, const WString& folder);
