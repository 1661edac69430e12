#include "store/database.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/folders.h"
#include "platform/text.h"
#include "platform/text_format.h"
#include "platform/trace.h"
#include "platform/unique_fd.h"
#include "store/message_copy.h"
#include "store/statement.h"

namespace store {
namespace {

constexpr const char* kDatabaseFileName = "murmex.dat";

std::string Text(const unsigned char* text) {
  return text ? reinterpret_cast<const char*>(text) : "";
}

// Whether the statement's text begins with the keyword (in any case), after white space.
bool BeginsWith(const char* sql, std::string_view keyword) {
  if (!sql) return false;
  while (*sql == ' ' || (*sql >= '\t' && *sql <= '\r')) ++sql;
  return strncasecmp(sql, keyword.data(), keyword.size()) == 0;
}

// Why the file system refuses to open `path` for writing; "" when it does not. SQLite's text
// ("unable to open database file") does not tell a full disk from a missing folder, and the
// system error it keeps is that of its read-only retry.
std::string OpenFailure(const std::string& path) {
  bool existed = access(path.c_str(), F_OK) == 0;
  platform::UniqueFd fd(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
  if (!fd.Valid()) return std::strerror(errno);
  fd.Reset();
  if (!existed) unlink(path.c_str());
  return {};
}

// SQLite's text of why the file could not be opened or locked, with the system's reason.
std::string OpeningCause(sqlite3* connection, bool opened, bool inUse, const std::string& path) {
  if (!connection) return "out of memory";
  std::string cause = sqlite3_errmsg(connection);
  std::string system = opened ? std::string() : OpenFailure(path);
  if (int error = sqlite3_system_errno(connection); system.empty() && error && !inUse)
    system = std::strerror(error);
  return system.empty() ? cause : cause + " (" + system + ")";
}

}  // namespace

StorageException::StorageException(const std::string& cause, bool inUse)
    : std::runtime_error(platform::Format("Unable to lock database file: %s", cause)),
      cause_(cause),
      inUse_(inUse) {}

WriteResult WriteResult::Failure(std::string error) {
  WriteResult result;
  result.error_ = error.empty() ? "unknown error" : std::move(error);
  return result;
}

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
    int code = connection_ ? sqlite3_errcode(connection_) & 0xff : SQLITE_NOMEM;
    bool inUse = code == SQLITE_BUSY || code == SQLITE_LOCKED;
    std::string cause = OpeningCause(connection_, rc == SQLITE_OK, inUse, Path());
    if (rc != SQLITE_OK) platform::Trace("Unable to open database file: " + Path() + ": " + cause);
    Close();
    throw StorageException(cause, inUse);
  }
  sqlite3_set_authorizer(connection_, &Database::Authorize, this);
}

Database::~Database() { Close(); }

void Database::Close() {
  keptMessages_.reset();
  ensured_.clear();
  ++rollbacks_;  // what was not committed is gone
  // A statement left unfinalized would keep the closed connection, and with it the file's lock,
  // alive.
  for (auto& [sql, kept] : statements_) sqlite3_finalize(kept.statement);
  statements_.clear();
  byAddress_.clear();
  if (connection_) sqlite3_close_v2(connection_);
  connection_ = nullptr;
}

void Database::KeepMessages(std::unique_ptr<MessageCopy> copy) { keptMessages_ = std::move(copy); }

