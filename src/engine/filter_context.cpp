#include "engine/filter_context.h"

namespace engine {
namespace {

std::string Field(const filter::Arguments& args, void* context) {
  if (args.size() != 1) throw filter::ParserError("Exactly one parameter required for field");
  if (!context) return {};
  return store::RecordField(*static_cast<const store::RegRecord*>(context), args[0]);
}

}  // namespace

void RegisterFieldFunction(filter::Parser& parser, const store::RegRecord* record) {
  parser.RegisterFunction("field", Field, const_cast<store::RegRecord*>(record));
}

}  // namespace engine
