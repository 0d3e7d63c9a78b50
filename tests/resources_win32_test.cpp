// The resources compiled into Torvane_Uninstall.exe, read back from the built
// executable (loaded as a data file, so none of its code runs).
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app/resource.h"
#include "app/version.h"
#include "tests/support/probe.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Little-endian reader over a resource. Reading past the end yields zeros
// and is remembered, so a short resource fails the checks instead of
// reading out of bounds.
class Reader {
 public:
  // Only a reference is kept, so the bytes must outlive the Reader.
  explicit Reader(const Bytes& bytes) : bytes_(bytes) {}

  // Assembles n bytes, least significant first: bytes 0x34 0x12 with n = 2 give 0x1234. n must be
  // at most 4 for the value to fit.
  uint32_t Take(size_t n) {
    if (pos_ + n > bytes_.size()) {
      overrun_ = true;
      // Moving to the end makes every later read overrun as well and return 0. Because of this,
      // Position() alone cannot reveal a short resource.
      pos_ = bytes_.size();
      return 0;
    }
    uint32_t value = 0;
    for (size_t i = 0; i < n; ++i) value |= static_cast<uint32_t>(bytes_[pos_ + i]) << (8 * i);
    pos_ += n;
    return value;
  }
  unsigned Byte() { return Take(1); }
  uint16_t Word() { return static_cast<uint16_t>(Take(2)); }
  // Reinterprets the two bytes as signed, so 0xFFFF reads as -1.
  int16_t Short() { return static_cast<int16_t>(Take(2)); }
  uint32_t Dword() { return Take(4); }

  // A zero-terminated UTF-16 string (shown as ASCII, other units as '?'),
  // or 0xFFFF and an ordinal, shown as "#<ordinal>".
  std::string SzOrOrdinal() {
    uint16_t unit = Word();
    // Units 0xFFFF 0x0081 give "#129".
    if (unit == 0xFFFF) return "#" + std::to_string(Word());
    std::string text;
    // Stops at the zero unit or on overrun, so a missing terminator cannot loop forever.
    for (; unit != 0 && !overrun_; unit = Word()) text += unit < 0x80 ? static_cast<char>(unit) : '?';
    return text;
  }
  // Rounds up to the next multiple of 4 (45 becomes 48). The clamp means alignment alone never
  // sets overrun.
  void AlignDword() { pos_ = std::min((pos_ + 3) & ~size_t{3}, bytes_.size()); }

  size_t Position() const { return pos_; }
  bool Overrun() const { return overrun_; }

 private:
  const Bytes& bytes_;
  size_t pos_ = 0;
  bool overrun_ = false;
};

// The executable is loaded once per suite and shared through module_. SetUp then fails each test
// with the system error code when the load did not work.
class Resources : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const WString path = TestFolder() + u"Torvane_Uninstall.exe";
    module_ = LoadLibraryExW(reinterpret_cast<const wchar_t*>(path.c_str()), nullptr,
                             LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  }
  static void TearDownTestSuite() {
    if (module_ != nullptr) FreeLibrary(module_);
    // Cleared so the handle is never used or freed twice.
    module_ = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(module_, nullptr) << "Torvane_Uninstall.exe beside the tests cannot be loaded, error "
                                << GetLastError();
  }

  // A copy of resource `id` of `type`; empty when there is none.
  static Bytes Resource(const wchar_t* type, unsigned id) {
    // Returns a copy, so the test's bytes stay usable independently of the module's mapped data.
    HRSRC found = FindResourceW(module_, MAKEINTRESOURCEW(id), type);
    if (found == nullptr) return Bytes();
    HGLOBAL loaded = LoadResource(module_, found);
    const auto* data = static_cast<const uint8_t*>(LockResource(loaded));
    if (data == nullptr) return Bytes();
    return Bytes(data, data + SizeofResource(module_, found));
  }

  static HMODULE module_;
};

HMODULE Resources::module_ = nullptr;

