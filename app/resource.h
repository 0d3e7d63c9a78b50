// Resource identifiers of the executable.
#pragma once

#define IDR_MANIFEST 1
#define IDD_TORVANE_UNINSTALL_DIALOG 102
#define IDR_MAINFRAME 128
#define IDC_EDIT_LOG 1000
