/*
 * Runs a list of schema statements once per connection and then skips it while the database
 * vouches for its key.
 */
#include "store/schema.h"

#include "store/database.h"
#include "store/statement.h"

namespace store {

bool EnsureSchema(Database& db, std::initializer_list<const char*> statements) {
  const void* key = statements.size() ? *statements.begin() : nullptr;
  if (db.SchemaStands(key)) return true;
  for (const char* sql : statements) {
    Statement statement(db, sql);
    while (statement.Next()) {
    }
    // Each statement is stepped to its end first, so its result code is final.
    if (statement.ResultCode() != 0) return false;
  }
  db.NoteSchema(key);
  return true;
}

}  // namespace store
