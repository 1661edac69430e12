#pragma once
// Product-registration records: one registered product of the user for one manufacturer, as
// named fields ("MFGR" holds the manufacturer code), kept in the tables RegRecord and RegField.
// Nothing here commits; writes answer with SQLite's text of a failure. Used from the
// user-interface thread only.
#include <string>

#include "model/reg_record.h"
#include "store/database.h"

namespace store {

using model::ExpandPlaceholders;
using model::RecordField;
using model::RecordList;
using model::RecordsByManufacturer;
using model::RecordsFor;
using model::RegRecord;
using model::RegRecordFromFields;

bool EnsureRegistrationTables(Database& db);

// The stored record with its fields; only its recid when it is not stored.
RegRecord LoadRegRecord(Database& db, const std::string& recid);

// Gives the record the next free id when its recid is "".
void AssignRecordId(Database& db, RegRecord& record);

// Assigns an id when needed and writes the record and its fields (the tables must exist); stops
// at the first failure.
[[nodiscard]] WriteResult SaveRegRecord(Database& db, RegRecord& record);

RecordList LoadRecordsForChannel(Database& db, const std::string& mfgr);
void LoadAllRecords(Database& db, RecordsByManufacturer& byManufacturer);

}  // namespace store
