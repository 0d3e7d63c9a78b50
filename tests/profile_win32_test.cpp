// Our own profile reader over the Win32 file API: files other programs hold
// open, and paths that are no regular file.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "plan/ini_reader.h"
#include "tests/support/scratch.h"

namespace {

const wchar_t* Raw(const WString& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

void ExpectNothingRead(const WString& path) {
  EXPECT_FALSE(SystemIniFiles().Version(path).has_value());
  EXPECT_FALSE(SystemIniFiles().Read(path).has_value());
  EXPECT_EQ(SystemProfileReader().GetString(u"uninstall_driver_inf", u"1", 200, path), u"");
  EXPECT_EQ(SystemProfileReader().GetUnicodeString(u"uninstall_delete_file_path", u"1", 1024, path)
                .text,
            u"");
  EXPECT_EQ(SystemProfileReader().GetInt(u"after_uninstall_delete_file", u"IsDelete", 0, path), 0);
}

// An editor or a deployment tool may hold the file open, for writing or to
// replace it; the reader shares every kind of access with it.
TEST(Win32ProfileReader, ReadsAFileThatOthersHoldOpen) {
  ScratchDir dir;
  dir.Write("held.ini", "[s]\r\nk=v\r\n");
  const WString path = dir.Wide("held.ini");
  const HANDLE held =
      CreateFileW(Raw(path), GENERIC_READ | GENERIC_WRITE | DELETE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                  FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(SystemIniFiles().Read(path), std::optional<std::string>("[s]\r\nk=v\r\n"));
  EXPECT_EQ(SystemProfileReader().GetString(u"s", u"k", 200, path), u"v");
  CloseHandle(held);
}

// A named pipe would keep a read waiting for its server to write; a device
// or a folder holds no file to read.
TEST(Win32ProfileReader, PipesDevicesAndFoldersAreNotRead) {
  const WString pipe =
      u"\\\\.\\pipe\\torvane-test-" + WidenAscii(std::to_string(GetCurrentProcessId()).c_str());
  const HANDLE server = CreateNamedPipeW(Raw(pipe), PIPE_ACCESS_DUPLEX,
                                         PIPE_TYPE_BYTE | PIPE_WAIT, 4, 4096, 4096, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  {
    SCOPED_TRACE("pipe");
    ExpectNothingRead(pipe);
  }
  CloseHandle(server);

  ScratchDir dir;
  dir.Write("folder.ini/inside.ini", "[s]\r\nk=v\r\n");
  for (const WString& path : {WString(u"\\\\.\\NUL"), WString(u"NUL"), dir.Wide("folder.ini")}) {
    SCOPED_TRACE(::testing::PrintToString(path));
    ExpectNothingRead(path);
  }
}

}  // namespace
