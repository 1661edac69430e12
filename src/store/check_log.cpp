/*
 * Appends check records to one table, trims it to the newest kCheckLogSize rows, and reads back
 * the newest and oldest rows kept. Each append derives lastSuccess, so the newest row alone tells
 * when a check last succeeded.
 */
#include "store/check_log.h"

#include "store/schema.h"
#include "store/statement.h"

namespace store {
namespace {

bool EnsureCheckLog(Database& db) {
  return EnsureSchema(
      db, {"CREATE TABLE IF NOT EXISTS vumo_check_log ( id INTEGER PRIMARY KEY AUTOINCREMENT, "
           "started INTEGER NOT NULL, ended INTEGER NOT NULL, outcome TEXT NOT NULL, error_code "
           "INTEGER NOT NULL, error_text TEXT NOT NULL, endpoint TEXT NOT NULL, channels INTEGER "
           "NOT NULL, received INTEGER NOT NULL, stored INTEGER NOT NULL, dropped INTEGER NOT "
           "NULL, expired INTEGER NOT NULL, last_success INTEGER NOT NULL )"});
}

}  // namespace

WriteResult AppendCheckRecord(Database& db, CheckRecord& record) {
  if (!EnsureCheckLog(db)) return db.LastFailure();
  // A success records its own end. A failure carries the previous row's lastSuccess: if the last
  // row holds 1000 and this check fails, it gets 1000 again; with no earlier row it gets 0.
  if (record.Succeeded()) {
    record.lastSuccess = record.ended;
  } else {
    std::optional<CheckRecord> before = LastCheckRecord(db);
    record.lastSuccess = before ? before->lastSuccess : 0;
  }
  Statement insert(db,
                   "INSERT INTO vumo_check_log (started,ended,outcome,error_code,error_text,"
                   "endpoint,channels,received,stored,dropped,expired,last_success) VALUES "
                   "(?,?,?,?,?,?,?,?,?,?,?,?)");
  insert.Bind(record.started).Bind(record.ended).Bind(record.outcome).Bind(record.errorCode);
  insert.Bind(record.errorText).Bind(record.endpoint).Bind(record.channels).Bind(record.received);
  insert.Bind(record.stored).Bind(record.dropped).Bind(record.expired).Bind(record.lastSuccess);
  // A failed insert returns at once, so the trim runs only after a row was added.
  if (WriteResult written = insert.Run(); !written) return written;
  // Keeps the ids above the newest minus 100: with max id 250, ids 1 to 150 are deleted and 151 to
  // 250 stay. AUTOINCREMENT never reuses an id, so older checks have lower ids.
  Statement trim(db,
                 "DELETE FROM vumo_check_log WHERE id <= (SELECT MAX(id) FROM vumo_check_log) - ?");
  trim.Bind(static_cast<int64_t>(kCheckLogSize));
  return trim.Run();
}

std::string CheckSummary(const CheckRecord& record) {
  std::string text = "channels asked " + std::to_string(record.channels) + ", offers received " +
                     std::to_string(record.received) + ", stored " + std::to_string(record.stored) +
                     ", dropped by a filter " + std::to_string(record.dropped) + ", expired " +
                     std::to_string(record.expired) + "; " + record.outcome;
  // The code and text are added only for a check that did not succeed, and the text with its colon
  // only when it is non-empty.
  if (!record.Succeeded())
    text += " (" + std::to_string(record.errorCode) + ")" +
            (record.errorText.empty() ? "" : ": " + record.errorText);
  return text;
}

WriteResult RecordCheck(Database& db, CheckRecord& record) {
  // Transaction commits when the append succeeds and rolls back otherwise, taking the exclusive
  // lock again in either case.
  return db.Transaction([&] { return AppendCheckRecord(db, record); });
}

std::optional<CheckRecord> LastCheckRecord(Database& db) {
  if (!EnsureCheckLog(db)) return std::nullopt;
  Statement select(db,
                   "SELECT started,ended,outcome,error_code,error_text,endpoint,channels,received,"
                   "stored,dropped,expired,last_success FROM vumo_check_log ORDER BY id DESC "
                   "LIMIT 1");
  // An empty log gives nothing, as does a schema that cannot be made.
  if (!select.Next()) return std::nullopt;
  CheckRecord record;
  record.started = select.Int64(0);
  record.ended = select.Int64(1);
  record.outcome = select.Text(2);
  record.errorCode = select.Int32(3);
  record.errorText = select.Text(4);
  record.endpoint = select.Text(5);
  record.channels = select.Int64(6);
  record.received = select.Int64(7);
  record.stored = select.Int64(8);
  record.dropped = select.Int64(9);
  record.expired = select.Int64(10);
  record.lastSuccess = select.Int64(11);
  return record;
}

int64_t FirstCheckStart(Database& db) {
  if (!EnsureCheckLog(db)) return 0;
  // The lowest id is the oldest row the trim has left.
  Statement select(db, "SELECT started FROM vumo_check_log ORDER BY id LIMIT 1");
  return select.Next() ? select.Int64(0) : 0;
}

}  // namespace store
