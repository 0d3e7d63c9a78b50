#include "plan/plan.h"

#include <optional>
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

bool IsAsciiDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsAsciiSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }
bool IsAsciiCapital(char16_t c) { return c >= u'A' && c <= u'Z'; }
char16_t FoldAscii(char16_t c) { return IsAsciiCapital(c) ? static_cast<char16_t>(c - u'A' + u'a') : c; }

// Whether `text` holds `lower` at `at`, A-Z folded.
bool HoldsAt(const WString& text, size_t at, const char16_t* lower) {
  for (; *lower != u'\0'; ++lower, ++at) {
    if (at >= text.size() || FoldAscii(text[at]) != *lower) return false;
  }
  return true;
}

// How many times "oem", one or more digits and ".inf" stand in `record`, in
// any case and whatever is around them. A record of one package holds its
// published name once; more means blocks ran together (a listing with other
// line ends, or a missing empty line) or a value of the block mimics one.
size_t CountPublishedNameShapes(const WString& record) {
  size_t count = 0;
  for (size_t at = 0; at + 8 <= record.size(); ++at) {
    if (!HoldsAt(record, at, u"oem")) continue;
    size_t end = at + 3;
    while (end < record.size() && IsAsciiDigit(record[end])) ++end;
    if (end > at + 3 && HoldsAt(record, end, u".inf")) ++count;
  }
  return count;
}

// What may stand right before the published name, or any INF name: the
// label's padding or colon, or the last character of a label in another
// script.
bool MayPrecedeName(char16_t c) { return IsAsciiSpace(c) || c == u':' || c >= 0x80; }

// What may stand right after such a name. The tokenizer removes the line breaks of a
// record, so the next line follows ".inf" directly ("oem7.infOriginal Name:"),
// or after the blank that some listings put at the end of every line; with
// LF-only line ends the LF itself stays. A line of the listing starts with its
// label, and labels start with a capital letter or, in other scripts, a
// character beyond ASCII. Anything else (".bak", "&del", a lower-case letter,
// a digit) makes the name part of a longer one.
bool MayFollowName(char16_t c) { return IsAsciiSpace(c) || IsAsciiCapital(c) || c >= 0x80; }

}  // namespace

WString PublishedNumber(const WString& record) {
  // The published name ends at the record's first '.': "oem", digits, then
  // ".inf" and the end of the value.
  const size_t dot = record.find(u'.');
  if (dot == WString::npos) return WString();
  if (record.compare(dot, 4, u".inf") != 0) return WString();
  if (dot + 4 < record.size() && !MayFollowName(record[dot + 4])) return WString();

  size_t digits = dot;
  while (digits > 0 && IsAsciiDigit(record[digits - 1])) --digits;
  if (digits == dot || digits < 3 || record.compare(digits - 3, 3, u"oem") != 0) return WString();
  const size_t name = digits - 3;
  if (name > 0 && !MayPrecedeName(record[name - 1])) return WString();

  // A record that holds a second such name describes more than one package
  // (or lies about which one): it deletes nothing.
  if (CountPublishedNameShapes(record) != 1) return WString();
  return record.substr(digits, dot - digits);
}

bool HoldsInfName(const WString& record, const WString& infName) {
  // A name without a stem (".inf") is no file's name.
  const size_t lastDot = infName.rfind(u'.');
  if (infName.empty() || lastDot == 0) return false;
  for (size_t at = record.find(infName); at != WString::npos; at = record.find(infName, at + 1)) {
    const size_t end = at + infName.size();
    if ((at == 0 || MayPrecedeName(record[at - 1])) &&
        (end == record.size() || MayFollowName(record[end]))) {
      return true;
    }
  }
  return false;
}

void QueueDriverDelete(WString infName) {
  const TextFinder finder(infName);
  for (size_t i = 0; i < g_arrDriverRecords.size(); ++i) {
    // The finder rules out most records at little cost; the few that hold the
    // text somewhere are looked at whole.
    if (!g_arrDriverRecords.Contains(i, finder)) continue;
    const WString record = g_arrDriverRecords[i];
    if (!HoldsInfName(record, infName)) continue;
    const WString number = PublishedNumber(record);
    if (number.empty()) continue;
    g_arrCommands.push_back(
        LowerAscii(u"pnputil /delete-driver oem" + number + u".inf /uninstall /force"));
  }
}

void TimerStartThread(UninstallWindow* window) {
  window->SetTimer(kStepTimerId, kStepTimerMilliseconds);
}

void BuildUninstallPlan(UninstallWindow& window, const Platform& platform) {
  // The program ends before planning when it cannot find its own folder; a
  // plan made all the same has no configuration to go by and queues nothing.
  const std::optional<WString> configPath = ConfigFilePath(platform.process.ExecutablePath());
  if (configPath) {
    AString enumeration;
    platform.runner.Capture(u"pnputil /enum-drivers", enumeration);
    g_arrDriverRecords.AppendSplit(std::move(enumeration), "\r\n\r\n", platform.codePage);

    if (platform.fileSystem.PathExists(*configPath)) {
      LoadUninstallIni(*configPath, platform.profile, platform.fileSystem.IgnoresNameCase());
      for (const WString& name : g_arrInfNames) QueueDriverDelete(name);
    } else {
      for (const char16_t* name : kBuiltInInfNames) QueueDriverDelete(name);
    }
  }

  std::thread(TimerStartThread, &window).detach();
}
