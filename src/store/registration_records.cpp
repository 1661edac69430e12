/*
 * Keeps registration records in two tables: one RegRecord row per record, holding its manufacturer
 * code and added time, and one RegField row per named field. Saving assigns an id first, replaces
 * the record's row, then deletes and re-inserts every field row. Loading reads the single record
 * row and then its fields. The channel and all-record loads collect their ids or codes in a closed
 * statement first, and only then read each record.
 */
#include "store/registration_records.h"

#include "store/database.h"
#include "store/schema.h"
#include "store/statement.h"

namespace store {

bool EnsureRegistrationTables(Database& db) {
  return EnsureSchema(
      db, {"CREATE TABLE IF NOT EXISTS RegRecord ( recid INTEGER PRIMARY KEY AUTOINCREMENT, mfgr "
           "TEXT NOT NULL, added INTEGER )",
           "CREATE INDEX IF NOT EXISTS RegRecord_mfgr ON RegRecord (mfgr)",
           "CREATE TABLE IF NOT EXISTS RegField ( recid INTEGER NOT NULL, field TEXT NOT NULL, "
           "value TEXT )",
           "CREATE INDEX IF NOT EXISTS RegField_recid ON RegField (recid)"});
}

RegRecord LoadRegRecord(Database& db, const std::string& recid) {
  RegRecord record;
  record.recid = recid;
  {
    Statement row(db, "SELECT added FROM RegRecord WHERE recid=?");
    row.Bind(recid);
    if (!row.Next()) return record;
    int64_t added = row.Int64(0);
    if (row.Next()) return record;  // not exactly one row
    record.added = added;
  }
  Statement field(db, "SELECT field, value FROM RegField WHERE recid=?");
  field.Bind(recid);
  while (field.Next()) record.fields[field.Text(0)] = field.Text(1);
  return record;
}

void AssignRecordId(Database& db, RegRecord& record) {
  if (record.recid.empty()) record.recid = db.NextId("recid", "RegRecord");
}

WriteResult SaveRegRecord(Database& db, RegRecord& record) {
  AssignRecordId(db, record);
  // The id goes in as text, as the quoted literal it always was; the columns store it as a number.
  const std::string& id = record.recid;
  std::string mfgr = RecordField(record, "MFGR");
  WriteResult result = Statement(db, "REPLACE INTO RegRecord (recid,mfgr,added) VALUES (?,?,?)")
                           .Bind(id)
                           .Bind(mfgr)
                           .Bind(record.added)
                           .Run();
  // RegField has no unique key, so each save re-inserts every field row; without this delete,
  // saving a record again would duplicate its fields, and fields dropped from the record would
  // stay stored.
  if (result) result = Statement(db, "DELETE FROM RegField WHERE recid=?").Bind(id).Run();
  // The loop stops at the first failed insert, and nothing is rolled back here: the rows already
  // written stay until the caller's transaction decides.
  for (auto field = record.fields.begin(); result && field != record.fields.end(); ++field)
    result = Statement(db, "INSERT INTO RegField (recid,field,value) VALUES (?,?,?)")
                 .Bind(id)
                 .Bind(field->first)
                 .Bind(field->second)
                 .Run();
  return result;
}

RecordList LoadRecordsForChannel(Database& db, const std::string& mfgr) {
  std::vector<std::string> ids;  // read whole before each record is read
  {
    Statement rows(db, "SELECT recid FROM RegRecord WHERE mfgr=?");
    rows.Bind(mfgr);
    while (rows.Next()) ids.push_back(rows.Text(0));
  }
  RecordList records;
  for (const std::string& id : ids) records.push_back(LoadRegRecord(db, id));
  return records;
}

void LoadAllRecords(Database& db, RecordsByManufacturer& byManufacturer) {
  if (!EnsureRegistrationTables(db)) return;
  std::vector<std::string> codes;
  {
    Statement rows(db, "SELECT DISTINCT mfgr FROM RegRecord");
    while (rows.Next()) codes.push_back(rows.Text(0));
  }
  // Each code found gets its list replaced; codes already in the map that no longer appear in
  // RegRecord keep their old lists.
  for (const std::string& code : codes) byManufacturer[code] = LoadRecordsForChannel(db, code);
}

}  // namespace store
