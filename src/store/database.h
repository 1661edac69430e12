#pragma once
// The program's one SQLite connection. The running program holds the file under an exclusive
// transaction from opening to exit, so no other process can read or write it; writes become
// durable only at CommitAndRelock, which commits and takes the lock again at once.
//
// SQL is built as text with quoted literals (SqlQuote) and run by Query; a failing statement
// goes to the diagnostic trace and yields no rows. Only opening throws. Used from the
// user-interface thread only.
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

struct sqlite3;

namespace store {

// Thrown only when the database cannot be opened and locked.
class StorageException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One result row: column name → value text (SQL NULL reads as "").
using Row = std::map<std::string, std::string>;
using QueryResult = std::vector<Row>;

class Database {
 public:
  // Opens `fileName` in the application-data folder (useAppData) or at the path `fileName` (a
  // bare name lies in the current folder), and
  // takes the exclusive lock. Throws StorageException ("Unable to lock database file: ...") when
  // the lock cannot be taken. When the application-data folder is unavailable the object exists
  // without a connection and every query returns no rows.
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

  // "COMMIT", and only when that succeeded "BEGIN EXCLUSIVE". When an earlier re-lock failed
  // (so there is no transaction to commit) it only takes the lock again.
  void CommitAndRelock();

  // Rolls back, closes the connection and deletes the file; the object stays without a
  // connection. Uncommitted changes are lost. Without a connection nothing is deleted.
  void DestroyFile();

  // MAX(column)+1 over the table as text; "1" for an empty table, "" when the query fails.
  std::string NextId(const std::string& column, const std::string& table);

  bool IsOpen() const { return connection_ != nullptr; }
  const std::string& FileName() const { return fileName_; }
  const std::string& Directory() const { return directory_; }
  std::string Path() const { return directory_ + "/" + fileName_; }

 private:
  int Execute(const std::string& sql, QueryResult* rows);
  void Close();

  sqlite3* connection_ = nullptr;
  std::string fileName_;
  std::string directory_ = ".";
};

// `text` with every single quote doubled, for a literal between single quotes in SQL.
std::string SqlQuote(const std::string& text);

}  // namespace store
