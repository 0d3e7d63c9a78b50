// Opening a configured path one name at a time, from the top down, on any
// file system behind the seam.
#include <deque>
#include <vector>

#include "sys/filesystem.h"

namespace {

// As many links as the Linux kernel follows in one path.
constexpr int kMostLinks = 40;

OpenedPath Ended(OpenStatus status) {
  OpenedPath result;
  result.status = status == OpenStatus::kMissing ? OpenedPath::kMissing : OpenedPath::kFailed;
  return result;
}

OpenedPath Refused() { return OpenedPath(); }

}  // namespace

OpenedPath OpenConfiguredPath(FileSystem& fs, const WString& configured, const WString& folder) {
  const std::optional<PathPlan> plan = PlanConfiguredPath(
      configured, folder, fs.Syntax(), [&fs](const WString& path) { return fs.FullPath(path); });
  if (!plan) return Refused();

  // The folders opened so far, the top first; the names still to open.
  std::vector<std::unique_ptr<FileObject>> open(1);
  OpenStatus status = fs.OpenTop(plan->top, open[0]);
  if (status != OpenStatus::kOpened) return Ended(status);
  std::deque<WString> names(plan->names.begin(), plan->names.end());
  int links = 0;

  while (!names.empty()) {
    const WString name = names.front();
    names.pop_front();
    // Only a link's target brings these: the configured names are full.
    if (name == u".") continue;
    if (name == u"..") {
      if (open.size() > 1) open.pop_back();
      continue;
    }
    std::unique_ptr<FileObject> child;
    status = open.back()->OpenChild(name, child);
    if (status != OpenStatus::kOpened) return Ended(status);

    if (names.empty()) {
      // The last name, opened itself whatever it is. A folder that is the top
      // of a volume, share or mount is never emptied.
      const PathAttributes attributes = child->Attributes();
      if (child->IsTop()) return Refused();
      if (plan->closingSeparator) {
        // "name/" asks for a folder: a file is not found, as the system
        // itself would not find it, and on Linux, where the system would
        // follow a link there, the link is refused rather than followed.
        if (attributes.link && fs.Syntax() == PathSyntax::kPosix) return Refused();
        if (!attributes.directory) return Ended(OpenStatus::kMissing);
      }
      OpenedPath result;
      result.status = OpenedPath::kOpened;
      result.object = std::move(child);
      return result;
    }

    if (child->LeadsElsewhere()) {
      // Followed only where no one but the administrators could have made it.
      if (!child->OwnedByAdministrators() || ++links > kMostLinks) return Refused();
      const std::optional<WString> target = child->LinkTarget();
      const std::optional<PathPlan> leads =
          target ? PlanLinkTarget(*target, fs.Syntax()) : std::nullopt;
      if (!leads) return Ended(OpenStatus::kFailed);
      if (!leads->relative) {
        open.clear();
        open.emplace_back();
        status = fs.OpenTop(leads->top, open[0]);
        if (status != OpenStatus::kOpened) return Ended(status);
      }
      names.insert(names.begin(), leads->names.begin(), leads->names.end());
      continue;
    }
    if (!child->Attributes().directory) return Ended(OpenStatus::kMissing);
    open.push_back(std::move(child));
  }
  return Refused();  // not reached: the last name is a configured one
}
