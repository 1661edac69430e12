#include "store/registration_records.h"

#include <algorithm>

#include "platform/text.h"
#include "platform/text_format.h"
#include "store/catalogue.h"
#include "store/database.h"
#include "store/schema.h"

namespace store {

using platform::Format;

bool EnsureRegistrationTables(Database& db) {
  return RunUntilFailure(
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
  std::string id = SqlQuote(recid);
  QueryResult rows = db.Query(Format("SELECT added FROM RegRecord WHERE recid='%s'", id));
  if (rows.size() != 1) return record;
  record.added = platform::ParseInt64(rows[0]["added"]);
  for (Row& row : db.Query(Format("SELECT field, value FROM RegField WHERE recid='%s'", id)))
    record.fields[row["field"]] = row["value"];
  return record;
}

RegRecord RegRecordFromFields(const std::map<std::string, std::string>& fields, int64_t now) {
  return RegRecord{.recid = "", .added = now, .fields = fields};
}

void AssignRecordId(Database& db, RegRecord& record) {
  if (record.recid.empty()) record.recid = db.NextId("recid", "RegRecord");
}

WriteResult SaveRegRecord(Database& db, RegRecord& record) {
  AssignRecordId(db, record);
  std::string id = SqlQuote(record.recid);
  WriteResult result =
      db.Write(Format("REPLACE INTO RegRecord (recid,mfgr,added) VALUES ('%s','%s',%lld)", id,
                      SqlQuote(RecordField(record, "MFGR")), static_cast<long long>(record.added)));
  if (result) result = db.Write(Format("DELETE FROM RegField WHERE recid='%s'", id));
  for (auto field = record.fields.begin(); result && field != record.fields.end(); ++field)
    result = db.Write(Format("INSERT INTO RegField (recid,field,value) VALUES ('%s','%s','%s')", id,
                             SqlQuote(field->first), SqlQuote(field->second)));
  return result;
}

RecordList LoadRecordsForChannel(Database& db, const std::string& mfgr) {
  RecordList records;
  for (Row& row : db.Query(Format("SELECT recid FROM RegRecord WHERE mfgr='%s'", SqlQuote(mfgr))))
    records.push_back(LoadRegRecord(db, row["recid"]));
  return records;
}

void LoadAllRecords(Database& db, RecordsByManufacturer& byManufacturer) {
  if (!EnsureRegistrationTables(db)) return;
  for (Row& row : db.Query("SELECT DISTINCT mfgr FROM RegRecord"))
    byManufacturer[row["mfgr"]] = LoadRecordsForChannel(db, row["mfgr"]);
}

RecordList& RecordsFor(RecordsByManufacturer& byManufacturer, const std::string& mfgr) {
  return byManufacturer[mfgr];
}

std::string RecordField(const RegRecord& record, const std::string& name) {
  return Param(record.fields, name);
}

std::string ExpandPlaceholders(const std::string& text, const RegRecord& record) {
  std::string result = text;
  size_t scan = 0;
  for (;;) {
    size_t open = result.find("<<", scan);
    size_t close = result.find(">>", scan);
    if (open == std::string::npos || close == std::string::npos) break;
    if (close > open && platform::CharacterCount(std::string_view(result).substr(open + 2, close - open - 2)) == 4) {
      std::string placeholder = result.substr(open, close + 2 - open);
      std::string value = platform::PercentEncode(RecordField(record, placeholder.substr(2, close - open - 2)));
      // Replace every occurrence; the scan goes on right after the text put in at `open`.
      // The value never holds "<" or ">", so each replacement removes placeholders for good.
      std::string replaced;
      size_t from = 0;
      scan = std::string::npos;
      for (size_t at; (at = result.find(placeholder, from)) != std::string::npos;) {
        replaced.append(result, from, at - from).append(value);
        if (at == open) scan = replaced.size();
        from = at + placeholder.size();
      }
      replaced.append(result, from);
      if (scan == std::string::npos) scan = std::min(open, replaced.size());
      result = std::move(replaced);
    } else {
      scan = close > open ? close + 2 : open;
    }
  }
  return result;
}

}  // namespace store
