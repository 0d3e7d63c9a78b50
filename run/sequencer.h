// The uninstall steps, one per tick of the step timer.
#pragma once

#include <cstdint>

#include "sys/window.h"
#include "sys/platform.h"
#include "sys/strings.h"

// The service commands started, in this order, at the start of every step.
extern const char* const kServiceCommands[6];

// Pause after each service command.
constexpr unsigned kServicePauseMilliseconds = 500;

// Shown when the last step of an interactive run is done.
extern const char16_t kCompletionMessage[];

// One step for a tick of timer `timerId`: stops and deletes the services,
// runs the next queued command and logs it, or, when the queue is empty,
// removes the configured paths and ends the run. Ticks of other timers are
// left alone.
void RunUninstallStep(uintptr_t timerId, UninstallWindow& window, const Platform& platform);