TEST_F(Resources, DialogTemplateIsTheFixedSizeWindowWithOneReadOnlyLogView) {
  const Bytes bytes = Resource(MAKEINTRESOURCEW(5) /* RT_DIALOG */, IDD_TORVANE_UNINSTALL_DIALOG);
  ASSERT_FALSE(bytes.empty()) << "no dialog template " << IDD_TORVANE_UNINSTALL_DIALOG;
  // Fields are read strictly in template order. Every EXPECT consumes its bytes, so dropping one
  // check would misalign all later reads.
  Reader r(bytes);

  // DLGTEMPLATEEX
  EXPECT_EQ(r.Word(), 1) << "dlgVer";
  // This value tells the extended template apart from the older DLGTEMPLATE layout.
  EXPECT_EQ(r.Word(), 0xFFFF) << "signature of an extended template";
  EXPECT_EQ(r.Dword(), 0u) << "helpID";
  EXPECT_EQ(r.Dword(), 0x00040000u) << "exStyle: WS_EX_APPWINDOW only";
  EXPECT_EQ(r.Dword(), 0x90C800C8u) << "style";
  EXPECT_EQ(r.Word(), 1) << "number of controls";
  EXPECT_EQ(r.Short(), 0) << "x";
  EXPECT_EQ(r.Short(), 0) << "y";
  EXPECT_EQ(r.Short(), 320) << "cx";
  EXPECT_EQ(r.Short(), 200) << "cy";
  // An empty field is a single zero unit, read back as "".
  EXPECT_EQ(r.SzOrOrdinal(), "") << "menu";
  EXPECT_EQ(r.SzOrOrdinal(), "") << "window class";
  EXPECT_EQ(r.SzOrOrdinal(), "Torvane_Uninstall") << "caption";
  EXPECT_EQ(r.Word(), 9) << "point size";
  EXPECT_EQ(r.Word(), 0) << "weight";
  EXPECT_EQ(r.Byte(), 0u) << "italic";
  EXPECT_EQ(r.Byte(), 1u) << "character set";
  EXPECT_EQ(r.SzOrOrdinal(), "MS Shell Dlg") << "typeface";

  // DLGITEMTEMPLATEEX of the log view
  r.AlignDword();
  EXPECT_EQ(r.Dword(), 0u) << "control helpID";
  EXPECT_EQ(r.Dword(), 0u) << "control exStyle";
  EXPECT_EQ(r.Dword(), 0x50A118C4u) << "control style";
  EXPECT_EQ(r.Short(), 7) << "control x";
  EXPECT_EQ(r.Short(), 7) << "control y";
  EXPECT_EQ(r.Short(), 306) << "control cx";
  EXPECT_EQ(r.Short(), 186) << "control cy";
  // In the extended item template the control id is a full DWORD.
  EXPECT_EQ(r.Dword(), static_cast<uint32_t>(IDC_EDIT_LOG)) << "control id";
  const std::string cls = r.SzOrOrdinal();
  // Either the class name or its ordinal form is accepted.
  EXPECT_TRUE(cls == "EDIT" || cls == "#129") << "control class " << cls << " is not the edit control";
  EXPECT_EQ(r.SzOrOrdinal(), "") << "control text";
  EXPECT_EQ(r.Word(), 0) << "creation data size";

  // Both checks are needed: an overrun leaves the position at the end, so the position check alone
  // would pass for a short template.
  EXPECT_FALSE(r.Overrun()) << "template is shorter than its fields";
  EXPECT_EQ(r.Position(), bytes.size()) << "bytes after the only control";
}

// Width, height and bits per pixel of one RT_ICON image: a DIB (whose
// height counts the colour image and the mask) or a PNG.
struct Shape {
  unsigned width, height, bits;
  bool operator<(const Shape& o) const {
    return std::tie(width, height, bits) < std::tie(o.width, o.height, o.bits);
  }
  // Equality is built from operator<, so it agrees with the ordering the multisets use.
  bool operator==(const Shape& o) const { return !(*this < o) && !(o < *this); }
};

std::ostream& operator<<(std::ostream& out, const Shape& s) {
  return out << s.width << "x" << s.height << "x" << s.bits;
}

Shape ImageShape(const Bytes& image) {
  static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // 26 bytes are needed to reach the IHDR colour type at offset 25.
  if (image.size() >= 26 && std::equal(kPng, kPng + 8, image.begin())) {
    // PNG numbers are big-endian: bytes 00 00 01 00 give 256.
    auto be32 = [&](size_t at) {
      return static_cast<unsigned>(image[at] << 24 | image[at + 1] << 16 | image[at + 2] << 8 |
                                   image[at + 3]);
    };
    // IHDR: width, height, bit depth, colour type (6: RGBA).
    const unsigned bits = image[25] == 6 ? 4u * image[24] : 0u;
    // The IHDR data begins at offset 16, after the 8-byte signature, the chunk length and the
    // chunk type. With colour type 6, a bit depth of 8 gives 4 × 8 = 32 bits. Any other colour
    // type gives 0, which matches no expected shape.
    return Shape{be32(16), be32(20), bits};
  }
  Reader r(image);
  // Anything that is neither a PNG nor a 40-byte header yields an all-zero shape, which fails the
  // comparison.
  if (r.Dword() != 40) return Shape{0, 0, 0};  // not a BITMAPINFOHEADER
  const unsigned width = r.Dword();
  // A 32 by 32 image stores a height of 64 here, which halves to 32.
  const unsigned height = r.Dword() / 2;
  r.Word();  // planes
  return Shape{width, height, r.Word()};
}

