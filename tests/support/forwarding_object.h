// An opened object of another file system that a test stands in front of:
// every question goes to the object it wraps; a test overrides the moments at
// which it changes something.
#pragma once

#include <memory>
#include <optional>
#include <utility>

#include "sys/filesystem.h"

class ForwardingObject : public FileObject {
 public:
  explicit ForwardingObject(std::unique_ptr<FileObject> real) : real_(std::move(real)) {}
  PathAttributes Attributes() override { return real_->Attributes(); }
  bool LeadsElsewhere() override { return real_->LeadsElsewhere(); }
  bool OwnedByAdministrators() override { return real_->OwnedByAdministrators(); }
  bool IsTop() override { return real_->IsTop(); }
  std::optional<WString> LinkTarget() override { return real_->LinkTarget(); }
  OpenStatus OpenChild(const WString& name, std::unique_ptr<FileObject>& child) override {
    return real_->OpenChild(name, child);
  }
  std::unique_ptr<FolderListing> List() override { return real_->List(); }
  bool Remove() override { return real_->Remove(); }

 protected:
  std::unique_ptr<FileObject> real_;
};
