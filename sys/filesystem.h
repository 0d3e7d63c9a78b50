// File-system seam: what the planner and the removal of configured paths ask
// of the file system, so that the removal can also run on a fake one.
//
// A folder is emptied through a FolderListing: an open folder that lists its
// entries and acts on the entry it last listed, relative to itself. On Linux
// the listing holds a descriptor of the folder, so a sub-folder that is
// swapped for a link while the walk runs cannot lead the walk elsewhere.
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

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // How this file system's paths are written.
  virtual PathSyntax Syntax() const = 0;
  // The full path that `path` names, worked out from its text and the
  // current folder alone, as the system works it out before opening a path
  // (no link is followed); none when it cannot be worked out.
  virtual std::optional<WString> FullPath(const WString& path) = 0;

  // True where names that differ only in the case of A-Z name the same file
  // (Windows), false where they name different files (Linux).
  virtual bool IgnoresNameCase() const = 0;

  // True when a file or a folder of that name exists (a link counts itself,
  // whether or not its target exists).
  virtual bool PathExists(const WString& path) = 0;
  // The attributes of `path` itself (a link is not followed); none when they
  // cannot be read.
  virtual std::optional<PathAttributes> AttributesOf(const WString& path) = 0;
  // Deletes a file (or a link); fails while it is read-only or in use.
  virtual bool RemoveFile(const WString& path) = 0;
  // Starts a listing of the folder; null when nothing can be listed or the
  // path is a link.
  virtual std::unique_ptr<FolderListing> OpenFolder(const WString& path) = 0;
  // Removes an empty folder (or a folder link, the link itself).
  virtual bool RemoveFolder(const WString& path) = 0;
};

FileSystem& SystemFileSystem();