TEST_F(Resources, IconHasThirteenImagesOfTheExpectedSizesAndDepths) {
  // One 256 image plus 4 sizes × 3 depths gives the 13 entries checked below.
  std::multiset<Shape> expected{{256, 256, 32}};
  for (unsigned size : {48u, 32u, 24u, 16u}) {
    for (unsigned bits : {4u, 8u, 32u}) expected.insert(Shape{size, size, bits});
  }

  const Bytes group = Resource(MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */, IDR_MAINFRAME);
  ASSERT_FALSE(group.empty()) << "no icon group " << IDR_MAINFRAME;
  Reader r(group);
  EXPECT_EQ(r.Word(), 0) << "reserved";
  EXPECT_EQ(r.Word(), 1) << "resource type: icon";
  const unsigned count = r.Word();

  std::multiset<Shape> listed;
  // Each entry is 14 bytes. The loop stops on overrun so a truncated group is not read as entries
  // of zeros.
  for (unsigned i = 0; i < count && !r.Overrun(); ++i) {
    const unsigned width = r.Byte(), height = r.Byte(), colours = r.Byte();
    r.Byte();  // reserved
    const unsigned planes = r.Word(), bits = r.Word();
    const uint32_t size = r.Dword();
    const unsigned id = r.Word();
    // A width or height byte of 0 stands for 256, which a byte cannot hold.
    const Shape shape{width == 0 ? 256 : width, height == 0 ? 256 : height, bits};
    listed.insert(shape);
    EXPECT_EQ(planes, 1u) << "entry " << i;
    // Depths under 8 record their palette size, so 4 bits gives 16. 8 bits and above record 0.
    EXPECT_EQ(colours, bits < 8 ? 1u << bits : 0u) << "palette size of entry " << i;

    // The image the entry points to must be the one it describes.
    const Bytes image = Resource(MAKEINTRESOURCEW(3) /* RT_ICON */, id);
    // A missing RT_ICON image comes back empty, with size 0, and fails here.
    EXPECT_EQ(image.size(), size) << "entry " << i << ", image " << id;
    EXPECT_EQ(ImageShape(image), shape) << "entry " << i << ", image " << id;
  }
  EXPECT_FALSE(r.Overrun()) << "icon group is shorter than its entries";
  // Ensures no bytes follow the count entries.
  EXPECT_EQ(r.Position(), group.size());
  EXPECT_EQ(count, 13u);
  EXPECT_TRUE(listed == expected) << "the group lists other sizes or depths";
}

// The start tag `<name ...>` of the first element `name` at or after `from`
// (empty when there is none).
std::string StartTag(const std::string& xml, const std::string& name, size_t from = 0) {
  // Checking the character after the name keeps "<dpiAwareness" from matching "dpiAware".
  for (size_t at = xml.find("<" + name, from); at != std::string::npos;
       at = xml.find("<" + name, at + 1)) {
    // When the name ends the text, '\0' is used, which is rejected.
    const char next = at + 1 + name.size() < xml.size() ? xml[at + 1 + name.size()] : '\0';
    if (next == ' ' || next == '>' || next == '/' || next == '\n' || next == '\t' || next == '\r') {
      // The tag runs to the first '>' after its start.
      const size_t end = xml.find('>', at);
      return end == std::string::npos ? std::string() : xml.substr(at, end - at + 1);
    }
  }
  return std::string();
}

// The value of attribute `name` in a start tag (empty when it is missing).
std::string Attribute(const std::string& tag, const std::string& name) {
  // The attribute must follow a space and use double quotes. Any other form reads as missing,
  // which is the empty string.
  const std::string key = " " + name + "=\"";
  const size_t at = tag.find(key);
  if (at == std::string::npos) return std::string();
  const size_t begin = at + key.size();
  const size_t end = tag.find('"', begin);
  return end == std::string::npos ? std::string() : tag.substr(begin, end - begin);
}

