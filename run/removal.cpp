#include "run/removal.h"

#include "plan/state.h"

namespace {

const char16_t kMissing[] = u" does not exist.";
const char16_t kDeleted[] = u" deleted successfully.";
const char16_t kFailed[] =
    u" deleted failed,please check whether the file or the file in the directory is occupied or "
    u"opened.";

bool IsDots(const WString& name) { return name == u"." || name == u".."; }

// Deletes what it can below `folder`, deepest entries first. Each level keeps
// its listing open while it descends and closes it before the sub-folder
// goes, so that the listing does not hold the sub-folder open.
void EmptyFolder(FolderListing& folder) {
  FolderEntry entry;
  while (folder.Next(entry)) {
    if (IsDots(entry.name)) continue;
    if (entry.attributes.directory) {
      // A link to a folder is removed as it is: what it points to stays.
      if (!entry.attributes.link) {
        if (std::unique_ptr<FolderListing> inner = folder.OpenSubfolder()) EmptyFolder(*inner);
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

int32_t DeleteDirectory(WString path, FileSystem& fs) {
  if (std::unique_ptr<FolderListing> listing = fs.OpenFolder(path)) EmptyFolder(*listing);
  return fs.RemoveFolder(path) ? 1 : 0;
}

int32_t DeletePath(WString path, FileSystem& fs) {
  const std::optional<PathAttributes> attributes = fs.AttributesOf(path);
  if (!attributes) return 0;  // gone, or unreadable, since it was found
  if (attributes->directory) {
    if (attributes->link) return fs.RemoveFolder(path) ? 1 : 0;
    return DeleteDirectory(path, fs);
  }
  return fs.RemoveFile(path) ? 1 : 0;
}

void RemoveConfiguredPaths(FileSystem& fs) {
  // By position, the length read again before each one.
  for (size_t i = 0; i < g_arrDeletePaths.size(); ++i) {
    WString line = g_arrDeletePaths[i];
    // A path cut short names something else, often its parent: never touched.
    if (IsCutDeletePath(i)) {
      g_arrCommands.push_back(line + kFailed);
      continue;
    }
    if (!fs.PathExists(line)) {
      line += kMissing;
    } else {
      line += DeletePath(g_arrDeletePaths[i], fs) != 0 ? kDeleted : kFailed;
    }
    g_arrCommands.push_back(line);
  }
}
