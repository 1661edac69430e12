/*
 * Checks that the parser's field function returns the named field of the record bound last,
 * matching names by exact case, and returns an empty string when the field or the record is
 * missing.
 */
#include "engine/filter_context.h"

#include <gtest/gtest.h>

#include "filter/system_parser.h"

namespace engine {
namespace {

TEST(FieldFunction, ReadsTheBoundRecordWithExactNames) {
  filter::SystemParser parser;
  store::RegRecord first, second;
  // Both Model and model are present, so the two lookups below show that the case is kept.
  first.fields = {{"Model", "Aero"}, {"model", "lower"}};
  second.fields = {{"SERN", "X1"}};
  RegisterFieldFunction(parser, &first);
  EXPECT_EQ(parser.Evaluate("(field Model)"), "Aero");
  EXPECT_EQ(parser.Evaluate("(field model)"), "lower");
  EXPECT_EQ(parser.Evaluate("(field SERN)"), "");
  RegisterFieldFunction(parser, &second);  // rebinding replaces the record
  EXPECT_EQ(parser.Evaluate("(field SERN)"), "X1");
  RegisterFieldFunction(parser, nullptr);
  EXPECT_EQ(parser.Evaluate("(field SERN)"), "");
  // A call with no argument or with two arguments throws the same parser error.
  for (const char* bad : {"(field)", "(field a b)"}) {
    try {
      parser.Evaluate(bad);
      ADD_FAILURE() << bad;
    } catch (const filter::ParserError& e) {
      EXPECT_STREQ(e.what(), "Exactly one parameter required for field");
    }
  }
}

}  // namespace
}  // namespace engine
