/*
 * Builds one Platform from the system's command runner, code page, file system, profile reader and
 * process control.
 */
#include "plan/profile.h"
#include "sys/filesystem.h"
#include "sys/codepage.h"
#include "sys/platform.h"
#include "sys/process.h"
#include "sys/runner.h"

Platform SystemPlatform() {
  return Platform{SystemCommandRunner(), SystemCodePage(), SystemFileSystem(),
                  SystemProfileReader(), SystemProcessControl()};
}
