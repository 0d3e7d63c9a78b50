// The log shows a tool's own words in every language: a console tool that
// writes into a pipe writes in the OEM code page of its console (850 in
// Western Europe, 866 in Russia), which differs from the ANSI code page.
// Wine takes a process's code pages from its locale when it starts, so each
// language is a run of its own: ctest starts these tests once per language
// with LANG, LC_ALL and LOCPATH (the locales that the build compiles) and
// TORVANE_LOCALE_CASE naming the language. The other runs leave them out.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "plan/profile.h"
#include "plan/state.h"
#include "run/sequencer.h"
#include "sys/codepage.h"
#include "sys/filesystem.h"
#include "sys/utf8.h"
#include "tests/support/fakes.h"
#include "tests/support/probe.h"

namespace {

const char* const kCaseVariable = "TORVANE_LOCALE_CASE";

struct LocaleCase {
  const char* lang;       // LANG of the Wine process
  UINT oemCodePage;       // what Windows gives that language
  const char* hex;        // the tool's words in that code page
  const char16_t* words;  // the same words as the log must show them
};

const LocaleCase kCases[] = {
    {"de_DE.UTF-8", 850,
     "446173205472656962657270616b65742077757264652067656c94736368742e20477294e1653a20"
     "8e999a2084948120e1",
     u"Das Treiberpaket wurde gel\u00f6scht. Gr\u00f6\u00dfe: \u00c4\u00d6\u00dc "
     u"\u00e4\u00f6\u00fc \u00df"},
    {"ru_RU.UTF-8", 866, "8fa0aaa5e220a4e0a0a9a2a5e0a020e3a4a0abf1ad2e20f08699",
     u"\u041f\u0430\u043a\u0435\u0442 \u0434\u0440\u0430\u0439\u0432\u0435\u0440\u0430 "
     u"\u0443\u0434\u0430\u043b\u0451\u043d. \u0401\u0416\u0429"},
};

std::string Bytes(const char* hex) {
  std::string bytes;
  for (size_t i = 0; hex[i] != '\0' && hex[i + 1] != '\0'; i += 2) {
    bytes.push_back(static_cast<char>(std::strtoul(std::string(hex + i, 2).c_str(), nullptr, 16)));
  }
  return bytes;
}

// Captures for real; the service commands are only noted.
class CapturingRunner final : public CommandRunner {
 public:
  bool Capture(WString commandLine, AString& output) override {
    return RunCommandCapture(std::move(commandLine), output);
  }
  void Detached(const AString&) override {}
};

// One language, in a process started in it: a queued command whose program
// writes the words in the language's OEM code page is logged with them.
TEST(ConsoleOutputInLocale, LogShowsTheToolsWords) {
  const char* lang = std::getenv(kCaseVariable);
  ASSERT_NE(lang, nullptr) << "run by ctest (console_output_*), which names the language in "
                           << kCaseVariable;
  const LocaleCase* found = nullptr;
  for (const LocaleCase& c : kCases) {
    if (std::strcmp(c.lang, lang) == 0) found = &c;
  }
  ASSERT_NE(found, nullptr) << lang;
  ASSERT_EQ(GetOEMCP(), found->oemCodePage) << "the locale did not reach this process";
  const std::string bytes = Bytes(found->hex);
  // The ANSI code page reads these bytes as other characters.
  ASSERT_NE(SystemCodePage().AnsiToWide(bytes), found->words);

  ResetProgramState();
  const WString command = RunnerProgram("test_child") + u" hex " + WidenAscii(found->hex);
  g_arrCommands.push_back(command);
  CallJournal journal;
  FakeWindow window(journal);
  FakeProcess process(journal);
  CapturingRunner runner;
  const Platform platform{runner, SystemCodePage(), SystemFileSystem(), SystemProfileReader(),
                          process};
  RunUninstallStep(1, window, platform);
  ResetProgramState();
  EXPECT_EQ(EncodeUtf8(window.log), EncodeUtf8(u"\r\n" + command + u"\r\n" + found->words));
}

}  // namespace
