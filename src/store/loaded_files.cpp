#include "store/loaded_files.h"

#include "platform/text_format.h"
#include "store/database.h"
#include "store/schema.h"

namespace store {

bool EnsureLoadedFilesTable(Database& db) {
  return RunUntilFailure(db, {"CREATE TABLE IF NOT EXISTS LoadedFiles ( filename TEXT NOT NULL "
                              "PRIMARY KEY, loadtime INTEGER NOT NULL ) "});
}

// The identity is quoted, so one with a quote can be recorded like any other.
std::optional<bool> IsFileLoaded(Database& db, const std::string& identity) {
  QueryResult loaded = db.Query(platform::Format(
      "SELECT COUNT(*) AS alreadyLoaded FROM LoadedFiles WHERE filename='%s'", SqlQuote(identity)));
  if (loaded.size() != 1) return std::nullopt;
  return loaded[0]["alreadyLoaded"] != "0";
}

WriteResult RecordLoadedFile(Database& db, const std::string& identity, int64_t now) {
  return db.Write(
      platform::Format("INSERT INTO LoadedFiles (filename,loadtime) VALUES ('%s','%lld')",
                       SqlQuote(identity), static_cast<long long>(now)));
}

}  // namespace store
