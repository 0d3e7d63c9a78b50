// Linux console window: how the run was ended.
#pragma once

// The signal (SIGINT or SIGTERM) that closed the window, 0 when none did.
int ConsoleCloseSignal();