int Database::Authorize(void* self, int action, const char* first, const char* second,
                        const char*, const char*) {
  auto* db = static_cast<Database*>(self);
  if (!db->capturing_) return SQLITE_OK;  // compiled again inside sqlite3_step: already noted
  const char* table = nullptr;
  switch (action) {
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
    case SQLITE_DROP_TABLE:
    case SQLITE_DROP_TEMP_TABLE:
      table = first;
      break;
    case SQLITE_ALTER_TABLE:
      table = second;
      break;
    default:
      return SQLITE_OK;
  }
  if (!table) return SQLITE_OK;
  std::string name = platform::ToLowerAscii(table);
  auto slot = db->tableSlots_.find(name);
  if (slot == db->tableSlots_.end()) {
    slot = db->tableSlots_.emplace(std::move(name), db->tableWrites_.size()).first;
    db->tableWrites_.push_back(0);
  }
  std::vector<size_t>& writes = *db->capturing_;
  auto note = [&writes](size_t index) {
    if (std::find(writes.begin(), writes.end(), index) == writes.end()) writes.push_back(index);
  };
  note(slot->second);
  // Every DROP and ALTER deletes or updates rows of the schema table; a CREATE only adds some.
  if ((action == SQLITE_DELETE || action == SQLITE_UPDATE) &&
      (slot->first == "sqlite_master" || slot->first == "sqlite_temp_master"))
    note(kSchemaSlot);
  return SQLITE_OK;
}

int Database::Compile(std::string_view sql, sqlite3_stmt** statement, const char** tail,
                      std::vector<size_t>& writes) {
  writes.clear();
  capturing_ = &writes;
  int rc = sqlite3_prepare_v2(connection_, sql.data(), static_cast<int>(sql.size()), statement,
                              tail);
  capturing_ = nullptr;
  return rc;
}

void Database::CountWrites(const std::vector<size_t>& writes) {
  for (size_t slot : writes) ++tableWrites_[slot];
}

uint64_t Database::WriteCount(std::string_view table) const {
  auto slot = tableSlots_.find(platform::ToLowerAscii(table));
  return rollbacks_ + (slot == tableSlots_.end() ? 0 : tableWrites_[slot->second]);
}

int64_t Database::DataVersion() {
  Statement version(*this, "PRAGMA data_version");
  return version.Next() ? version.Int64(0) : -1;
}

bool Database::SchemaStands(const void* key) const {
  if (!connection_ || sqlite3_get_autocommit(connection_)) return false;  // not under the lock
  auto noted = ensured_.find(key);
  return noted != ensured_.end() && noted->second == SchemaEpoch();
}

void Database::NoteSchema(const void* key) {
  if (connection_) ensured_[key] = SchemaEpoch();
}

int64_t Database::LastInsertRowid() const {
  return connection_ ? sqlite3_last_insert_rowid(connection_) : 0;
}

Database::Kept* Database::FindKept(std::string_view sql) {
  // The address is only a hint: the text there is compared, as it may have changed.
  if (auto hint = byAddress_.find(sql.data()); hint != byAddress_.end() && *hint->second.first == sql)
    return hint->second.second;
  auto found = statements_.find(sql);
  if (found == statements_.end()) return nullptr;
  if (byAddress_.size() > 2 * statements_.size() + 64) byAddress_.clear();  // texts made on the spot
  byAddress_[sql.data()] = {&found->first, &found->second};
  return &found->second;
}

sqlite3_stmt* Database::Acquire(std::string_view sql, Kept*& kept, int& rc,
                                std::vector<size_t>& writes) {
  Kept* found = FindKept(sql);
  if (found && !found->inUse) {
    rc = SQLITE_OK;
    kept = found;
    kept->inUse = true;
    return kept->statement;
  }
  sqlite3_stmt* statement = nullptr;
  rc = Compile(sql, &statement, nullptr, writes);
  kept = nullptr;
  if (statement && !found) {
    auto entry = statements_.emplace(std::string(sql), Kept{statement, true, writes}).first;
    kept = &entry->second;
    byAddress_[sql.data()] = {&entry->first, kept};
  }
  return statement;
}

void Database::Release(sqlite3_stmt* statement, Kept* kept) {
  if (kept)
    kept->inUse = false;
  else
    sqlite3_finalize(statement);
}

