// The operating-system services that the planner and the sequencer use,
// gathered so that tests can hand in fakes.
#pragma once

class CodePage;
class CommandRunner;
class FileSystem;
class ProcessControl;
class ProfileReader;

struct Platform {
  CommandRunner& runner;
  const CodePage& codePage;
  FileSystem& fileSystem;
  ProfileReader& profile;
  ProcessControl& process;
};

// The real services of the running system.
Platform SystemPlatform();
