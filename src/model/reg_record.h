#pragma once
// Product-registration records: one registered product of the user for one manufacturer, as
// named fields ("MFGR" holds the manufacturer code). Plain values.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/date_time.h"

namespace model {

struct RegRecord {
  std::string recid;                          // row id; "" until stored
  int64_t added = 0;                          // seconds since 1970 of its creation
  std::map<std::string, std::string> fields;  // exact, case-kept names
};

using RecordList = std::vector<RegRecord>;
using RecordsByManufacturer = std::map<std::string, RecordList>;

// A new record: no recid, added now, the given fields.
RegRecord RegRecordFromFields(const std::map<std::string, std::string>& fields,
                              int64_t now = platform::Now());

// The list for mfgr, created empty when missing.
RecordList& RecordsFor(RecordsByManufacturer& byManufacturer, const std::string& mfgr);

// The field's value, "" when the record has no such field.
std::string RecordField(const RegRecord& record, const std::string& name);

// Replaces every placeholder "<<NAME>>" (exactly four characters between the brackets) with the
// percent-encoded value of the record's field NAME.
std::string ExpandPlaceholders(const std::string& text, const RegRecord& record);

}  // namespace model
