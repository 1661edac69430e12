#pragma once
// One statement of the program's connection, compiled at its first use and kept by the Database
// until the connection closes, so that a statement run for every message is parsed once per run
// instead of once per message. Its text holds a `?` for every value; the values are bound in
// order instead of being formatted into the text.
//
// A Statement is the statement in use: bind, then step through the rows (Next) or run it to its
// end (Run). It is reset when it goes out of scope, so it never holds a read lock or keeps a
// COMMIT from finishing. A failing statement is handled as Database::Query handles one: SQLite's
// text goes to the trace with the statement as it would read with its values written in as
// literals (text quoted with SqlQuote, numbers in decimal), and becomes the connection's last
// failure. Without a connection nothing runs: no rows, and writes succeed.
// User-interface thread only, like the database.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/database.h"

struct sqlite3_stmt;

namespace store {

class Statement {
 public:
  // `sql` is one statement; it must stay valid while the Statement lives.
  Statement(Database& db, std::string_view sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Binds the next `?`. Text is taken up to its first NUL character, as a literal made of it
  // would be; it must stay valid until the statement has run.
  Statement& Bind(const std::string& text);
  Statement& Bind(const char* text);
  Statement& Bind(int64_t number);
  Statement& Bind(int32_t number) { return Bind(static_cast<int64_t>(number)); }

  // Steps to the next row; false at the end and after a failure.
  bool Next();
  // Runs the statement to its end; the rows it yields are skipped.
  [[nodiscard]] WriteResult Run();
  // SQLite's result code of the statement so far: 0 unless it failed (or never ran).
  int ResultCode() const { return resultCode_; }

  // Columns of the current row. SQL NULL reads as "" (and as 0).
  std::string Text(int column) const;
  // The column's text without a copy: valid until the next step.
  std::string_view View(int column) const;
  // The column's value as 64-bit and 32-bit numbers read from its text as Query's callers read
  // it (a number too large for 32 bits is clamped), without converting whole numbers to text.
  int64_t Int64(int column) const;
  int32_t Int32(int column) const;
  // SQLite's storage class of the column (SQLITE_INTEGER, SQLITE_TEXT...), asked before the
  // column is read any other way.
  int Type(int column) const;
  // All the column's bytes as text, NUL characters included (View stops at the first).
  std::string_view Bytes(int column) const;

 private:
  struct Bound {
    const char* text;  // null for a number
    int64_t number;
  };
  void BindNext(const Bound& value);
  // The text of the statement with its bound values written in, for the trace.
  std::string Expanded() const;
  void Fail(int rc);

  Database& db_;
  std::string_view sql_;
  sqlite3_stmt* statement_ = nullptr;
  Database::Kept* kept_ = nullptr;  // the database's entry; null: finalized after this use
  std::vector<size_t> writes_;       // the tables it writes, when not kept
  std::string prepareError_;         // SQLite's text when the statement did not compile
  bool started_ = false;
  bool inTransaction_ = false;  // when it was first stepped
  bool done_ = false;
  int resultCode_ = 0;
  std::vector<Bound> bound_;
};

}  // namespace store
