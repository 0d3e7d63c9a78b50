#include "run/removal.h"

#include <vector>

#include "plan/state.h"

namespace {

const char16_t kMissing[] = u" does not exist.";
const char16_t kDeleted[] = u" deleted successfully.";
const char16_t kFailed[] =
    u" deleted failed,please check whether the file or the file in the directory is occupied or "
    u"opened.";

bool IsDots(const WString& name) { return name == u"." || name == u".."; }

// Deletes what it can below `top`, deepest entries first, in listing order.
// The walk keeps one open listing per level on a stack of its own, so the
// depth of a tree is bounded by memory, not by the thread's stack. While a
// sub-folder is walked, its parent's current entry stays that sub-folder;
// the sub-folder's listing is closed before the parent removes it, so that
// the listing does not hold it open.
void EmptyFolder(std::unique_ptr<FolderListing> top) {
  std::vector<std::unique_ptr<FolderListing>> open;
  open.push_back(std::move(top));
  FolderEntry entry;
  while (!open.empty()) {
    FolderListing& folder = *open.back();
    if (!folder.Next(entry)) {
      open.pop_back();
      if (!open.empty()) open.back()->RemoveSubfolder();
      continue;
    }
    if (IsDots(entry.name)) continue;
    if (entry.attributes.directory) {
      // A link to a folder is removed as it is: what it points to stays.
      if (!entry.attributes.link) {
        if (std::unique_ptr<FolderListing> inner = folder.OpenSubfolder()) {
          open.push_back(std::move(inner));
          continue;
        }
      }
      folder.RemoveSubfolder();
    } else {
      // Only files found inside a folder lose their read-only mark first.
      if (!entry.attributes.link) folder.ResetEntryAttributes();
      folder.DeleteEntry();
    }
  }
}

}  // namespace

int32_t DeleteDirectory(FileObject& folder) {
  if (std::unique_ptr<FolderListing> listing = folder.List()) EmptyFolder(std::move(listing));
  return folder.Remove() ? 1 : 0;
}

int32_t DeletePath(FileObject& object) {
  const PathAttributes attributes = object.Attributes();
  if (attributes.directory && !attributes.link) return DeleteDirectory(object);
  return object.Remove() ? 1 : 0;
}

void RemoveConfiguredPaths(FileSystem& fs) {
  // By position, the length read again before each one. The status line
  // shows the path as configured; every check and deletion goes through
  // the object it names, opened once.
  for (size_t i = 0; i < g_arrDeletePaths.size(); ++i) {
    WString line = g_arrDeletePaths[i];
    // A path cut short, or one that was not all text, names something else
    // (often its parent): never touched.
    if (IsRefusedDeletePath(i)) {
      g_arrCommands.push_back(line + kFailed);
      continue;
    }
    const OpenedPath opened = OpenConfiguredPath(fs, g_arrDeletePaths[i], g_strDeletePathFolder);
    switch (opened.status) {
      case OpenedPath::kMissing:
        line += kMissing;
        break;
      case OpenedPath::kOpened:
        line += DeletePath(*opened.object) != 0 ? kDeleted : kFailed;
        break;
      default:
        line += kFailed;  // refused, or not to be opened: nothing is touched
        break;
    }
    g_arrCommands.push_back(line);
  }
}
