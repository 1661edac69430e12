/*
 * Builds registration records and expands "<<NAME>>" placeholders in text from a record's fields.
 * Records are grouped per manufacturer code in a map, and RecordsFor creates an empty list on
 * first use. Field lookups go through model::Param, so a missing field reads as "".
 */
#include "model/reg_record.h"

#include <algorithm>
#include <string_view>

#include "model/channel.h"
#include "platform/text.h"

namespace model {

RegRecord RegRecordFromFields(const std::map<std::string, std::string>& fields, int64_t now) {
  return RegRecord{.recid = "", .added = now, .fields = fields};
}

RecordList& RecordsFor(RecordsByManufacturer& byManufacturer, const std::string& mfgr) {
  return byManufacturer[mfgr];
}

std::string RecordField(const RegRecord& record, const std::string& name) {
  return Param(record.fields, name);
}

// Example: "x<<CODE>>y<<CODE>>" with field CODE "ab": the first pair is found at 1 and 7, both
// occurrences are replaced in one pass giving "xabyab", scan becomes 3, and no "<<" remains.
std::string ExpandPlaceholders(const std::string& text, const RegRecord& record) {
  std::string result = text;
  size_t scan = 0;
  for (;;) {
    size_t open = result.find("<<", scan);
    size_t close = result.find(">>", scan);
    if (open == std::string::npos || close == std::string::npos) break;
    // The gap between the brackets is measured with CharacterCount; a pair only counts when ">>"
    // comes after "<<" with exactly four characters between.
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
      // When no replaced occurrence started at open, scanning resumes at open, clamped to the
      // shortened text.
      if (scan == std::string::npos) scan = std::min(open, replaced.size());
      result = std::move(replaced);
    } else {
      // ">>" before "<<": retry from "<<"; a wrong gap such as "<<AB>>": skip past that ">>" (scan
      // 6).
      scan = close > open ? close + 2 : open;
    }
  }
  return result;
}

}  // namespace model
