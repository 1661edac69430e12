#include "store/schema.h"

#include <string>

#include "store/database.h"
#include "store/statement.h"

namespace store {

bool RunUntilFailure(Database& db, std::initializer_list<const char*> statements) {
  for (const char* sql : statements) {
    Statement statement(db, sql);
    while (statement.Next()) {
    }
    if (statement.ResultCode() != 0) return false;
  }
  return true;
}

}  // namespace store
