// The expression reader and evaluator with the core functions: any input gives a value or a
// ParserError, never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "filter/parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  filter::Parser parser;
  try {
    parser.Evaluate(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const filter::ParserError&) {
  }
  return 0;
}
