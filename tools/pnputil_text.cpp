#include "tools/pnputil_text.h"

namespace {

constexpr const char* kLineEnd = "\r\n";
// Values start in column 21: labels and their padding fill 20 characters.
constexpr size_t kLabelWidth = 20;

// "Class Name:" has 11 characters and gets 9 spaces, so its value starts in column 21; a label of
// 20 or more characters gets no padding.
std::string Field(const std::string& label, const std::string& value) {
  std::string line = label;
  if (line.size() < kLabelWidth) line.append(kLabelWidth - line.size(), ' ');
  return line + value + kLineEnd;
}

}  // namespace

std::string TitleText() { return std::string("Microsoft PnP Utility") + kLineEnd + kLineEnd; }

std::string EnumerationText(const std::vector<DriverPackage>& packages) {
  std::string text = TitleText();
  for (const DriverPackage& p : packages) {
    text += Field("Published Name:", p.publishedName);
    text += Field("Original Name:", p.originalName);
    text += Field("Provider Name:", p.provider);
    text += Field("Class Name:", p.className);
    text += Field("Class GUID:", p.classGuid);
    text += Field("Driver Version:", p.version);
    text += Field("Signer Name:", p.signer);
    text += kLineEnd;
  }
  return text;
}

// Both switches give three lines, /uninstall alone gives two, and /force alone or no switch gives
// only the success line.
std::string DeletedText(bool uninstall, bool force) {
  std::string text;
  if (uninstall && force) {
    text += std::string("Ignoring /force when used with /uninstall to delete driver package.") +
            kLineEnd;
  }
  if (uninstall) text += std::string("Driver package uninstalled.") + kLineEnd;
  return text + "Driver package deleted successfully." + kLineEnd;
}

std::string NotInstalledText() {
  return std::string(
             "Failed to delete driver package: The specified file is not an installed OEM INF.") +
         kLineEnd;
}
