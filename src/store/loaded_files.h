#pragma once
// The registration files already imported, by their identity, so that none is imported twice.
#include <cstdint>
#include <optional>
#include <string>

#include "store/database.h"

namespace store {

// Creates the table when missing; false when it cannot be created.
bool EnsureLoadedFilesTable(Database& db);

// Whether a file of that identity was imported; nothing when the store cannot tell.
std::optional<bool> IsFileLoaded(Database& db, const std::string& identity);

// Records the file's identity with the time of its import. Does not commit.
[[nodiscard]] WriteResult RecordLoadedFile(Database& db, const std::string& identity, int64_t now);

}  // namespace store
