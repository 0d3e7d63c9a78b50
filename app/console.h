// Linux console window: how the run ends.
//
// The first SIGINT, SIGTERM or SIGHUP is a close request: the step under way
// finishes and no step follows it. A second one ends the process at once
// with 128 + that signal, also while a step waits for a command that never
// ends or while planning runs. Once the run has finished its work, signals
// no longer change its exit status.
#pragma once

// Marks the run as finished, unless a close request came first. True when
// it did not: the completion message may be shown and the exit status is 0.
bool ConsoleMarkFinished();

// The exit status of the run: 0 once it has finished, 128 + the signal that
// closed it otherwise (0 when none did).
int ConsoleExitStatus();