void Database::Failed(const std::string& sql, const std::string& error, bool wasInTransaction) {
  lastError_ = error;
  platform::Trace("SQL error: " + lastError_ + " in: " + sql);
  // After SQLITE_FULL or an I/O error SQLite may roll the whole transaction back. The lock is
  // taken again at once, so that later statements do not commit one by one unlocked.
  if (wasInTransaction && sqlite3_get_autocommit(connection_)) {
    ++rollbacks_;
    Execute("BEGIN EXCLUSIVE", nullptr);
  }
}

Database& Database::Instance() {
  static std::unique_ptr<Database> instance;
  if (!instance) instance = std::make_unique<Database>(kDatabaseFileName, true);
  return *instance;
}

int Database::Execute(const std::string& sql, QueryResult* rows) {
  const char* next = sql.c_str();
  const char* end = next + sql.size();
  bool inTransaction = !sqlite3_get_autocommit(connection_);
  int rc = SQLITE_OK;
  std::vector<size_t> writes;
  while (rc == SQLITE_OK && next < end) {
    sqlite3_stmt* statement = nullptr;
    rc = Compile(std::string_view(next, end - next), &statement, &next, writes);
    if (rc != SQLITE_OK || !statement) break;  // an error, or only white space or comments left
    CountWrites(writes);
    bool wasInTransaction = !sqlite3_get_autocommit(connection_);
    // A rollback may undo any write; a COMMIT that ends the transaction changes nothing.
    const char* text = sqlite3_sql(statement);
    bool rollback = BeginsWith(text, "ROLLBACK");
    bool commit = BeginsWith(text, "COMMIT") || BeginsWith(text, "END");
    if (BeginsWith(text, "BEGIN")) ++locks_;  // another process may have changed the file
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
    if (rollback || (wasInTransaction && sqlite3_get_autocommit(connection_) && !commit))
      ++rollbacks_;
    if (rc == SQLITE_DONE) rc = SQLITE_OK;
  }
  if (rc != SQLITE_OK) Failed(sql, sqlite3_errmsg(connection_), inTransaction);
  return rc;
}

WriteResult Database::Write(const std::string& sql) {
  if (!connection_ || Execute(sql, nullptr) == SQLITE_OK) return {};
  return LastFailure();
}

WriteResult Database::LastFailure() const {
  return WriteResult::Failure(connection_ ? lastError_ : "the message store is not open");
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

WriteResult Database::CommitAndRelock() {
  if (!connection_) return {};
  // After a failed re-lock the connection runs in autocommit mode with nothing to commit; the
  // lock is taken again here instead of failing on COMMIT for the rest of the run.
  if (!sqlite3_get_autocommit(connection_) && Execute("COMMIT", nullptr) != SQLITE_OK)
    return LastFailure();
  Execute("BEGIN EXCLUSIVE", nullptr);
  return {};
}

WriteResult Database::Transaction(const std::function<WriteResult()>& work) {
  WriteResult result = BeginTransaction();  // what was pending is not part of this transaction
  if (!result) return result;
  return EndTransaction(work());
}

WriteResult Database::EndTransaction(WriteResult work) {
  if (work) work = CommitAndRelock();
  if (!work && connection_) RollbackAndRelock();
  return work;
}

void Database::RollbackAndRelock() {
  if (!sqlite3_get_autocommit(connection_)) Execute("ROLLBACK", nullptr);
  if (sqlite3_get_autocommit(connection_)) Execute("BEGIN EXCLUSIVE", nullptr);
}

void Database::DestroyFile() {
  if (connection_ && Execute("ROLLBACK", nullptr) == SQLITE_OK)
    Execute("BEGIN EXCLUSIVE", nullptr);
  bool hadFile = connection_ != nullptr;
  Close();
  if (hadFile) unlink(Path().c_str());
}

std::string Database::NextId(const std::string& column, const std::string& table) {
  std::string sql = platform::Format("SELECT MAX(%s)+1 AS NEXT FROM %s", column, table);
  Statement max(*this, sql);
  std::string next = max.Next() ? max.Text(0) : std::string();
  while (max.Next()) {
  }
  if (max.ResultCode() != SQLITE_OK) return {};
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
