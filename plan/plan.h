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

// Enumerates the driver store, reads the configuration file beside the
// program (or takes the built-in names when there is none) and queues one
// delete command per matching record in g_arrCommands. When the program's
// own folder is unknown (ConfigFilePath), nothing is enumerated, read or
// queued. Its last act starts a thread that arms the step timer.
void BuildUninstallPlan(UninstallWindow& window, const Platform& platform);

// Whether `infName` stands in `record` as a whole INF file name: preceded by
// the record's start, a blank, ':' or a character beyond ASCII (the end of a
// label in another script), and followed by the record's end, a blank or the
// start of the next line's label (an ASCII capital or a character beyond
// ASCII), the boundaries of the published name. Case-sensitive. So
// "vqlink.inf" is not found in "xvqlink.inf", "old_vqlink.inf" or
// "vqlink.inf.bak", and a name without a stem (".inf") is found nowhere.
bool HoldsInfName(const WString& record, const WString& infName);

// Queues one "pnputil /delete-driver oemN.inf /uninstall /force" command for
// every record of g_arrDriverRecords that holds `infName` (HoldsInfName), in
// record order.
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
