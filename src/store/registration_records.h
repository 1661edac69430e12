#pragma once
// Product-registration records: one registered product of the user for one manufacturer, as
// named fields ("MFGR" holds the manufacturer code), kept in the tables RegRecord and RegField.
// Nothing here commits; writes answer with SQLite's text of a failure. Used from the
// user-interface thread only.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/date_time.h"
#include "store/database.h"

namespace store {

struct RegRecord {
  std::string recid;                          // row id; "" until stored
  int64_t added = 0;                          // seconds since 1970 of its creation
  std::map<std::string, std::string> fields;  // exact, case-kept names
};

using RecordList = std::vector<RegRecord>;
using RecordsByManufacturer = std::map<std::string, RecordList>;

bool EnsureRegistrationTables(Database& db);

// The stored record with its fields; only its recid when it is not stored.
RegRecord LoadRegRecord(Database& db, const std::string& recid);

// A new record: no recid, added now, the given fields.
RegRecord RegRecordFromFields(const std::map<std::string, std::string>& fields,
                              int64_t now = platform::Now());

// Gives the record the next free id when its recid is "".
void AssignRecordId(Database& db, RegRecord& record);

// Assigns an id when needed and writes the record and its fields (the tables must exist); stops
// at the first failure.
[[nodiscard]] WriteResult SaveRegRecord(Database& db, RegRecord& record);

RecordList LoadRecordsForChannel(Database& db, const std::string& mfgr);
void LoadAllRecords(Database& db, RecordsByManufacturer& byManufacturer);

// The list for mfgr, created empty when missing.
RecordList& RecordsFor(RecordsByManufacturer& byManufacturer, const std::string& mfgr);

// The field's value, "" when the record has no such field.
std::string RecordField(const RegRecord& record, const std::string& name);

// Replaces every placeholder "<<NAME>>" (exactly four characters between the brackets) with the
// percent-encoded value of the record's field NAME.
std::string ExpandPlaceholders(const std::string& text, const RegRecord& record);

}  // namespace store
