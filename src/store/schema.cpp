#include "store/schema.h"

#include <string>

#include "store/database.h"

namespace store {

bool RunUntilFailure(Database& db, std::initializer_list<const char*> statements) {
  for (const char* statement : statements) {
    int rc = 0;
    db.Query(statement, &rc);
    if (rc != 0) return false;
  }
  return true;
}

}  // namespace store
