// Cutting a command line into words where programs start from an argument
// vector: blanks (space, tab) separate words; a stretch in double quotes is
// part of one word, without its quotes. Nothing else is special.
#pragma once

#include <string>
#include <string_view>
#include <vector>

std::vector<std::string> SplitCommandWords(std::string_view commandLine);

// The file that the system folder must hold for the program named by the
// first word of `commandLine`: that word, with ".exe" added when it has no
// extension ("pnputil" -> "pnputil.exe"). Empty when the first word is not a
// bare file name (empty, "." or "..", a drive or folder in it, a character
// that no file name holds, a closing dot or blank): such a word names no
// program of the system folder, and nothing else is ever looked up.
std::string SystemProgramFileName(std::string_view commandLine);

// The folders of a PATH value that a bare program name is looked up in, in
// order: the absolute ones only. An empty entry (a leading, doubled or
// closing colon) or a relative one (".", "bin") would name the working
// folder or a folder below it, which is wherever the program was started
// from: such entries are skipped.
std::vector<std::string> AbsoluteSearchFolders(std::string_view pathValue);
