// The system folder of the Wine prefix that the Windows tests run in: the
// only place the program starts a tool from, so the tests put the programs
// it is to start there.
#pragma once

#include <filesystem>
#include <string>

// Copies `program` into the system folder as `fileName` (replacing what is
// there, unless it already holds the same bytes). Refuses, and returns false,
// outside Wine: a test never writes into a real Windows system folder.
bool InstallInSystemFolder(const std::filesystem::path& program, const std::wstring& fileName);

// Installs the stand-in pnputil, net and sc (tools/) into the system folder;
// false when one of them could not be installed.
bool InstallStandInsInSystemFolder();
