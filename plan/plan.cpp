#include "plan/plan.h"

#include <iterator>
#include <thread>
#include <utility>
#include <vector>

#include "app/state.h"
#include "plan/config.h"
#include "run/filesystem.h"
#include "sys/runner.h"
#include "sys/text.h"

const char16_t* const kBuiltInInfNames[5] = {u"vqserial.inf", u"vqfilter.inf", u"vqmodem.inf",
                                             u"vqlink.inf", u"vqdiag.inf"};

namespace {

bool IsAsciiAlnum(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

}  // namespace

WString PublishedNumber(const WString& record, const CodePage& codePage) {
  // The record's text before its first '.', e.g. "Published Name:     oem12".
  CStringArray pieces;
  SplitString(WideToAnsi(record, codePage), ".", pieces, codePage);
  if (pieces.empty()) return WString();

  // What follows the first "oem" in it.
  CStringArray parts;
  SplitString(WideToAnsi(pieces[0], codePage), "oem", parts, codePage);
  if (parts.size() < 2) return WString();

  // The number comes from another program's output and goes onto a command
  // line: anything but letters and digits there is not a published name.
  const WString& number = parts[1];
  if (number.empty()) return WString();
  for (const char16_t c : number) {
    if (!IsAsciiAlnum(c)) return WString();
  }
  return number;
}

void QueueDriverDeletes(const CStringArray& infNames, const CodePage& codePage) {
  // Every record is searched for all the names while it is at hand, rather
  // than all records once per name; the commands still come name by name.
  const std::vector<TextFinder> finders(infNames.begin(), infNames.end());
  std::vector<std::vector<size_t>> matches(infNames.size());
  for (size_t r = 0; r < g_arrDriverRecords.size(); ++r) {
    for (size_t n = 0; n < finders.size(); ++n) {
      if (finders[n].In(g_arrDriverRecords[r])) matches[n].push_back(r);
    }
  }
  for (const std::vector<size_t>& records : matches) {
    for (const size_t r : records) {
      const WString number = PublishedNumber(g_arrDriverRecords[r], codePage);
      if (number.empty()) continue;
      g_arrCommands.push_back(
          LowerAscii(u"pnputil /delete-driver oem" + number + u".inf /uninstall /force"));
    }
  }
}

void TimerStartThread(UninstallWindow* window) {
  window->SetTimer(kStepTimerId, kStepTimerMilliseconds);
}

void BuildUninstallPlan(UninstallWindow& window, const Platform& platform) {
  AString enumeration;
  platform.runner.Capture(u"pnputil /enum-drivers", enumeration);
  SplitString(std::move(enumeration), "\r\n\r\n", g_arrDriverRecords, platform.codePage);

  const WString configPath = ConfigFilePath(platform.process);
  if (platform.fileSystem.PathExists(configPath)) {
    LoadUninstallIni(configPath, platform.profile, platform.codePage);
    QueueDriverDeletes(g_arrInfNames, platform.codePage);
  } else {
    QueueDriverDeletes(CStringArray(std::begin(kBuiltInInfNames), std::end(kBuiltInInfNames)),
                       platform.codePage);
  }

  std::thread(TimerStartThread, &window).detach();
}
