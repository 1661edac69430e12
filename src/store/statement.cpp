/*
 * Wraps one SQLite statement borrowed from the Database. The constructor acquires it, either kept
 * for reuse or one-off with its own list of written tables. Bind records each value and binds it
 * by position, Next steps through rows, and the destructor resets it and hands it back through
 * Release. Failures, from compiling or from running, go through Fail, which passes
 * Database::Failed SQLite's text and the statement with its recorded values written in. The column
 * readers act on the current row and need a compiled statement.
 */
#include "store/statement.h"

#include <sqlite3.h>

#include <cstring>
#include <limits>

#include "platform/text.h"

namespace store {

Statement::Statement(Database& db, std::string_view sql) : db_(db), sql_(sql) {
  if (!db_.connection_) return;
  // Acquire sets kept_ when the database keeps the statement; otherwise writes_ receives the
  // tables this one-off statement writes.
  statement_ = db_.Acquire(sql_, kept_, resultCode_, writes_);
  // SQLite yields no statement and SQLITE_OK for text holding no statement, so Next returns false
  // at once and Run succeeds.
  if (!statement_ && resultCode_ == SQLITE_OK) done_ = true;  // nothing but white space
  // Read now, since SQLite's message is overwritten by whatever next runs on the connection before
  // Next reports the failure.
  if (resultCode_ != SQLITE_OK) prepareError_ = sqlite3_errmsg(db_.connection_);
}

Statement::~Statement() {
  if (!statement_) return;
  sqlite3_reset(statement_);
  sqlite3_clear_bindings(statement_);  // no pointer into the caller's texts outlives this use
  db_.Release(statement_, kept_);
}

void Statement::BindNext(const Bound& value) {
  // Recorded even without a compiled statement, so the traced text still shows every value.
  bound_.push_back(value);
  if (!statement_) return;
  // SQLite numbers parameters from 1: the first Bind leaves one entry in bound_ and binds index 1.
  int index = static_cast<int>(bound_.size());
  if (value.text)
    sqlite3_bind_text(statement_, index, value.text, -1, SQLITE_STATIC);
  else
    sqlite3_bind_int64(statement_, index, value.number);
}

Statement& Statement::Bind(const std::string& text) { return Bind(text.c_str()); }

Statement& Statement::Bind(const char* text) {
  BindNext({text, 0});
  return *this;
}

Statement& Statement::Bind(int64_t number) {
  BindNext({nullptr, number});
  return *this;
}

bool Statement::Next() {
  if (done_ || !db_.connection_) return false;
  if (!statement_) {  // it did not compile: reported like a statement that failed when run
    done_ = true;
    Fail(resultCode_);
    return false;
  }
  if (!started_) {
    // Taken at the first step only, so a failure on a later row is reported with the transaction
    // state the statement began in.
    inTransaction_ = !sqlite3_get_autocommit(db_.connection_);
    db_.CountWrites(kept_ ? kept_->writes : writes_);
  }
  started_ = true;
  int rc = sqlite3_step(statement_);
  if (rc == SQLITE_ROW) return true;
  done_ = true;
  if (rc != SQLITE_DONE) Fail(rc);
  return false;
}

WriteResult Statement::Run() {
  while (Next()) {
  }
  // Without a connection nothing ran, and the write counts as done.
  if (resultCode_ == SQLITE_OK || !db_.connection_) return {};
  return db_.LastFailure();
}

void Statement::Fail(int rc) {
  resultCode_ = rc;
  // SQLite's text of the failure is taken before anything else runs on the connection; the
  // statement is reset first so that a new lock can be taken.
  std::string error = statement_ ? sqlite3_errmsg(db_.connection_) : prepareError_;
  if (statement_) sqlite3_reset(statement_);
  db_.Failed(Expanded(), error, inTransaction_);
}

std::string Statement::Text(int column) const { return std::string(View(column)); }

std::string_view Statement::View(int column) const {
  const unsigned char* text = sqlite3_column_text(statement_, column);
  return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}

int Statement::Type(int column) const { return sqlite3_column_type(statement_, column); }

std::string_view Statement::Bytes(int column) const {
  const unsigned char* text = sqlite3_column_text(statement_, column);
  if (!text) return {};
  return std::string_view(reinterpret_cast<const char*>(text),
                          static_cast<size_t>(sqlite3_column_bytes(statement_, column)));
}

int64_t Statement::Int64(int column) const {
  switch (sqlite3_column_type(statement_, column)) {
    case SQLITE_INTEGER:
      return sqlite3_column_int64(statement_, column);
    case SQLITE_NULL:
      return 0;
    default:
      return platform::ParseInt64(View(column));
  }
}

int32_t Statement::Int32(int column) const {
  int64_t value = Int64(column);
  // Saturates instead of wrapping: 3000000000 reads as 2147483647.
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

std::string Statement::Expanded() const {
  std::string text;
  text.reserve(sql_.size() + 16 * bound_.size());
  size_t next = 0;
  for (char c : sql_) {
    // Once every recorded value is used, any further `?` is copied unchanged.
    if (c != '?' || next == bound_.size()) {
      text += c;
      continue;
    }
    const Bound& value = bound_[next++];
    if (value.text)
      text.append("'").append(SqlQuote(value.text)).append("'");
    else
      text += std::to_string(value.number);
  }
  return text;
}

}  // namespace store
