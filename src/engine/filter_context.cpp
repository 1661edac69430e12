#include "engine/filter_context.h"

#include "platform/text.h"
#include "platform/trace.h"
#include "server/host_info.h"
#include "store/catalogue.h"

namespace engine {
namespace {

std::string Field(const filter::Arguments& args, void* context) {
  filter::RequireExactly(args, 1, "Exactly one parameter required for field");
  if (!context) return {};
  return store::RecordField(*static_cast<const store::RegRecord*>(context), args[0]);
}

std::string Header(const filter::Arguments& args, void* settings) {
  filter::RequireExactly(args, 1, "Exactly one parameter required for header");
  server::ClientInfo info = server::BuildClientInfo(*static_cast<const store::Settings*>(settings));
  return store::Param(info, platform::ToLowerAscii(args[0]));
}

}  // namespace

void RegisterFieldFunction(filter::Parser& parser, const store::RegRecord* record) {
  parser.RegisterFunction("field", Field, const_cast<store::RegRecord*>(record));
}

void RegisterHeaderFunction(filter::Parser& parser, const store::Settings& settings) {
  parser.RegisterFunction("header", Header, const_cast<store::Settings*>(&settings));
}

FilterContext::FilterContext(const store::Settings& settings, std::string machineRoot)
    : parser_(std::move(machineRoot)) {
  RegisterHeaderFunction(parser_, settings);
}

bool EvaluateRecordFilter(const store::RegRecord& record, FilterContext& context,
                          const std::string& filterText) {
  RegisterFieldFunction(context.Parser(), &record);
  try {
    return filter::IsTrue(context.Parser().Evaluate(filterText));
  } catch (const filter::ParserError& e) {
    platform::Trace(std::string("filter error: ") + e.what() + " in: " + filterText);
    return false;
  }
}

bool PassesForRecords(const store::RecordList& records, FilterContext& context,
                      const std::string& filterText) {
  if (records.empty()) return EvaluateRecordFilter(store::RegRecord{}, context, filterText);
  for (const store::RegRecord& record : records)
    if (EvaluateRecordFilter(record, context, filterText)) return true;
  return false;
}

}  // namespace engine
