#pragma once
// Creating a repository's tables on demand. User-interface thread only, like the database.
#include <initializer_list>

namespace store {

class Database;

// Runs the statements in order; false at the first whose result code is not 0 (the rest are
// not run).
bool RunUntilFailure(Database& db, std::initializer_list<const char*> statements);

}  // namespace store
