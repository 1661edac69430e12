#pragma once
// Filters in context: the parser with the machine probes plus "header" (the client description)
// and "field" (the registration record under test), and the rule that a filter passes when it is
// true for at least one record. Used on the user-interface thread.
#include <functional>
#include <string>

#include "engine/client_settings.h"
#include "filter/system_parser.h"
#include "server/host_info.h"
#include "store/registration_records.h"
#include "store/settings.h"

namespace engine {

// Binds "field" on `parser` to `record` (replacing any earlier binding): (field NAME) gives the
// record's field NAME, compared exactly, or "" when the record has no such field or there is no
// record. The record must outlive the evaluations that use it. Both "field" and "header" say
// what they looked up to an observer of the parser.
void RegisterFieldFunction(filter::Parser& parser, const store::RegRecord* record);

// A filter context: the system parser with "header" registered: (header KEY) gives the value of
// KEY (lower-cased) in a fresh client description built by `host` from `settings` (which must
// outlive the context), "" when absent.
class FilterContext {
 public:
  FilterContext(const store::Settings& settings, server::HostInfo host,
                std::string machineRoot = "/");
  FilterContext(const FilterContext&) = delete;
  FilterContext& operator=(const FilterContext&) = delete;
  filter::Parser& Parser() { return parser_; }

  // What "header" reads.
  server::ClientInfo ClientDescription() const { return DescribeClient(host_, settings_); }

 private:
  const store::Settings& settings_;
  server::HostInfo host_;
  filter::SystemParser parser_;
};

// True when `filterText` evaluates to a true value with "field" bound to `record`; a
// ParserError counts as false (its text goes to the trace).
bool EvaluateRecordFilter(const store::RegRecord& record, FilterContext& context,
                          const std::string& filterText);

// Told of each record's evaluation right after it, with the record as the filter saw it.
using RecordOutcome = std::function<void(const store::RegRecord& record, bool passed)>;

// True when the filter holds for at least one of `records` (tried in order, stopping at the
// first true); with no records, for one empty record. `outcome` (may be empty) is told of every
// record tried, so an explanation follows exactly the records the check tries.
bool PassesForRecords(const store::RecordList& records, FilterContext& context,
                      const std::string& filterText, const RecordOutcome& outcome = {});

}  // namespace engine
