// Marks on real files that the removal has to clear or respect.
#pragma once

#include <filesystem>

// Read-only (Linux: no write permission for anyone); on Windows also hidden
// and system.
void Protect(const std::filesystem::path& file);

// True while the file still carries every mark that Protect gave it.
bool IsProtected(const std::filesystem::path& file);
