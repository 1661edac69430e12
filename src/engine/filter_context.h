#pragma once
// The filter built-ins that read the record under test.
#include "filter/parser.h"
#include "store/registration_records.h"

namespace engine {

// Binds "field" on `parser` to `record` (replacing any earlier binding): (field NAME) gives the
// record's field NAME, compared exactly, or "" when the record has no such field or there is no
// record. The record must outlive the evaluations that use it.
void RegisterFieldFunction(filter::Parser& parser, const store::RegRecord* record);

}  // namespace engine
