#include "store/database.h"

#include <sqlite3.h>
#include <unistd.h>

#include "platform/folders.h"
#include "platform/text_format.h"
#include "platform/trace.h"

namespace store {
namespace {

constexpr const char* kDatabaseFileName = "murmex.dat";

std::string Text(const unsigned char* text) {
  return text ? reinterpret_cast<const char*>(text) : "";
}

}  // namespace

Database::Database(const std::string& fileName, bool useAppData) : fileName_(fileName) {
  if (useAppData) {
    directory_ = platform::AppDataDirectory();
    if (directory_.size() < 3) return;  // no folder to keep the file in: run without a store
  } else if (size_t slash = fileName.find_last_of('/'); slash != std::string::npos) {
    directory_ = slash == 0 ? "/" : fileName.substr(0, slash);
    fileName_ = fileName.substr(slash + 1);
  }
  // One thread uses the connection at a time, so SQLite's per-connection mutex is not needed.
  int rc = sqlite3_open_v2(Path().c_str(), &connection_,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK || sqlite3_exec(connection_, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr)) {
    std::string error = connection_ ? sqlite3_errmsg(connection_) : "out of memory";
    if (rc != SQLITE_OK) platform::Trace("Unable to open database file: " + Path() + ": " + error);
    Close();
    throw StorageException(platform::Format("Unable to lock database file: %s", error));
  }
}

Database::~Database() { Close(); }

void Database::Close() {
  if (connection_) sqlite3_close_v2(connection_);
  connection_ = nullptr;
}

Database& Database::Instance() {
  static std::unique_ptr<Database> instance;
  if (!instance) instance = std::make_unique<Database>(kDatabaseFileName, true);
  return *instance;
}

int Database::Execute(const std::string& sql, QueryResult* rows) {
  const char* next = sql.c_str();
  const char* end = next + sql.size();
  int rc = SQLITE_OK;
  while (rc == SQLITE_OK && next < end) {
    sqlite3_stmt* statement = nullptr;
    rc = sqlite3_prepare_v2(connection_, next, static_cast<int>(end - next), &statement, &next);
    if (rc != SQLITE_OK || !statement) break;  // an error, or only white space or comments left
    std::vector<std::string> names;  // the statement's column names, read once
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
      if (!rows) continue;
      if (names.empty()) {
        for (int c = 0; c < sqlite3_column_count(statement); ++c) {
          const char* name = sqlite3_column_name(statement, c);
          names.emplace_back(name ? name : "");
        }
      }
      Row& row = rows->emplace_back();
      for (size_t c = 0; c < names.size(); ++c)
        row.insert_or_assign(names[c], Text(sqlite3_column_text(statement, static_cast<int>(c))));
    }
    sqlite3_finalize(statement);
    if (rc == SQLITE_DONE) rc = SQLITE_OK;
  }
  if (rc != SQLITE_OK)
    platform::Trace(std::string("SQL error: ") + sqlite3_errmsg(connection_) + " in: " + sql);
  return rc;
}

QueryResult& Database::Query(const std::string& sql, QueryResult& rows, int* resultCode) {
  if (!connection_) return rows;
  int rc = Execute(sql, &rows);
  if (resultCode) *resultCode = rc;
  return rows;
}

QueryResult Database::Query(const std::string& sql, int* resultCode) {
  QueryResult rows;
  Query(sql, rows, resultCode);
  return rows;
}

void Database::CommitAndRelock() {
  if (!connection_) return;
  // After a failed re-lock the connection runs in autocommit mode with nothing to commit; the
  // lock is taken again here instead of failing on COMMIT for the rest of the run.
  if (sqlite3_get_autocommit(connection_) || Execute("COMMIT", nullptr) == SQLITE_OK)
    Execute("BEGIN EXCLUSIVE", nullptr);
}

void Database::DestroyFile() {
  if (connection_ && Execute("ROLLBACK", nullptr) == SQLITE_OK)
    Execute("BEGIN EXCLUSIVE", nullptr);
  bool hadFile = connection_ != nullptr;
  Close();
  if (hadFile) unlink(Path().c_str());
}

std::string Database::NextId(const std::string& column, const std::string& table) {
  int rc = SQLITE_OK;
  QueryResult rows =
      Query(platform::Format("SELECT MAX(%s)+1 AS NEXT FROM %s", column, table), &rc);
  if (rc != SQLITE_OK) return {};
  std::string next = rows.empty() ? "" : rows.front()["NEXT"];
  return next.empty() ? "1" : next;
}

std::string SqlQuote(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 2);
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out;
}

}  // namespace store
