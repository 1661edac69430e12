#pragma once
// The program's one SQLite connection. The running program holds the file under an exclusive
// transaction from opening to exit, so no other process can read or write it; writes become
// durable only at CommitAndRelock, which commits and takes the lock again at once.
//
// The repositories run their statements as Statements (statement.h): compiled once, kept here
// for the connection's life, with their values bound. Query runs SQL text as it comes, for
// statements made up on the spot. A failing statement goes to the diagnostic trace and yields no
// rows. Writes and commits answer with a WriteResult that carries SQLite's text of a failure.
// Only opening throws. Used from the user-interface thread only.
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace store {

class MessageCopy;

// Thrown only when the database cannot be opened and locked. Its text is "Unable to lock database
// file: " and the cause; the cause alone is kept as well.
class StorageException : public std::runtime_error {
 public:
  StorageException(const std::string& cause, bool inUse);
  // SQLite's text of what went wrong, with the system's text when the file system refused.
  const std::string& Cause() const { return cause_; }
  // Another process holds the file's lock; any other cause (a full disk, a folder that cannot
  // hold the file) is not a matter of waiting.
  bool InUse() const { return inUse_; }

 private:
  std::string cause_;
  bool inUse_;
};

// The outcome of a write or a commit: a success, or SQLite's text of the failure.
class WriteResult {
 public:
  WriteResult() = default;
  static WriteResult Failure(std::string error);
  bool Ok() const { return error_.empty(); }
  explicit operator bool() const { return Ok(); }
  const std::string& Error() const { return error_; }

 private:
  std::string error_;
};

// One result row: column name → value text (SQL NULL reads as "").
using Row = std::map<std::string, std::string>;
using QueryResult = std::vector<Row>;

class Database {
 public:
  // Opens `fileName` in the application-data folder (useAppData) or at the path `fileName` (a
  // bare name lies in the current folder), and takes the exclusive lock. Throws StorageException
  // ("Unable to lock database file: ...") when the file cannot be opened or locked. When the
  // application-data folder is unavailable the object exists without a connection and every
  // query returns no rows.
  Database(const std::string& fileName, bool useAppData);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // The program's own database "murmex.dat" in the application-data folder, opened on first
  // use; when opening throws, the next call tries again.
  static Database& Instance();

  // Runs every statement of `sql`, appending one row per result row to `rows`, and returns
  // `rows`. Without a connection it does nothing and leaves `resultCode` untouched; otherwise
  // `resultCode` (when given) receives SQLite's result code (0 on success). On an error the rows
  // gathered so far stay.
  QueryResult& Query(const std::string& sql, QueryResult& rows, int* resultCode = nullptr);
  // The same, returning the rows.
  QueryResult Query(const std::string& sql, int* resultCode = nullptr);

  // Runs one statement that changes the store. Without a connection it does nothing and
  // succeeds, as Query returns no rows then.
  [[nodiscard]] WriteResult Write(const std::string& sql);
  // The failure of the last statement that failed (for callers that learnt of it as a bool).
  WriteResult LastFailure() const;

  // "COMMIT", and only when that succeeded "BEGIN EXCLUSIVE"; the result is the commit's. When
  // an earlier re-lock failed (so there is no transaction to commit) it only takes the lock again.
  WriteResult CommitAndRelock();

  // Runs `work` as a transaction of its own: what was pending is committed first, then `work`'s
  // writes are committed together, or, when `work` or its commit fails, all rolled back. The
  // lock is held again afterwards. When `work` throws, its writes stay pending like any other
  // write until the next commit.
  [[nodiscard]] WriteResult Transaction(const std::function<WriteResult()>& work);
  // The same transaction in two halves, for work that spans several steps of its caller:
  // BeginTransaction commits what was pending; EndTransaction commits the work when `work` (its
  // result) succeeded, else rolls it back, and returns the outcome.
  [[nodiscard]] WriteResult BeginTransaction() { return CommitAndRelock(); }
  [[nodiscard]] WriteResult EndTransaction(WriteResult work);

  // Rolls back, closes the connection and deletes the file; the object stays without a
  // connection. Uncommitted changes are lost. Without a connection nothing is deleted.
  void DestroyFile();

  // MAX(column)+1 over the table as text; "1" for an empty table, "" when the query fails.
  std::string NextId(const std::string& column, const std::string& table);

  // How many times the rows of `table` may have changed through this connection: every run of a
  // statement that writes the table (an INSERT, REPLACE, UPDATE or DELETE, or dropping or
  // altering it) counts, and so does every rollback, which may undo any of them.
  uint64_t WriteCount(std::string_view table) const;
  // SQLite's data version: it changes when another connection commits (which it can only while
  // this one does not hold its lock), never for this connection's own writes.
  int64_t DataVersion();
  // The row id of the row the last successful INSERT or REPLACE through this connection made.
  int64_t LastInsertRowid() const;

  // Whether the tables that the statements identified by `key` create were made (or found) under
  // the lock held now, with nothing since that could have taken one away: no statement that
  // dropped or altered anything, no rollback, no moment without the lock. NoteSchema records
  // that they just were.
  bool SchemaStands(const void* key) const;
  void NoteSchema(const void* key);

  // The copy of the message tables the message store keeps for the connection's life (null while
  // there is none); it goes when the connection closes.
  MessageCopy* KeptMessages() { return keptMessages_.get(); }
  void KeepMessages(std::unique_ptr<MessageCopy> copy);

  bool IsOpen() const { return connection_ != nullptr; }
  const std::string& FileName() const { return fileName_; }
  const std::string& Directory() const { return directory_; }
  std::string Path() const { return directory_ + "/" + fileName_; }

 private:
  friend class Statement;

  int Execute(const std::string& sql, QueryResult* rows);
  struct Kept {
    sqlite3_stmt* statement = nullptr;
    bool inUse = false;
    std::vector<size_t> writes;  // the tables it writes (see Compile)
  };
  // Compiles the first statement of `sql` as sqlite3_prepare_v2 does, noting in `writes` the
  // tables it writes (by their place in tableWrites_).
  int Compile(std::string_view sql, sqlite3_stmt** statement, const char** tail,
              std::vector<size_t>& writes);
  // SQLite's authorizer, called while a statement compiles: notes the tables it writes.
  static int Authorize(void* self, int action, const char* first, const char* second,
                       const char* database, const char* trigger);
  // A statement that writes these tables runs.
  void CountWrites(const std::vector<size_t>& writes);
  Kept* FindKept(std::string_view sql);
  // The kept statement of `sql`, compiled at its first use. When the kept one is in use already
  // (a statement run while another use of it steps through its rows) a new one is compiled for
  // this use alone (`kept` null, its tables in `writes`), finalized when it is given back. Null,
  // with SQLite's result code in `rc`, when it does not compile.
  sqlite3_stmt* Acquire(std::string_view sql, Kept*& kept, int& rc, std::vector<size_t>& writes);
  void Release(sqlite3_stmt* statement, Kept* kept);
  // A statement failed with SQLite's text `error`: traced with the statement's text, kept as
  // the last failure, and the lock taken again when the failure ended the transaction.
  void Failed(const std::string& sql, const std::string& error, bool wasInTransaction);
  // Discards the open transaction's writes and takes the lock again.
  void RollbackAndRelock();
  void Close();

  sqlite3* connection_ = nullptr;
  std::string fileName_;
  std::string directory_ = ".";
  std::string lastError_;  // SQLite's text of the last failed statement

  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
  };
  // Every statement compiled for a Statement, by its text; finalized before the connection closes.
  std::unordered_map<std::string, Kept, TextHash, std::equal_to<>> statements_;
  // The same entries by the address of the text they were last asked for with: the repositories
  // pass the same literal every time, so most look-ups need not hash the whole text.
  std::unordered_map<const char*, std::pair<const std::string*, Kept*>> byAddress_;

  // Writes per table (by lower-case name), and rollbacks, for WriteCount. Slot kSchemaSlot
  // counts the statements that drop or alter anything (they delete or update rows of the schema
  // table).
  std::unordered_map<std::string, size_t, TextHash, std::equal_to<>> tableSlots_;
  std::vector<uint64_t> tableWrites_ = {0};  // starts with kSchemaSlot
  uint64_t rollbacks_ = 0;
  std::vector<size_t>* capturing_ = nullptr;  // the tables of the statement being compiled
  static constexpr size_t kSchemaSlot = 0;
  uint64_t locks_ = 0;  // times the lock was taken again
  // What changes when a table may have gone: see SchemaStands.
  uint64_t SchemaEpoch() const { return rollbacks_ + locks_ + tableWrites_[kSchemaSlot]; }
  std::unordered_map<const void*, uint64_t> ensured_;  // key → SchemaEpoch when noted

  std::unique_ptr<MessageCopy> keptMessages_;
};

// `text` with every single quote doubled, for a literal between single quotes in SQL.
std::string SqlQuote(const std::string& text);

}  // namespace store
