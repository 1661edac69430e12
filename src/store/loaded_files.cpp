#include "store/loaded_files.h"

#include "platform/text_format.h"
#include "store/database.h"
#include "store/schema.h"
#include "store/statement.h"

namespace store {

bool EnsureLoadedFilesTable(Database& db) {
  return EnsureSchema(db, {"CREATE TABLE IF NOT EXISTS LoadedFiles ( filename TEXT NOT NULL "
                              "PRIMARY KEY, loadtime INTEGER NOT NULL ) "});
}

// The identity is quoted, so one with a quote can be recorded like any other.
std::optional<bool> IsFileLoaded(Database& db, const std::string& identity) {
  Statement count(db, "SELECT COUNT(*) AS alreadyLoaded FROM LoadedFiles WHERE filename=?");
  count.Bind(identity);
  if (!count.Next()) return std::nullopt;
  bool loaded = count.Text(0) != "0";
  if (count.Next()) return std::nullopt;  // never more than the one row of a count
  return loaded;
}

WriteResult RecordLoadedFile(Database& db, const std::string& identity, int64_t now) {
  // The time goes in as a quoted literal would: text, which the column stores as a number.
  std::string time = std::to_string(now);
  return Statement(db, "INSERT INTO LoadedFiles (filename,loadtime) VALUES (?,?)")
      .Bind(identity)
      .Bind(time)
      .Run();
}

}  // namespace store
