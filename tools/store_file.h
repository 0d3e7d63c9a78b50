// Reading and rewriting the stand-in store file (format in driver_store.h).
#pragma once

#include <string>

#include "tools/driver_store.h"

// Environment variable that names the store file.
constexpr const char* kStoreVariable = "TORVANE_STANDIN_STORE";

// Reads the store file at `path` (UTF-8); a missing file is an empty store.
bool LoadStore(const std::string& path, DriverStore& store, std::string& error);

// Writes the store to a temporary file beside `path` and puts it in place of
// the old one, so that a reader never sees half a store.
bool SaveStore(const std::string& path, const DriverStore& store, std::string& error);