TEST_F(Resources, ManifestRequestsAdministratorCommonControlsSixAndDpiAwareness) {
  const Bytes bytes = Resource(MAKEINTRESOURCEW(24) /* RT_MANIFEST */, IDR_MANIFEST);
  ASSERT_FALSE(bytes.empty()) << "no manifest resource " << IDR_MANIFEST;
  const std::string xml(bytes.begin(), bytes.end());

  const std::string level = StartTag(xml, "requestedExecutionLevel");
  EXPECT_EQ(Attribute(level, "level"), "requireAdministrator") << level;
  EXPECT_EQ(Attribute(level, "uiAccess"), "false") << level;

  // The search starts at the dependency so that an assemblyIdentity appearing earlier in the
  // manifest is not taken.
  const size_t dependency = xml.find("<dependentAssembly");
  ASSERT_NE(dependency, std::string::npos) << "no dependency";
  const std::string identity = StartTag(xml, "assemblyIdentity", dependency);
  EXPECT_EQ(Attribute(identity, "type"), "win32") << identity;
  EXPECT_EQ(Attribute(identity, "name"), "Microsoft.Windows.Common-Controls") << identity;
  EXPECT_EQ(Attribute(identity, "version"), "6.0.0.0") << identity;
  EXPECT_EQ(Attribute(identity, "processorArchitecture"), "amd64") << identity;
  EXPECT_EQ(Attribute(identity, "language"), "*") << identity;

  const std::string dpi = StartTag(xml, "dpiAware");
  ASSERT_FALSE(dpi.empty()) << "no dpiAware setting";
  // The value is the text between the first occurrence of that start tag and the next closing tag.
  const size_t value = xml.find(dpi) + dpi.size();
  EXPECT_EQ(xml.substr(value, xml.find("</dpiAware>", value) - value), "true");
}

std::string Narrow(const wchar_t* text) {
  std::string out;
  // Non-ASCII units become '?', and a null pointer gives "", so a failed query compares as empty
  // instead of crashing.
  for (; text != nullptr && *text != 0; ++text) out += *text < 0x80 ? static_cast<char>(*text) : '?';
  return out;
}

TEST_F(Resources, VersionInformationNamesTheProgram) {
  Bytes block = Resource(MAKEINTRESOURCEW(16) /* RT_VERSION */, 1);
  ASSERT_FALSE(block.empty()) << "no version resource";
  void* value = nullptr;
  UINT length = 0;
  // The root query "\\" yields the fixed file information block.
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", &value, &length));
  ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  // The project's version in CMake, through the generated header.
  const uint32_t ms = TORVANE_VERSION_MAJOR << 16 | TORVANE_VERSION_MINOR;
  const uint32_t ls = TORVANE_VERSION_PATCH << 16 | TORVANE_VERSION_TWEAK;
  EXPECT_EQ(fixed->dwFileVersionMS, ms) << "file version, major and minor";
  EXPECT_EQ(fixed->dwFileVersionLS, ls) << "file version, patch and tweak";
  EXPECT_EQ(fixed->dwProductVersionMS, ms) << "product version, major and minor";
  EXPECT_EQ(fixed->dwProductVersionLS, ls) << "product version, patch and tweak";
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

  // Each translation is a pair of WORDs: language, then code page.
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &value, &length));
  ASSERT_GE(length, 4u);
  const auto* translation = static_cast<const WORD*>(value);
  EXPECT_EQ(translation[0], 0x0409) << "US English";
  EXPECT_EQ(translation[1], 1200) << "Unicode";

  const std::pair<const wchar_t*, const char*> strings[] = {
      {L"ProductName", "Torvane_Uninstall"},
      {L"FileDescription", "Torvane_Uninstall"},
      {L"InternalName", "Torvane_Uninstall"},
      {L"OriginalFilename", "Torvane_Uninstall.exe"},
      {L"FileVersion", TORVANE_VERSION_TEXT},
      {L"ProductVersion", TORVANE_VERSION_TEXT},
  };
  for (const auto& [name, expected] : strings) {
    // The block name is the language and code page in hex: 0409, then 04B0, which is 1200.
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    // Reset so that a failed query leaves null, which Narrow turns into "".
    value = nullptr;
    EXPECT_TRUE(VerQueryValueW(block.data(), path.c_str(), &value, &length)) << Narrow(name);
    EXPECT_EQ(Narrow(static_cast<const wchar_t*>(value)), expected) << Narrow(name);
  }
}

}  // namespace
