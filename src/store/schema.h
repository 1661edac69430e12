#pragma once
// Creating a repository's tables on demand. User-interface thread only, like the database.
#include <initializer_list>

namespace store {

class Database;

// Runs the CREATE ... IF NOT EXISTS statements in order; false at the first whose result code
// is not 0 (the rest are not run). Every save ensures its tables first, so once the statements
// have all run they are skipped for as long as the database vouches that their tables still
// stand (Database::SchemaStands). `statements` is a list of literals: the first one's address
// tells the lists apart.
bool EnsureSchema(Database& db, std::initializer_list<const char*> statements);

}  // namespace store
