/*
 * Puts two context functions on the system parser and applies a filter to registration records.
 * "field" reads the record that was bound last, through an untyped pointer. "header" builds the
 * client description anew on every call. Both write a note of their look-up when the parser asks
 * for one. EvaluateRecordFilter rebinds "field" before each evaluation, and PassesForRecords tries
 * the records in order until one passes.
 */
#include "engine/filter_context.h"

#include "filter/evaluation_trace.h"
#include "platform/text.h"
#include "platform/trace.h"
#include "store/catalogue.h"

namespace engine {
namespace {

// The note of a lookup of `name` in `where` (see filter::ProbeFunction).
void NoteLookup(std::string* read, const std::string& where, const std::string& name,
                const std::map<std::string, std::string>& values) {
  // When no note is wanted, nothing is built.
  if (!read) return;
  auto found = values.find(name);
  *read = where + " " + filter::ShownText(name) +
          (found == values.end() ? " absent" : " = " + filter::ShownValue(found->second));
}

std::string Field(const filter::Arguments& args, void* context, std::string* read) {
  filter::RequireExactly(args, 1, "Exactly one parameter required for field");
  // When "field" was bound to a null record, the function gives "" instead of failing.
  if (!context) {
    if (read) *read = "no record";
    return {};
  }
  // `context` is the pointer passed at registration; it is only read through.
  const auto& record = *static_cast<const store::RegRecord*>(context);
  NoteLookup(read, "record field", args[0], record.fields);
  return store::RecordField(record, args[0]);
}

std::string Header(const filter::Arguments& args, void* context, std::string* read) {
  filter::RequireExactly(args, 1, "Exactly one parameter required for header");
  // Built fresh on each call, so settings changed since the context was made are seen.
  server::ClientInfo info = static_cast<const FilterContext*>(context)->ClientDescription();
  // The key is lower-cased before the look-up, so (header OS) and (header os) read the same entry.
  std::string key = platform::ToLowerAscii(args[0]);
  NoteLookup(read, "client description", key, info);
  return store::Param(info, key);
}

}  // namespace

void RegisterFieldFunction(filter::Parser& parser, const store::RegRecord* record) {
  // The parser takes a non-const pointer, but Field casts it back to const and only reads.
  parser.RegisterFunction("field", Field, const_cast<store::RegRecord*>(record));
}

FilterContext::FilterContext(const store::Settings& settings, server::HostInfo host,
                             std::string machineRoot)
    : settings_(settings), host_(std::move(host)), parser_(std::move(machineRoot)) {
  // `this` is stored as the context, which is why copying is deleted: a copy would leave "header"
  // pointing at the original.
  parser_.RegisterFunction("header", Header, this);
}

bool EvaluateRecordFilter(const store::RegRecord& record, FilterContext& context,
                          const std::string& filterText) {
  // Rebinding before every evaluation lets one context serve many records without a stale binding.
  RegisterFieldFunction(context.Parser(), &record);
  try {
    return filter::IsTrue(context.Parser().Evaluate(filterText));
  } catch (const filter::ParserError& e) {
    platform::Trace(std::string("filter error: ") + e.what() + " in: " + filterText);
    return false;
  }
}

bool PassesForRecords(const store::RecordList& records, FilterContext& context,
                      const std::string& filterText, const RecordOutcome& outcome) {
  auto evaluate = [&](const store::RegRecord& record) {
    bool passed = EvaluateRecordFilter(record, context, filterText);
    if (outcome) outcome(record, passed);
    return passed;
  };
  // With no records, a default-constructed record is evaluated, so "field" reads "" for every
  // name, and `outcome` is told about that empty record.
  if (records.empty()) return evaluate(store::RegRecord{});
  // For example, with three records where the second passes, `outcome` hears about records 1 and
  // 2, and record 3 is never evaluated.
  for (const store::RegRecord& record : records)
    if (evaluate(record)) return true;
  return false;
}

}  // namespace engine
