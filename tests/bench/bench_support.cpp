/*
 * Turns a synthetic list of driver packages into enumeration text, repeats that text into bulk
 * input, reads and writes whole files, builds a file tree, and provides the capture and timer
 * seams. It also starts programs through posix_spawnp with their standard streams redirected, then
 * reaps them. StartProgram's pid, or -1, goes to WaitProgram, which returns -1 at once for -1.
 * TimerWindow keeps one flag under a mutex: SetTimer raises it from any thread, and WaitForTimer
 * waits for it and lowers it.
 */
#include "tests/bench/bench_support.h"

#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tools/pnputil_text.h"

extern char** environ;

namespace {

// Values as a Windows 11 driver store shows them, varied enough that no two
// records look alike.
const char* const kProviders[] = {"Intel Corporation - Client Connectivity Division, Wireless",
                                  "Realtek Semiconductor Corp. Audio and Networking Solutions",
                                  "Velquor Communications Technology Co., Ltd. Mobile Broadband",
                                  "Insyde Software Corporation System Firmware and Platform",
                                  "Generic USB Audio Devices Manufacturer (Standard Drivers)",
                                  "Advanced Micro Devices, Inc. Chipset and Power Management",
                                  "Qualified Wireless Peripheral Solutions GmbH & Co. KG"};
struct DeviceClass {
  const char* name;
  const char* guid;
};
// Indexed by i % 7 like kProviders, so each provider always comes with the same device class.
const DeviceClass kClasses[] = {
    {"System", "{4d36e97d-e325-11ce-bfc1-08002be10318}"},
    {"Net", "{4d36e972-e325-11ce-bfc1-08002be10318}"},
    {"Ports", "{4d36e978-e325-11ce-bfc1-08002be10318}"},
    {"MEDIA", "{4d36e96c-e325-11ce-bfc1-08002be10318}"},
    {"Modem", "{4d36e96d-e325-11ce-bfc1-08002be10318}"},
    {"Extension", "{e2f84ce7-8efa-411c-aa69-97454ca4cb57}"},
    {"SoftwareComponent", "{5c4c3332-344d-483c-8739-259e934c9cc8}"},
};
const char* const kOtherInfNames[] = {
    "netwlan_wireless_adapter", "hdaudio_bus_extension", "iastorvd_storage_controller",
    "usbxhci_host_controller", "acpibridge_platform", "btfilter_bluetooth_radio",
    "igdlh64_graphics_display", "sdbus_card_reader", "rtkfilter_audio_effects",
    "camerasensor_front_ir"};
const char* const kBuiltInNames[] = {"vqserial.inf", "vqfilter.inf", "vqmodem.inf", "vqlink.inf",
                                     "vqdiag.inf"};

}  // namespace

std::string GenerateEnumeration(int packages, int matchEvery) {
  std::vector<DriverPackage> store;
  store.reserve(static_cast<size_t>(packages));
  for (int i = 0; i < packages; ++i) {
    DriverPackage p;
    p.publishedName = "oem" + std::to_string(i + 1) + ".inf";
    // With matchEvery 40, packages 39, 79 and 119 match and get vqserial.inf, vqfilter.inf and
    // vqmodem.inf in turn, from (i / 40) % 5; a matchEvery of 0 skips the test, so nothing divides
    // by it.
    if (matchEvery > 0 && i % matchEvery == matchEvery - 1) {
      p.originalName = kBuiltInNames[(i / matchEvery) % 5];
    } else {
      // For i = 3 this gives usbxhci_host_controller_win10_x64_23757.inf, since 3 * 7919 = 23757.
      p.originalName =
          std::string(kOtherInfNames[i % 10]) + "_win10_x64_" + std::to_string(i * 7919 % 100000) + ".inf";
    }
    p.provider = kProviders[i % 7];
    const DeviceClass& c = kClasses[i % 7];
    p.className = c.name;
    p.classGuid = c.guid;
    // For i = 0: 01/10/2015 10.0.1000.0; the month stays 1 to 9, so the leading 0 always makes two
    // digits.
    p.version = "0" + std::to_string(1 + i % 9) + "/" + std::to_string(10 + i % 18) + "/20" +
                std::to_string(15 + i % 10) + " " + std::to_string(10 + i % 22) + "." +
                std::to_string(i % 100) + "." + std::to_string(1000 + i % 9000) + "." +
                std::to_string(i % 5000);
    p.signer = "Microsoft Windows Hardware Compatibility Publisher";
    store.push_back(std::move(p));
  }
  return EnumerationText(store);
}

std::string GenerateBulkText(size_t bytes) {
  const std::string block = GenerateEnumeration(1000);
  std::string text;
  text.reserve(bytes);
  while (text.size() < bytes) text.append(block, 0, std::min(block.size(), bytes - text.size()));
  return text;
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteWholeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The stream state after the write, so a file that cannot be opened also gives false.
  return static_cast<bool>(out);
}

pid_t StartProgram(const std::vector<std::string>& argv, int in, int out) {
  std::vector<char*> args;
  // posix_spawnp takes char* const[]; the pointers stay valid while `argv` lives, and the trailing
  // nullptr ends the list.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (in >= 0) {
    posix_spawn_file_actions_adddup2(&actions, in, 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  if (out >= 0) {
    posix_spawn_file_actions_adddup2(&actions, out, 1);
    posix_spawn_file_actions_adddup2(&actions, out, 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // File actions run in order: descriptor 1 is opened on the null device first, then copied onto
    // 2.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  }
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

int WaitProgram(pid_t pid) {
  if (pid < 0) return -1;
  int status = 0;
  pid_t got;
  do {
    got = waitpid(pid, &status, 0);
  } while (got < 0 && errno == EINTR);
  if (got != pid) return -1;
  // A child ended by a signal gives 128 plus its number, as shells report it: SIGKILL (9) gives
  // 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int RunProgram(const std::vector<std::string>& argv) { return WaitProgram(StartProgram(argv)); }

void BuildTree(const std::string& root) {
  namespace fs = std::filesystem;
  for (int f = 0; f < kTreeFolders; ++f) {
    const fs::path folder = fs::path(root) / ("folder" + std::to_string(f));
    // create_directories also makes `root` and any missing parents; the tree holds 1 000 * 100 =
    // 100 000 files.
    fs::create_directories(folder);
    for (int i = 0; i < kTreeFilesPerFolder; ++i) {
      std::ofstream(folder / ("file" + std::to_string(i) + ".dat")) << "some bytes of file " << i;
    }
  }
}

// The command line is ignored. Output is appended to, not replaced; with a path, each byte is
// widened on its own into the quoted cat command.
bool TextRunner::Capture(WString, AString& output) {
  if (path.empty()) {
    output += text;
    return true;
  }
  WString line = u"cat \"";
  for (const char c : path) line.push_back(static_cast<unsigned char>(c));  // ASCII paths
  return RunCommandCapture(line + u"\"", output);
}

void TimerWindow::SetTimer(unsigned, unsigned) {
  std::lock_guard<std::mutex> lock(mutex_);
  // id and milliseconds are ignored, and arming twice before a wait counts once.
  set_ = true;
  armed_.notify_all();
}

void TimerWindow::WaitForTimer() {
  std::unique_lock<std::mutex> lock(mutex_);
  // The predicate covers a timer armed before this call and spurious wake-ups; clearing the flag
  // makes the next call wait for a new arming.
  armed_.wait(lock, [this] { return set_; });
  set_ = false;
}
