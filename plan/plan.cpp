#include "plan/plan.h"

#include <thread>
#include <utility>

#include "plan/state.h"
#include "plan/config.h"
#include "sys/filesystem.h"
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

void QueueDriverDelete(WString infName, const CodePage& codePage) {
  const TextFinder name(std::move(infName));
  for (const WString& record : g_arrDriverRecords) {
    if (!name.In(record)) continue;
    const WString number = PublishedNumber(record, codePage);
    if (number.empty()) continue;
    g_arrCommands.push_back(
        LowerAscii(u"pnputil /delete-driver oem" + number + u".inf /uninstall /force"));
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
    LoadUninstallIni(configPath, platform.profile, platform.fileSystem.IgnoresNameCase());
    for (const WString& name : g_arrInfNames) QueueDriverDelete(name, platform.codePage);
  } else {
    for (const char16_t* name : kBuiltInInfNames) QueueDriverDelete(name, platform.codePage);
  }

  std::thread(TimerStartThread, &window).detach();
}
