// The driver inventory and the queue of delete commands built from it.
#pragma once

#include "sys/window.h"
#include "sys/codepage.h"
#include "sys/platform.h"
#include "sys/strings.h"

// The INF names removed when there is no configuration file, in this order.
extern const char16_t* const kBuiltInInfNames[5];

// Timer that drives the uninstall steps, and its interval.
constexpr unsigned kStepTimerId = 1;
constexpr unsigned kStepTimerMilliseconds = 40;

// Enumerates the driver store, reads the configuration file (or takes the
// built-in names) and queues one delete command per matching record in
// g_arrCommands. Its last act starts a thread that arms the step timer.
void BuildUninstallPlan(UninstallWindow& window, const Platform& platform);

// Queues one "pnputil /delete-driver oemN.inf /uninstall /force" command for
// every record of g_arrDriverRecords that contains `infName`, in record order.
void QueueDriverDelete(WString infName);

// The published number of a record ("12" for a record that begins with
// "Published Name: oem12.inf"), or "" when the record gives none that is
// safe to act on: the published name must be exactly "oem", ASCII digits and
// ".inf", standing before the record's first '.' and followed by a blank, the
// next line or the record's end, and the record must hold no other name of
// that shape.
WString PublishedNumber(const WString& record);

// Body of the one-shot thread: arms the step timer of `window`, then ends.
void TimerStartThread(UninstallWindow* window);
